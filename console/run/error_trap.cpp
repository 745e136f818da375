// The error trap, caught once at the top of the run, and the fatal report
// for the failures that the trap cannot take.
#include "console/run/error_trap.h"

#include <cerrno>
#include <functional>
#include <new>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>

#include "console/files/binary_file.h"
#include "console/tty/console.h"
#include "console/run/program.h"
#include "console/tty/program_end.h"
#include "console/tty/signal_actions.h"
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

std::string ReportLine(const ServiceError& error) {
  char place[16];
  std::snprintf(place, sizeof place, "%04X:%04X", static_cast<unsigned>(error.Segment),
                static_cast<unsigned>(error.Offset));
  std::string line = "\r\n";
  line += ErrorMessage(error.Number);
  line += " dans ";
  line += "ligne ";
  line += "0";
  line += " de ";
  line += "module ";
  line += "PARCOURT";
  line += " \x85 l'adresse ";  // a-grave in code page 850
  line += place;
  line += "\r\n";
  return line;
}

// fd is the terminal that the grid is drawn on: the same device, not merely
// a terminal. A console left as /dev/tty itself (its real device could not
// be named) is matched as the controlling terminal of this session.
bool IsTheConsole(int fd) {
  const int console = ConsoleFd();
  if (console < 0 || !isatty(fd)) return false;
  struct stat stream{}, drawn{};
  if (fstat(fd, &stream) != 0 || fstat(console, &drawn) != 0 || !S_ISCHR(stream.st_mode)) return false;
  if (stream.st_rdev == drawn.st_rdev) return true;
  return drawn.st_rdev == makedev(5, 0) && tcgetsid(fd) == getsid(0);
}

bool StandardOutputIsConsole() { return IsTheConsole(1); }

void WriteReportText(std::string_view cp850) {
  if (StandardOutputIsConsole())
    WriteAtConsoleCursor(cp850);
  else
    WriteToStandardOutput(EncodeText(cp850));
}

void IdlePause() {
  volatile int steps = 0;
  for (int outer = 0; outer < 200; ++outer)
    for (int inner = 0; inner < 1000; ++inner) steps = steps + 1;
}

termios Unechoed(termios mode) {
  mode.c_lflag &= ~(ICANON | ECHO);
  mode.c_cc[VMIN] = 1;
  mode.c_cc[VTIME] = 0;
  return mode;
}

// One key from the console on fd 0, not echoed; the keys typed before are
// discarded, and so is the rest of a key that sends several bytes. A stop
// gives the terminal back as it was found at start and takes it again on
// continuing, so that the end still has the settings to give back.
void AwaitOneKeyUnechoed() {
  termios saved{};
  if (tcgetattr(0, &saved) != 0) return;
  termios quiet = Unechoed(saved);
  tcsetattr(0, TCSAFLUSH, &quiet);
  tcflush(0, TCIFLUSH);
  bool terminalLost = false;
  const StopHooks hooks{
      [&saved] { tcsetattr(0, TCSANOW, &saved); },
      // Unechoed again from whatever the terminal now is.
      [&saved, &quiet, &terminalLost] {
        if (tcgetattr(0, &saved) != 0) {
          terminalLost = true;
          return;
        }
        quiet = Unechoed(saved);
        tcsetattr(0, TCSANOW, &quiet);
      }};
  for (;;) {
    // The signal pipe beside the key: a signal noted just before the wait
    // still wakes it.
    pollfd waits[2] = {{0, POLLIN, 0}, {SignalPipeReadFd(), POLLIN, 0}};
    const int ready = poll(waits, 2, -1);
    if (ready < 0 && errno != EINTR) break;
    try {
      HandlePendingSignals(hooks);
    } catch (const ProgramEnded&) {
      tcsetattr(0, TCSANOW, &saved);
      throw;
    }
    if (terminalLost) return;
    if (ready <= 0 || waits[0].revents == 0) continue;
    char byte;
    const ssize_t got = read(0, &byte, 1);
    if (got == 1) break;
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    break;  // end of input or a failing terminal: nothing to wait for
  }
  tcflush(0, TCIFLUSH);
  tcsetattr(0, TCSANOW, &saved);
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


void ResetTrap() {
  g_target = nullptr;
  g_busy = false;
  g_reportBegun = false;
}

void WriteToStandardOutput(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(1, bytes.data(), bytes.size());
    if (written > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(written));
    } else if (written < 0 && errno == EINTR) {
      continue;
    } else {
      return;  // EPIPE, EBADF and the like: nobody reads the report
    }
  }
}

void ArmErrorTrap(void (*target)()) { g_target = target; }

void FatalErrorReport(const ServiceError& error) {
  WriteReportText(ReportLine(error));
  try {
    CloseAllFiles();
  } catch (const ServiceError&) {
    // Already reporting: a file that will not close changes nothing now.
  }
  // Only on the console itself: another terminal, a file or a pipe as
  // either stream gets no prompt and no wait.
  if (IsTheConsole(0) && IsTheConsole(1)) {
    WriteReportText("\r\nAppuyez sur une touche pour retourner au syst\x8Ame");  // e-grave
    IdlePause();
    AwaitOneKeyUnechoed();
    WriteReportText("\r\n");
  }
}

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
