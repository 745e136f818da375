// Draws a line and waits for keys as the program does (ReadKey, which acts
// on signals and takes the terminal's answers); the key q ends the program,
// and so does the end of its input. When fd 3 is open, the process id is
// written there once the screen is up, so that a test knows it may begin.
#include <unistd.h>

#include <string_view>

#include "console/run/error_trap.h"
#include "console/run/keyboard.h"
#include "console/run/program.h"
#include "console/run/program_end.h"
#include "console/tty/console.h"
#include "tests/probes/probe_ready.h"

namespace {
[[noreturn]] void Target() { EndProgram(); }

void Entry() {
  ClearScreen();
  ArmErrorTrap(Target);
  PrintText("PROBE READY", true);
  PresentScreen();
  AnnounceReady();
  for (;;)
    if (ReadKey() == std::string_view("q")) EndProgram();
}
}  // namespace

int main(int argc, char** argv) { return RunProgram(argc, argv, Entry, STDIN_FILENO); }
