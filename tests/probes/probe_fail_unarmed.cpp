// A run whose entry fails before the trap is armed: the fatal report.
#include <unistd.h>

#include "console/base/service_error.h"
#include "console/run/program.h"

namespace {
void Entry() { throw ServiceError(53); }
}  // namespace

int main(int argc, char** argv) { return RunProgram(argc, argv, Entry, STDIN_FILENO); }
