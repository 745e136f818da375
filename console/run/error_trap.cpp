// The error trap, caught once at the top of the run, and the end work.
#include "console/run/error_trap.h"

#include <new>
#include <optional>

#include "console/files/binary_file.h"
#include "console/run/fatal_report.h"
#include "console/tty/console.h"
#include "console/run/program_end.h"

namespace {

// The trap of the run under way: unarmed, not busy, at its start.
struct Trap {
  void (*Target)() = nullptr;
  bool Busy = false;
  bool ReportBegun = false;
};
Trap g_trap;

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
  g_trap.Busy = true;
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

void ArmErrorTrap(void (*target)()) { g_trap.Target = target; }

void RunUnderTrap(const std::function<void()>& entry) {
  g_trap = Trap{};
  std::optional<ServiceError> failure = RunToTheEnd(entry);
  while (failure) {
    const ServiceError error = *failure;
    if (g_trap.ReportBegun) {
      EndWithoutReport();
      return;
    }
    if (g_trap.Target != nullptr && !g_trap.Busy && error.Number >= 1 && error.Number <= 255) {
      g_trap.Busy = true;
      failure = RunToTheEnd(g_trap.Target);
    } else {
      g_trap.Busy = true;
      g_trap.ReportBegun = true;
      failure = RunToTheEnd([&error] { FatalErrorReport(error); });
    }
  }
}
