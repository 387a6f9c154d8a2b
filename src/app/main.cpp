#include <exception>
#include <new>
#include <stdexcept>

#include "app/run_sequence.h"
#include "host/run_end.h"
#include "host/session.h"

int main(int argc, char** argv) {
  braq::StartSession(argc, argv);
  try {
    try {
      braq::RunDriver();
      braq::EndRun();
    } catch (const std::bad_alloc&) {
      braq::RunTimeStop(7);
    } catch (const std::length_error&) {
      braq::RunTimeStop(14);
    } catch (const std::exception&) {
      // Nothing of the program throws anything else; should a library, the run still ends cleanly.
      braq::RunTimeStop(5);
    }
  } catch (const braq::NormalEnd&) {
    return braq::FinishNormalEnd();
  } catch (const braq::RunStop& stop) {
    return braq::FinishRunTimeStop(stop);
  }
  return braq::FinishNormalEnd();
}
