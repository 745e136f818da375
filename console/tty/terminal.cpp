#include "console/tty/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <optional>
#include <string>
#include <vector>

#include "console/screen/terminal_codes.h"
#include "console/tty/emergency_restore.h"
#include "console/tty/terminal_calls.h"
#include "console/tty/terminal_modes.h"
#include "console/tty/wait.h"
#include "console/tty/width_probe.h"
#include "console/tty/write_all.h"

namespace {

enum class Undo { RestoreSettings, RestoreInputSettings, ShowCursor, AutowrapOn, PopKittyKeyboard };

struct Terminal {
  int Fd = -1;
  bool OwnsFd = false;  // opened here (/dev/tty), so closed here
  bool Gone = false;    // a write failed for good: draw nothing more
  bool Ending = false;   // the end of the run: writes wait a bounded time
  bool Stalled = false;  // at the end, it took nothing in time: write no more
  bool HaveSettings = false;
  termios Saved{};
  // Standard input when it is a terminal other than the one drawn on.
  int InputFd = -1;
  termios SavedInput{};
  std::vector<Undo> UndoStack;
  bool KeysFromHere = false;   // standard input is this terminal
  // Keys come from a file or a pipe, and the terminal can be read (opened
  // here): its answers are read from it apart from the keys.
  bool AnswersApart = false;
  bool Queried = false;        // the queries went out
  bool KittyAsked = false;     // among them the protocol query
  bool AnswerAwaited = false;  // its device attributes answer has not come
  std::chrono::steady_clock::time_point QueriedAt;
  bool KittyWanted = false;    // the terminal has the protocol: keep it on
};

Terminal g_terminal;

// The escape codes that undo the changes on the stack, latest first.
std::string RestoreBytes() {
  std::string bytes;
  for (auto undo = g_terminal.UndoStack.rbegin(); undo != g_terminal.UndoStack.rend(); ++undo) {
    switch (*undo) {
      case Undo::ShowCursor: bytes += TerminalCodes::kShowCursor; break;
      case Undo::AutowrapOn: bytes += TerminalCodes::kAutowrapOn; break;
      case Undo::PopKittyKeyboard: bytes += TerminalCodes::kPopKittyKeyboard; break;
      case Undo::RestoreSettings:
      case Undo::RestoreInputSettings: break;
    }
  }
  return bytes;
}

bool Undoes(Undo undo) {
  return std::find(g_terminal.UndoStack.begin(), g_terminal.UndoStack.end(), undo) != g_terminal.UndoStack.end();
}

// Kept in step with the undo stack for the handler of a fault signal.
void PushUndo(Undo undo) {
  g_terminal.UndoStack.push_back(undo);
  PrepareEmergencyRestore(g_terminal.Fd, Undoes(Undo::RestoreSettings) ? &g_terminal.Saved : nullptr,
                          g_terminal.InputFd, Undoes(Undo::RestoreInputSettings) ? &g_terminal.SavedInput : nullptr,
                          RestoreBytes());
}

// Whether this process's group has the terminal fd. A terminal that is not
// the controlling one has no foreground: it is always ours.
bool InForeground(int fd) {
  const pid_t owner = tcgetpgrp(fd);
  return owner < 0 || owner == getpgrp();
}

// Every byte, or as many as the terminal takes: while it takes nothing
// (output held, a stalled connection) the write waits, until a termination
// signal comes or, at the end of the run, for a bounded time; a terminal
// that took nothing in that time gets nothing more. A terminal that has
// gone away is dropped. Whether every byte went.
bool WriteAllToTerminal(std::string_view bytes, bool bounded) {
  if (g_terminal.Gone || g_terminal.Stalled) return false;
  const WriteEnd end =
      WriteAll(g_terminal.Fd, bytes, bounded || g_terminal.Ending ? RoomWait::Bounded : RoomWait::UntilTermination);
  if (end == WriteEnd::Failed) g_terminal.Gone = true;
  if (end == WriteEnd::Held && g_terminal.Ending) g_terminal.Stalled = true;
  return end == WriteEnd::Done;
}

// The terminal is opened as a file of its own: its writes never block, as
// every wait is in AwaitRoom, and the open itself never waits (for the
// carrier of a serial line, say).
constexpr int kTerminalOpenFlags = O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK;

// /dev/tty is a device of its own (5,0). When a standard stream is the
// controlling terminal, its real device is opened instead, so that the
// terminal drawn on can be told apart from other terminals by its device.
int RealControllingDevice(int tty) {
  for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (!isatty(fd) || tcgetsid(fd) != getsid(0)) continue;
    const char* name = ttyname(fd);
    if (name == nullptr) continue;
    int real = open(name, kTerminalOpenFlags);
    if (real < 0) continue;
    close(tty);
    return real;
  }
  return tty;
}

// Raw mode, set as soon as the program is in the foreground (from the
// background each try stops it, and the next comes once it is continued),
// unless it is to end: a termination noted before or meanwhile (kill sends
// SIGTERM, then SIGCONT) leaves the settings alone, so that it ends from
// the background too. Set at once: output already written was processed
// as it was written, and waiting for it to drain would wait as long as the
// terminal's output is held.
bool SetRawModeUnlessEnding(int fd, const termios& raw) {
  return RepeatUntilTermination([&] { return tcsetattr(fd, TCSANOW, &raw); }) == 0;
}

// In the background the settings are the foreground's (a shell that took
// the terminal back has set its own), and left alone.
void RestoreSettings(Undo undo) {
  const auto restore = [](int fd, const termios& saved) {
    if (InForeground(fd)) SetTerminalSettings(fd, TCSANOW, saved);
  };
  if (undo == Undo::RestoreSettings) restore(g_terminal.Fd, g_terminal.Saved);
  if (undo == Undo::RestoreInputSettings) restore(g_terminal.InputFd, g_terminal.SavedInput);
}

}  // namespace

void OpenTerminal() {
  ForgetTerminal();
  int fd = open("/dev/tty", kTerminalOpenFlags);
  if (fd >= 0) {
    fd = RealControllingDevice(fd);
    g_terminal.OwnsFd = true;
  } else if (isatty(STDOUT_FILENO)) {
    fd = STDOUT_FILENO;
  } else {
    return;
  }
  g_terminal.Fd = fd;
  g_terminal.HaveSettings = GetTerminalSettings(fd, g_terminal.Saved);
  if (isatty(STDIN_FILENO) && !IsTheTerminal(STDIN_FILENO) &&
      GetTerminalSettings(STDIN_FILENO, g_terminal.SavedInput))
    g_terminal.InputFd = STDIN_FILENO;
  g_terminal.KeysFromHere = isatty(STDIN_FILENO) && IsTheTerminal(STDIN_FILENO);
  g_terminal.UndoStack.reserve(5);
}

bool IsTheTerminal(int fd) {
  if (g_terminal.Fd < 0 || !isatty(fd)) return false;
  struct stat stream{}, drawn{};
  if (fstat(fd, &stream) != 0 || fstat(g_terminal.Fd, &drawn) != 0 || !S_ISCHR(stream.st_mode)) return false;
  if (stream.st_rdev == drawn.st_rdev) return true;
  // /dev/tty itself (its real device could not be named) is a device of its
  // own: there the test is whether fd is the controlling terminal.
  return drawn.st_rdev == makedev(5, 0) && tcgetsid(fd) == getsid(0);
}

bool HasTerminal() { return g_terminal.Fd >= 0 && !g_terminal.Gone; }

void ActivateTerminal() {
  if (g_terminal.Fd < 0 || TerminalActive()) return;
  // Settings first: once keys no longer echo, nothing typed lands on the grid.
  if (g_terminal.HaveSettings) {
    termios raw = RawMode(g_terminal.Saved);
    if (SetRawModeUnlessEnding(g_terminal.Fd, raw)) PushUndo(Undo::RestoreSettings);
  }
  if (g_terminal.InputFd >= 0) {
    termios raw = RawMode(g_terminal.SavedInput);
    if (SetRawModeUnlessEnding(g_terminal.InputFd, raw)) PushUndo(Undo::RestoreInputSettings);
  }
  std::string codes;
  codes += TerminalCodes::kHideCursor;
  codes += TerminalCodes::kAutowrapOff;
  if ((g_terminal.KeysFromHere || g_terminal.AnswersApart) && !g_terminal.Queried) {
    AppendWidthProbe(codes);
    // The keyboard protocol only for keys typed here; every terminal
    // answers the device attributes query, which ends the answers.
    g_terminal.KittyAsked = g_terminal.KeysFromHere;
    codes += g_terminal.KittyAsked ? TerminalCodes::kQueryKittyKeyboard : TerminalCodes::kQueryDeviceAttributes;
    g_terminal.Queried = true;
    g_terminal.AnswerAwaited = true;
    g_terminal.QueriedAt = std::chrono::steady_clock::now();
  }
  if (g_terminal.KittyWanted) codes += TerminalCodes::kPushKittyKeyboard;
  // Recorded before they are written: a write cut short still counts.
  PushUndo(Undo::ShowCursor);
  PushUndo(Undo::AutowrapOn);
  if (g_terminal.KittyWanted) PushUndo(Undo::PopKittyKeyboard);
  WriteToTerminal(codes);
}

bool TerminalAnswerAwaited() { return HasTerminal() && g_terminal.AnswerAwaited; }

void NoteDeviceAttributesAnswer() { g_terminal.AnswerAwaited = false; }

void AskTerminalApartFromKeys() { g_terminal.AnswersApart = g_terminal.OwnsFd && !g_terminal.KeysFromHere; }

int TerminalAnswerFd() { return g_terminal.AnswersApart && HasTerminal() ? g_terminal.Fd : -1; }

std::chrono::steady_clock::time_point TerminalAnswerDeadline() { return g_terminal.QueriedAt + kTerminalAnswerWait; }

void EnableKittyKeyboard() {
  if (!g_terminal.KittyAsked || g_terminal.KittyWanted) return;
  g_terminal.KittyWanted = true;
  if (!TerminalActive()) return;  // the next activation pushes it
  PushUndo(Undo::PopKittyKeyboard);
  WriteToTerminal(TerminalCodes::kPushKittyKeyboard);
}

bool KittyKeyboardOn() { return g_terminal.KittyWanted && TerminalActive(); }

bool TerminalActive() { return !g_terminal.UndoStack.empty(); }

void RenewTerminal() {
  if (!TerminalActive()) return ActivateTerminal();
  // From the background each try stops the program until it is in the
  // foreground again, as the first activation does.
  if (Undoes(Undo::RestoreSettings)) SetRawModeUnlessEnding(g_terminal.Fd, RawMode(g_terminal.Saved));
  if (Undoes(Undo::RestoreInputSettings)) SetRawModeUnlessEnding(g_terminal.InputFd, RawMode(g_terminal.SavedInput));
  std::string codes;
  codes += TerminalCodes::kHideCursor;
  codes += TerminalCodes::kAutowrapOff;
  WriteToTerminal(codes);
}

void DeactivateTerminal() noexcept {
  ForgetEmergencyRestore();
  std::string bytes;
  try {
    bytes = RestoreBytes();
  } catch (...) {
    // No memory for the codes: the settings are given back all the same.
  }
  const NoStopOnTerminalCalls noStop;
  // The settings first and at once (never waiting for output to drain): a
  // terminal whose output is held still gets its settings back.
  for (auto undo = g_terminal.UndoStack.rbegin(); undo != g_terminal.UndoStack.rend(); ++undo) RestoreSettings(*undo);
  g_terminal.UndoStack.clear();
  if (HasTerminal()) WriteAllToTerminal(bytes, true);
}

void BoundTerminalWrites() { g_terminal.Ending = true; }

TerminalSize ReadTerminalSize() {
  winsize size{};
  const auto readSize = [&size] { return ioctl(g_terminal.Fd, TIOCGWINSZ, &size); };
  if (g_terminal.Fd >= 0 && RepeatWhileInterrupted(readSize) == 0 && size.ws_row > 0 && size.ws_col > 0)
    return {size.ws_row, size.ws_col};
  return {25, 80};
}

bool WriteToTerminal(std::string_view bytes) {
  if (!HasTerminal()) return false;
  return bytes.empty() || WriteAllToTerminal(bytes, false);
}

unsigned char SavedEraseChar() {
  if (!g_terminal.HaveSettings) return 127;
  cc_t erase = g_terminal.Saved.c_cc[VERASE];
  return erase == _POSIX_VDISABLE ? 127 : erase;
}

void ForgetTerminal() {
  DeactivateTerminal();
  if (g_terminal.OwnsFd && g_terminal.Fd >= 0) close(g_terminal.Fd);
  g_terminal = Terminal{};
}
