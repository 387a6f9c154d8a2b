/*
 * Sends members to a replaceable sink, by default DeliverWritten, and turns a failure into one
 * stderr line and a verdict. DeliverMember and DeliverBytes differ only in the writer they build;
 * both pass through Delivered, which calls the sink. The sink in turn runs the writer on a target
 * of its choosing.
 */
#include "shared/delivery.h"

#include <cstdio>
#include <utility>

#include "host/files/descriptors.h"
#include "shared/verdict.h"

namespace braq {
namespace {

MemberSink gSink = DeliverWritten;

// A member the archive holds whole that does not reach its place is the host's doing.
bool Delivered(const char* adapter, const std::string& name, const MemberWriter& write,
               const bool& endedEarly) {
  std::string problemLine;
  if (gSink(name, write, problemLine)) return true;
  std::fprintf(stderr, "%s: %s\n", adapter, problemLine.c_str());
  // Read only after the sink has run: endedEarly is a reference, so it shows what the writer found
  // while copying. DeliverBytes passes a constant false, so its failures count as Undelivered.
  NoteVerdict(endedEarly ? ExtractionVerdict::Damaged : ExtractionVerdict::Undelivered);
  return false;
}

}  // namespace

void SetMemberSink(MemberSink sink) { gSink = std::move(sink); }

bool DeliverMember(const char* adapter, int source, std::uint64_t offset, std::uint64_t length,
                   const std::string& name) {
  bool endedEarly = false;
  return Delivered(adapter, name, CopyingWriter(source, offset, length, endedEarly), endedEarly);
}

bool DeliverBytes(const char* adapter, const std::string& bytes, const std::string& name) {
  const bool endedEarly = false;
  return Delivered(
      adapter, name,
      [&](int target, std::string& problem) {
        const int error = WriteAll(target, bytes.data(), bytes.size());
        if (error != 0) problem = HostErrorText(error);
        return error == 0;
      },
      endedEarly);
}

}  // namespace braq
