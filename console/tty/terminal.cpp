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
#include <csignal>
#include <string>
#include <vector>

#include "console/screen/terminal_codes.h"
#include "console/tty/terminal_calls.h"
#include "console/tty/terminal_modes.h"

namespace {

enum class Undo { RestoreSettings, RestoreInputSettings, ShowCursor, AutowrapOn, PopKittyKeyboard };

struct Terminal {
  int Fd = -1;
  bool OwnsFd = false;  // opened here (/dev/tty), so closed here
  bool Gone = false;    // a write failed for good: draw nothing more
  bool HaveSettings = false;
  termios Saved{};
  // Standard input when it is a terminal other than the one drawn on.
  int InputFd = -1;
  termios SavedInput{};
  std::vector<Undo> UndoStack;
  bool KeysFromHere = false;   // standard input is this terminal
  bool Queried = false;        // the protocol query went out
  bool AnswerAwaited = false;  // its device attributes answer has not come
  bool KittyWanted = false;    // the terminal has the protocol: keep it on
};

Terminal g_terminal;

// What giving the terminal back takes, prepared for the fault handler, which
// may use async-signal-safe calls only: kept in step with the undo stack,
// and not used while it is being changed.
struct EmergencyRestore {
  volatile std::sig_atomic_t Ready = 0;
  int Fd = -1;
  bool RestoreSettings = false;
  int InputFd = -1;  // -1: standard input is not to be restored
  char Bytes[64] = {};
  std::size_t Length = 0;
};

EmergencyRestore g_emergency;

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

void PrepareEmergencyRestore() {
  g_emergency.Ready = 0;
  const std::string bytes = RestoreBytes();
  g_emergency.Fd = g_terminal.Fd;
  g_emergency.RestoreSettings = Undoes(Undo::RestoreSettings);
  g_emergency.InputFd = Undoes(Undo::RestoreInputSettings) ? g_terminal.InputFd : -1;
  g_emergency.Length = std::min(bytes.size(), sizeof g_emergency.Bytes);
  std::copy_n(bytes.data(), g_emergency.Length, g_emergency.Bytes);
  g_emergency.Ready = !g_terminal.UndoStack.empty();
}

void PushUndo(Undo undo) {
  g_terminal.UndoStack.push_back(undo);
  PrepareEmergencyRestore();
}

// A write that may be cut short: carry on from where it stopped, wait a
// little while the terminal is full, give up when it is gone or stays full.
void WriteAll(int fd, std::string_view bytes) {
  constexpr int kMostStalls = 10;
  int stalls = 0;
  while (!bytes.empty()) {
    ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written > 0) {
      bytes.remove_prefix(static_cast<size_t>(written));
      stalls = 0;
      continue;
    }
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && ++stalls <= kMostStalls) {
      pollfd wait{fd, POLLOUT, 0};
      poll(&wait, 1, 1000);
      continue;
    }
    g_terminal.Gone = true;
    return;
  }
}

// /dev/tty is a device of its own (5,0). When a standard stream is the
// controlling terminal, its real device is opened instead, so that the
// terminal drawn on can be told apart from other terminals by its device.
int RealControllingDevice(int tty) {
  for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (!isatty(fd) || tcgetsid(fd) != getsid(0)) continue;
    const char* name = ttyname(fd);
    if (name == nullptr) continue;
    int real = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (real < 0) continue;
    close(tty);
    return real;
  }
  return tty;
}

void RunUndo(Undo undo) {
  switch (undo) {
    case Undo::RestoreSettings:
      SetTerminalSettings(g_terminal.Fd, TCSADRAIN, g_terminal.Saved);
      break;
    case Undo::RestoreInputSettings:
      SetTerminalSettings(g_terminal.InputFd, TCSADRAIN, g_terminal.SavedInput);
      break;
    case Undo::ShowCursor:
      WriteToTerminal(TerminalCodes::kShowCursor);
      break;
    case Undo::AutowrapOn:
      WriteToTerminal(TerminalCodes::kAutowrapOn);
      break;
    case Undo::PopKittyKeyboard:
      WriteToTerminal(TerminalCodes::kPopKittyKeyboard);
      break;
  }
}

}  // namespace

void OpenTerminal() {
  ForgetTerminal();
  int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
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

int TerminalFd() { return g_terminal.Fd; }

void ActivateTerminal() {
  if (g_terminal.Fd < 0 || TerminalActive()) return;
  // Settings first: once keys no longer echo, nothing typed lands on the grid.
  if (g_terminal.HaveSettings) {
    termios raw = RawMode(g_terminal.Saved);
    if (SetTerminalSettings(g_terminal.Fd, TCSADRAIN, raw)) PushUndo(Undo::RestoreSettings);
  }
  if (g_terminal.InputFd >= 0) {
    termios raw = RawMode(g_terminal.SavedInput);
    if (SetTerminalSettings(g_terminal.InputFd, TCSADRAIN, raw))
      PushUndo(Undo::RestoreInputSettings);
  }
  std::string codes;
  codes += TerminalCodes::kHideCursor;
  codes += TerminalCodes::kAutowrapOff;
  if (g_terminal.KeysFromHere && !g_terminal.Queried) {
    codes += TerminalCodes::kQueryKittyKeyboard;
    g_terminal.Queried = true;
    g_terminal.AnswerAwaited = true;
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

void EnableKittyKeyboard() {
  if (!g_terminal.Queried || g_terminal.KittyWanted) return;
  g_terminal.KittyWanted = true;
  if (!TerminalActive()) return;  // the next activation pushes it
  PushUndo(Undo::PopKittyKeyboard);
  WriteToTerminal(TerminalCodes::kPushKittyKeyboard);
}

bool KittyKeyboardOn() { return g_terminal.KittyWanted && TerminalActive(); }

bool TerminalActive() { return !g_terminal.UndoStack.empty(); }

void DeactivateTerminal() noexcept {
  g_emergency.Ready = 0;
  while (!g_terminal.UndoStack.empty()) {
    Undo undo = g_terminal.UndoStack.back();
    g_terminal.UndoStack.pop_back();
    RunUndo(undo);
  }
}

void EmergencyRestoreTerminal() noexcept {
  if (!g_emergency.Ready) return;
  g_emergency.Ready = 0;
  const int savedErrno = errno;
  if (g_emergency.RestoreSettings) tcsetattr(g_emergency.Fd, TCSANOW, &g_terminal.Saved);
  if (g_emergency.InputFd >= 0) tcsetattr(g_emergency.InputFd, TCSANOW, &g_terminal.SavedInput);
  pollfd wait{g_emergency.Fd, POLLOUT, 0};
  if (poll(&wait, 1, kRestoreWriteWaitMilliseconds) == 1)
    [[maybe_unused]] ssize_t written = write(g_emergency.Fd, g_emergency.Bytes, g_emergency.Length);
  errno = savedErrno;
}

TerminalSize ReadTerminalSize() {
  winsize size{};
  const auto readSize = [&size] { return ioctl(g_terminal.Fd, TIOCGWINSZ, &size); };
  if (g_terminal.Fd >= 0 && RepeatWhileInterrupted(readSize) == 0 && size.ws_row > 0 && size.ws_col > 0)
    return {size.ws_row, size.ws_col};
  return {25, 80};
}

void WriteToTerminal(std::string_view bytes) {
  if (!HasTerminal() || bytes.empty()) return;
  WriteAll(g_terminal.Fd, bytes);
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
  g_emergency.Ready = 0;
}
