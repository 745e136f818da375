#include "console/tty/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include <string>

#include "console/screen/terminal_codes.h"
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
  std::chrono::steady_clock::time_point QueriedAt;
  bool KittyWanted = false;    // the terminal has the protocol: keep it on
};

Terminal g_terminal;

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
      tcsetattr(g_terminal.Fd, TCSADRAIN, &g_terminal.Saved);
      break;
    case Undo::RestoreInputSettings:
      tcsetattr(g_terminal.InputFd, TCSADRAIN, &g_terminal.SavedInput);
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
  g_terminal.HaveSettings = tcgetattr(fd, &g_terminal.Saved) == 0;
  if (isatty(STDIN_FILENO) && !IsTheTerminal(STDIN_FILENO) &&
      tcgetattr(STDIN_FILENO, &g_terminal.SavedInput) == 0)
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
    if (tcsetattr(g_terminal.Fd, TCSADRAIN, &raw) == 0) g_terminal.UndoStack.push_back(Undo::RestoreSettings);
  }
  if (g_terminal.InputFd >= 0) {
    termios raw = RawMode(g_terminal.SavedInput);
    if (tcsetattr(g_terminal.InputFd, TCSADRAIN, &raw) == 0)
      g_terminal.UndoStack.push_back(Undo::RestoreInputSettings);
  }
  std::string codes;
  codes += TerminalCodes::kHideCursor;
  codes += TerminalCodes::kAutowrapOff;
  if (g_terminal.KeysFromHere && !g_terminal.Queried) {
    codes += TerminalCodes::kQueryKittyKeyboard;
    g_terminal.Queried = true;
    g_terminal.AnswerAwaited = true;
    g_terminal.QueriedAt = std::chrono::steady_clock::now();
  }
  if (g_terminal.KittyWanted) codes += TerminalCodes::kPushKittyKeyboard;
  WriteToTerminal(codes);
  g_terminal.UndoStack.push_back(Undo::ShowCursor);
  g_terminal.UndoStack.push_back(Undo::AutowrapOn);
  if (g_terminal.KittyWanted) g_terminal.UndoStack.push_back(Undo::PopKittyKeyboard);
}

bool TerminalAnswerAwaited() { return HasTerminal() && g_terminal.AnswerAwaited; }

void NoteDeviceAttributesAnswer() { g_terminal.AnswerAwaited = false; }

std::chrono::steady_clock::time_point TerminalAnswerDeadline() { return g_terminal.QueriedAt + kTerminalAnswerWait; }

void EnableKittyKeyboard() {
  if (!g_terminal.Queried || g_terminal.KittyWanted) return;
  g_terminal.KittyWanted = true;
  if (!TerminalActive()) return;  // the next activation pushes it
  WriteToTerminal(TerminalCodes::kPushKittyKeyboard);
  g_terminal.UndoStack.push_back(Undo::PopKittyKeyboard);
}

bool KittyKeyboardOn() { return g_terminal.KittyWanted && TerminalActive(); }

bool TerminalActive() { return !g_terminal.UndoStack.empty(); }

void DeactivateTerminal() noexcept {
  while (!g_terminal.UndoStack.empty()) {
    Undo undo = g_terminal.UndoStack.back();
    g_terminal.UndoStack.pop_back();
    RunUndo(undo);
  }
}

TerminalSize ReadTerminalSize() {
  winsize size{};
  if (g_terminal.Fd >= 0 && ioctl(g_terminal.Fd, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0)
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
}
