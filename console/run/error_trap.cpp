// The error trap, caught once at the top of the run, and the end work.
#include "console/run/error_trap.h"

#include <new>
#include <optional>

#include "console/files/binary_file.h"
#include "console/run/fatal_report.h"
#include "console/tty/console.h"
#include "console/tty/program_end.h"
#include "console/tty/signals.h"

namespace {

void (*g_target)() = nullptr;
bool g_busy = false;
bool g_reportBegun = false;

// A failure that is no ServiceError (a fault of the program itself) still
// takes the trap's road; its number has no message.
constexpr int kUnexpectedFailure = 51;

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
    return ServiceError(7);
  } catch (...) {
    return ServiceError(kUnexpectedFailure);
  }
}

// The end work, once the program has ended: no failure reaches the target
// from here on, every file is closed, the terminal is given back.
void EndWork() {
  g_busy = true;
  CloseAllFiles();
  // The console's raw mode is what keeps Ctrl-C a key; giving the terminal
  // back gives the break setting back with it.
  RestoreConsole();
}

// Runs body until the program ends (a body that returns ends it too), then
// the end work; the failure of either, if any.
template <class Body>
std::optional<ServiceError> RunToTheEnd(Body body) {
  if (std::optional<ServiceError> failure = Attempt([&body] {
        body();
        EndProgram();
      }))
    return failure;
  return Attempt(EndWork);
}

// A failure inside the fatal report itself: give the terminal back if that
// still works, and stop there.
void EndWithoutReport() {
  try {
    CloseAllFiles();
  } catch (...) {
  }
  try {
    RestoreConsole();
  } catch (...) {
  }
}

}  // namespace

void ArmErrorTrap(void (*target)()) { g_target = target; }

void RunUnderTrap(const std::function<void()>& entry) {
  std::optional<ServiceError> failure = RunToTheEnd(entry);
  while (failure) {
    const ServiceError error = *failure;
    if (g_reportBegun) {
      EndWithoutReport();
      return;
    }
    if (g_target != nullptr && !g_busy && error.Number >= 1 && error.Number <= 255) {
      g_busy = true;
      failure = RunToTheEnd(g_target);
    } else {
      g_busy = true;
      g_reportBegun = true;
      failure = RunToTheEnd([&error] { FatalErrorReport(error); });
    }
  }
}

void ResetProgramForTest() {
  g_target = nullptr;
  g_busy = false;
  g_reportBegun = false;
  ClearPendingSignals();
}
