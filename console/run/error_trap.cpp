// The error trap, caught once at the top of the run, and the end work.
#include "console/run/error_trap.h"

#include <new>
#include <optional>

#include "console/base/failure_numbers.h"
#include "console/files/binary_file.h"
#include "console/run/fatal_report.h"
#include "console/run/program_end.h"
#include "console/run/program_state.h"
#include "console/tty/console.h"

namespace {

template <class Body>
std::optional<ServiceError> Attempt(Body body) {
  try {
    body();
    return std::nullopt;
  } catch (const ProgramEnded&) {
    return std::nullopt;
  } catch (const ServiceError& error) {
    return error;
  } catch (const std::bad_alloc&) {
    return ServiceError(Failure::kOutOfMemory);
  } catch (...) {
    // A fault of the program itself still takes the trap's road.
    return ServiceError(Failure::kUnexpected);
  }
}

// The end work, once the program has ended: no failure reaches the target
// from here on, every file is closed, the terminal is given back.
void EndWork() {
  TheProgram().Trap.Busy = true;
  CloseAllFiles();
  // The console's raw mode is what keeps Ctrl-C a key; giving the terminal
  // back gives the break setting back with it.
  RestoreConsole();
}

// Runs body until the program ends (a body that returns ends it too), then
// the end work; the failure of either, if any.
template <class Body>
std::optional<ServiceError> RunToTheEnd(Body body) {
  if (std::optional<ServiceError> failure = Attempt(body)) return failure;
  return Attempt(EndWork);
}

// A failure inside the fatal report itself: give the terminal back if that
// still works, and stop there. The files still open are closed as the run's
// file table goes, when the run returns.
void EndWithoutReport() {
  try {
    RestoreConsole();
  } catch (...) {
  }
}

}  // namespace

void ArmErrorTrap(void (*target)()) { TheProgram().Trap.Target = target; }

void RunUnderTrap(const std::function<void()>& entry) {
  ErrorTrap& trap = TheProgram().Trap;
  std::optional<ServiceError> failure = RunToTheEnd(entry);
  while (failure) {
    const ServiceError error = *failure;
    if (trap.ReportBegun) {
      EndWithoutReport();
      return;
    }
    if (trap.Target != nullptr && !trap.Busy && error.Number >= 1 && error.Number <= 255) {
      trap.Busy = true;
      failure = RunToTheEnd(trap.Target);
    } else {
      // Once the report has begun, a failure only gives the terminal back.
      trap.ReportBegun = true;
      failure = RunToTheEnd([&error] { FatalErrorReport(error); });
    }
  }
}
