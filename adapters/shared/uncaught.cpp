/*
 * Runs an adapter's work and turns an escaping exception into one stderr line and the Failed
 * verdict as exit code. ChildExitCodeCatching does the catching and uses the name ExitCodeCatching
 * stored before.
 */
#include "shared/uncaught.h"

#include <cstdio>
#include <exception>
#include <new>

#include "harvest/extractors.h"

namespace braq {
namespace {

const char* gAdapter = "adapter";

// Said without allocating: the failure may be the memory's.
int FailedWith(const char* problem, const char* detail = nullptr) {
  if (detail == nullptr)
    std::fprintf(stderr, "%s: %s\n", gAdapter, problem);
  else
    std::fprintf(stderr, "%s: %s (%s)\n", gAdapter, problem, detail);
  return static_cast<int>(ExtractionVerdict::Failed);
}

}  // namespace

int ExitCodeCatching(const char* adapter, const std::function<int()>& work) {
  // Only the pointer is kept, so the name must outlive every later report.
  gAdapter = adapter;
  return ChildExitCodeCatching(work);
}

int ChildExitCodeCatching(const std::function<int()>& work) {
  try {
    return work();
  } catch (const std::bad_alloc&) {
    return FailedWith("out of memory");
  } catch (const std::exception& error) {
    return FailedWith("unexpected error", error.what());
  } catch (...) {
    return FailedWith("unexpected error");
  }
}

}  // namespace braq
