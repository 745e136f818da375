// A run whose trap target fails in turn: the fatal report from the busy trap.
#include <unistd.h>

#include "console/base/service_error.h"
#include "console/run/error_trap.h"
#include "console/run/program.h"

namespace {
[[noreturn]] void FailingTarget() { throw ServiceError(5); }

void Entry() {
  ArmErrorTrap(FailingTarget);
  throw ServiceError(52);
}
}  // namespace

int main(int argc, char** argv) { return RunProgram(argc, argv, Entry, STDIN_FILENO); }
