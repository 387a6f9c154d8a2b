// The run-time stop a call ends with, for tests that check which one.
#pragma once

#include <optional>
#include <utility>

#include "host/session/run_end.h"

namespace braq {

// The stop `call` ends the run with; none when it returns (or ends the run normally).
template <typename Call>
std::optional<RunError> StopOf(Call&& call) {
  try {
    std::forward<Call>(call)();
  } catch (const RunStop& stop) {
    return static_cast<RunError>(stop.errorNumber);
  } catch (const NormalEnd&) {
  }
  return std::nullopt;
}

}  // namespace braq
