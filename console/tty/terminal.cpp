#include "console/tty/terminal.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <string>

#include "console/screen/terminal_codes.h"
#include "console/tty/emergency_restore.h"
#include "console/tty/same_terminal.h"
#include "console/tty/signals.h"
#include "console/tty/terminal_calls.h"
#include "console/tty/terminal_modes.h"
#include "console/tty/write_all.h"

namespace {

// The escape codes that undo the changes on the stack, latest first.
std::string RestoreBytes(const TerminalDevice& terminal) {
  std::string bytes;
  for (auto undo = terminal.UndoStack.rbegin(); undo != terminal.UndoStack.rend(); ++undo) {
    switch (*undo) {
      case TerminalUndo::ShowCursor: bytes += TerminalCodes::kShowCursor; break;
      case TerminalUndo::AutowrapOn: bytes += TerminalCodes::kAutowrapOn; break;
      case TerminalUndo::PopKittyKeyboard: bytes += TerminalCodes::kPopKittyKeyboard; break;
      case TerminalUndo::RestoreSettings:
      case TerminalUndo::RestoreInputSettings: break;
    }
  }
  return bytes;
}

bool Undoes(const TerminalDevice& terminal, TerminalUndo undo) {
  return std::find(terminal.UndoStack.begin(), terminal.UndoStack.end(), undo) != terminal.UndoStack.end();
}

// Kept in step with the undo stack for the handler of a fault signal.
void PushUndo(TerminalDevice& terminal, TerminalUndo undo) {
  terminal.UndoStack.push_back(undo);
  const bool settings = Undoes(terminal, TerminalUndo::RestoreSettings);
  const bool inputSettings = Undoes(terminal, TerminalUndo::RestoreInputSettings);
  PrepareEmergencyRestore(terminal.Fd, settings ? &terminal.Saved.Settings() : nullptr, terminal.SavedInput.Fd(),
                          inputSettings ? &terminal.SavedInput.Settings() : nullptr, RestoreBytes(terminal));
}

// Every byte, or as many as the terminal takes: while it takes nothing
// (output held, a stalled connection) the write waits, until a termination
// signal comes or, at the end of the run, for a bounded time; a terminal
// that took nothing in that time gets nothing more. A terminal that has
// gone away is dropped. Once a termination is noted the writes are never
// stopped by SIGTTOU: from the background, with the terminal's TOSTOP set,
// one would stop the program again after the continue that came with the
// signal (kill's SIGTERM, then SIGCONT), and it would not end. Whether every
// byte went.
bool WriteAllToTerminal(TerminalDevice& terminal, std::string_view bytes, bool bounded) {
  if (terminal.Gone || terminal.Stalled) return false;
  std::optional<NoStopOnTerminalCalls> noStop;
  if (TerminationNoted()) noStop.emplace();
  const RoomWait wait = bounded || terminal.Ending ? RoomWait::Bounded : RoomWait::UntilTermination;
  const WriteEnd end = WriteAll(terminal.Fd, bytes, wait);
  if (end == WriteEnd::Failed) terminal.Gone = true;
  if (end == WriteEnd::Held && terminal.Ending) terminal.Stalled = true;
  return end == WriteEnd::Done;
}

// The terminal is opened as a file of its own: its writes never block, as
// every wait for room is in WriteAll, and the open itself never waits (for
// the carrier of a serial line, say).
constexpr int kTerminalOpenFlags = O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK;

// /dev/tty is a device of its own (5,0). When a standard stream is the
// controlling terminal, its real device is opened instead, so that the
// terminal drawn on is the device itself.
int RealControllingDevice(int tty) {
  for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (!isatty(fd) || tcgetsid(fd) != getsid(0)) continue;
    const int real = OpenTerminalAgain(fd, kTerminalOpenFlags);
    if (real < 0) continue;
    close(tty);
    return real;
  }
  return tty;
}

// Raw mode, set as soon as the program is in the foreground, unless it is
// to end (saved_settings.h).
void SetRawMode(const SavedSettings& saved) { saved.Set(RawMode(saved.Settings())); }

void GiveSettingsBack(const TerminalDevice& terminal, TerminalUndo undo) {
  if (undo == TerminalUndo::RestoreSettings) terminal.Saved.GiveBack();
  if (undo == TerminalUndo::RestoreInputSettings) terminal.SavedInput.GiveBack();
}

}  // namespace

TerminalDevice::~TerminalDevice() {
  RestoreTerminal(*this);
  if (OwnsFd && Fd >= 0) close(Fd);
}

void OpenTerminal(TerminalDevice& terminal) {
  int fd = open("/dev/tty", kTerminalOpenFlags);
  if (fd >= 0) {
    fd = RealControllingDevice(fd);
    terminal.OwnsFd = true;
  } else if (isatty(STDOUT_FILENO)) {
    fd = STDOUT_FILENO;
  } else {
    return;
  }
  terminal.Fd = fd;
  terminal.Saved.Save(fd);
  terminal.KeysFromHere = IsTheTerminal(terminal, STDIN_FILENO);
  if (isatty(STDIN_FILENO) && !terminal.KeysFromHere) terminal.SavedInput.Save(STDIN_FILENO);
  terminal.UndoStack.reserve(5);
}

bool IsTheTerminal(const TerminalDevice& terminal, int fd) { return SameTerminal(fd, terminal.Fd); }

bool HasTerminal(const TerminalDevice& terminal) { return terminal.Fd >= 0 && !terminal.Gone; }

void TakeTerminal(TerminalDevice& terminal, WidthProbe& probe) {
  if (terminal.Fd < 0 || TerminalTaken(terminal)) return;
  // Settings first: once keys no longer echo, nothing typed lands on the grid.
  if (terminal.Saved.Saved() && terminal.Saved.Set(RawMode(terminal.Saved.Settings())))
    PushUndo(terminal, TerminalUndo::RestoreSettings);
  if (terminal.SavedInput.Saved() && terminal.SavedInput.Set(RawMode(terminal.SavedInput.Settings())))
    PushUndo(terminal, TerminalUndo::RestoreInputSettings);
  std::string codes;
  codes += TerminalCodes::kHideCursor;
  codes += TerminalCodes::kAutowrapOff;
  if ((terminal.KeysFromHere || terminal.AnswersApart) && !terminal.Queried) {
    AppendWidthProbe(probe, codes);
    // The keyboard protocol only for keys typed here; every terminal
    // answers the device attributes query, which ends the answers.
    terminal.KittyAsked = terminal.KeysFromHere;
    codes += terminal.KittyAsked ? TerminalCodes::kQueryKittyKeyboard : TerminalCodes::kQueryDeviceAttributes;
    terminal.Queried = true;
    terminal.AnswerAwaited = true;
    terminal.QueriedAt = std::chrono::steady_clock::now();
  }
  if (terminal.KittyWanted) codes += TerminalCodes::kPushKittyKeyboard;
  // Recorded before they are written: a write cut short still counts.
  PushUndo(terminal, TerminalUndo::ShowCursor);
  PushUndo(terminal, TerminalUndo::AutowrapOn);
  if (terminal.KittyWanted) PushUndo(terminal, TerminalUndo::PopKittyKeyboard);
  WriteToTerminal(terminal, codes);
}

bool TerminalAnswerAwaited(const TerminalDevice& terminal) { return HasTerminal(terminal) && terminal.AnswerAwaited; }

void NoteDeviceAttributesAnswer(TerminalDevice& terminal) { terminal.AnswerAwaited = false; }

void AskTerminalApartFromKeys(TerminalDevice& terminal) {
  terminal.AnswersApart = terminal.OwnsFd && !terminal.KeysFromHere;
}

int TerminalAnswerFd(const TerminalDevice& terminal) {
  return terminal.AnswersApart && HasTerminal(terminal) ? terminal.Fd : -1;
}

std::chrono::steady_clock::time_point TerminalAnswerDeadline(const TerminalDevice& terminal) {
  return terminal.QueriedAt + kTerminalAnswerWait;
}

void EnableKittyKeyboard(TerminalDevice& terminal) {
  if (!terminal.KittyAsked || terminal.KittyWanted) return;
  terminal.KittyWanted = true;
  if (!TerminalTaken(terminal)) return;  // pushed when it is taken again
  PushUndo(terminal, TerminalUndo::PopKittyKeyboard);
  WriteToTerminal(terminal, TerminalCodes::kPushKittyKeyboard);
}

bool KittyKeyboardOn(const TerminalDevice& terminal) { return terminal.KittyWanted && TerminalTaken(terminal); }

bool TerminalTaken(const TerminalDevice& terminal) { return !terminal.UndoStack.empty(); }

void RenewTerminal(TerminalDevice& terminal, WidthProbe& probe) {
  if (!TerminalTaken(terminal)) return TakeTerminal(terminal, probe);
  // From the background each try stops the program until it is in the
  // foreground again, as when it was first taken.
  if (Undoes(terminal, TerminalUndo::RestoreSettings)) SetRawMode(terminal.Saved);
  if (Undoes(terminal, TerminalUndo::RestoreInputSettings)) SetRawMode(terminal.SavedInput);
  std::string codes;
  codes += TerminalCodes::kHideCursor;
  codes += TerminalCodes::kAutowrapOff;
  WriteToTerminal(terminal, codes);
}

void RestoreTerminal(TerminalDevice& terminal) noexcept {
  ForgetEmergencyRestore();
  std::string bytes;
  try {
    bytes = RestoreBytes(terminal);
  } catch (...) {
    // No memory for the codes: the settings are given back all the same.
  }
  const NoStopOnTerminalCalls noStop;
  // The settings first and at once (never waiting for output to drain): a
  // terminal whose output is held still gets its settings back.
  for (auto undo = terminal.UndoStack.rbegin(); undo != terminal.UndoStack.rend(); ++undo)
    GiveSettingsBack(terminal, *undo);
  terminal.UndoStack.clear();
  if (HasTerminal(terminal)) WriteAllToTerminal(terminal, bytes, true);
}

void BoundTerminalWrites(TerminalDevice& terminal) { terminal.Ending = true; }

TerminalSize ReadTerminalSize(const TerminalDevice& terminal) {
  winsize size{};
  const auto readSize = [&] { return ioctl(terminal.Fd, TIOCGWINSZ, &size); };
  if (terminal.Fd >= 0 && RepeatWhileInterrupted(readSize) == 0 && size.ws_row > 0 && size.ws_col > 0)
    return {size.ws_row, size.ws_col};
  return {25, 80};
}

bool WriteToTerminal(TerminalDevice& terminal, std::string_view bytes) {
  if (!HasTerminal(terminal)) return false;
  return bytes.empty() || WriteAllToTerminal(terminal, bytes, false);
}

unsigned char SavedEraseChar(const TerminalDevice& terminal) {
  if (!terminal.Saved.Saved()) return 127;
  const cc_t erase = terminal.Saved.Settings().c_cc[VERASE];
  return erase == _POSIX_VDISABLE ? 127 : erase;
}
