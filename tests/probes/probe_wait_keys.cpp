// Draws a line and waits for bytes on standard input, acting on signals as
// the keyboard does; 'q' ends the program. When fd 3 is open, the process id
// is written there once the screen is up, so that a test knows it may begin.
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <optional>

#include "console/run/error_trap.h"
#include "console/run/program.h"
#include "console/tty/console.h"
#include "console/tty/program_end.h"
#include "console/tty/signal_actions.h"
#include "console/tty/wait.h"

namespace {
[[noreturn]] void Target() { EndProgram(); }

void Entry() {
  ClearScreen();
  ArmErrorTrap(Target);
  PrintText("PROBE READY", true);
  PresentScreen();
  char pid[32];
  const int length = std::snprintf(pid, sizeof pid, "%d\n", static_cast<int>(getpid()));
  if (write(3, pid, static_cast<size_t>(length)) > 0) close(3);
  for (;;) {
    HandlePendingSignals();
    WaitedFd keys{0, POLLIN};
    if (WaitFor(keys, std::nullopt) == WaitEnd::Failed) continue;
    HandlePendingSignals();
    if (keys.Came & (POLLIN | POLLHUP)) {
      char byte;
      const ssize_t got = read(0, &byte, 1);
      if (got == 0 || (got == 1 && byte == 'q')) EndProgram();
    }
  }
}
}  // namespace

int main(int argc, char** argv) { return RunProgram(argc, argv, Entry, STDIN_FILENO); }
