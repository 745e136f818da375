// A run whose trap target fails after the console was taken over (raw mode,
// a frame drawn, the grid's cursor then moved away from where the drawing
// ended, to row 5, column 20): the fatal report from the busy trap, written
// over the grid.
#include <unistd.h>

#include "console/base/service_error.h"
#include "console/run/error_trap.h"
#include "console/run/program.h"
#include "console/tty/console.h"

namespace {
[[noreturn]] void FailingTarget() { throw ServiceError(5); }

void Entry() {
  ClearScreen();
  ArmErrorTrap(FailingTarget);
  PrintText("PROBE READY", false);
  Locate(5, 20);
  PresentScreen();
  throw ServiceError(52);
}
}  // namespace

int main(int argc, char** argv) { return RunProgram(argc, argv, Entry, STDIN_FILENO); }
