/*
 * Checks that work run through the catching wrappers gives an exit code whatever it throws: 1 and
 * a single line on standard error that starts with the program's name.
 */
#include "shared/uncaught.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>
#include <string>

namespace braq {
namespace {

// Running out of memory has its own words, other standard exceptions show their text, and a thrown
// value of another type has no text to show.
TEST(UncaughtInAdapter, EndsAsAFailureWithOneLine) {
  const struct {
    std::function<int()> work;
    const char* line;
  } cases[] = {
      {[]() -> int { throw std::bad_alloc(); }, "PKUNZIP: out of memory\n"},
      {[]() -> int { throw std::length_error("basic_string::_M_create"); },
       "PKUNZIP: unexpected error (basic_string::_M_create)\n"},
      {[]() -> int { throw 7; }, "PKUNZIP: unexpected error\n"},
  };
  for (const auto& each : cases) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(ExitCodeCatching("PKUNZIP", each.work), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), each.line);
  }
}

TEST(UncaughtInAdapter, WorkThatReturnsKeepsItsCodeAndAForkedChildKeepsTheName) {
  testing::internal::CaptureStderr();
  EXPECT_EQ(ExitCodeCatching("LHA", [] { return 42; }), 42);
  // No name is passed here: the line below expects "LHA", kept from the call before, so the two
  // calls must stay in this order.
  EXPECT_EQ(ChildExitCodeCatching([]() -> int { throw std::runtime_error("x"); }), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "LHA: unexpected error (x)\n");
}

}  // namespace
}  // namespace braq
