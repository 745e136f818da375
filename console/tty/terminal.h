#pragma once
// The terminal the grid is drawn on: choosing it, its saved settings, raw
// mode, its size and writing to it. Every change made to the terminal is
// recorded with its inverse, so that giving the terminal back undoes exactly
// what was done, once.

#include <chrono>
#include <string_view>
#include <vector>

#include "console/tty/emergency_restore.h"  // kRestoreWriteWaitMilliseconds
#include "console/tty/saved_settings.h"
#include "console/tty/width_probe.h"

// One change made to the terminal, by the change that undoes it.
enum class TerminalUndo { RestoreSettings, RestoreInputSettings, ShowCursor, AutowrapOn, PopKittyKeyboard };

// What the run knows of the terminal drawn on. Destroying it gives the
// terminal back and closes what was opened here.
struct TerminalDevice {
  TerminalDevice() = default;
  ~TerminalDevice();
  TerminalDevice(const TerminalDevice&) = delete;
  TerminalDevice& operator=(const TerminalDevice&) = delete;

  int Fd = -1;
  bool OwnsFd = false;   // opened here (/dev/tty), so closed here
  bool Gone = false;     // a write failed for good: draw nothing more
  bool Ending = false;   // the end of the run: writes wait a bounded time
  bool Stalled = false;  // at the end, it took nothing in time: write no more
  SavedSettings Saved;
  // Standard input when it is a terminal other than the one drawn on.
  SavedSettings SavedInput;
  std::vector<TerminalUndo> UndoStack;
  bool KeysFromHere = false;  // standard input is this terminal
  // Keys come from a file or a pipe, and the terminal can be read (opened
  // here): its answers are read from it apart from the keys.
  bool AnswersApart = false;
  bool Queried = false;        // the queries went out
  bool KittyAsked = false;     // among them the protocol query
  bool AnswerAwaited = false;  // its device attributes answer has not come
  std::chrono::steady_clock::time_point QueriedAt;
  bool KittyWanted = false;  // the terminal has the protocol: keep it on
};

struct TerminalSize {
  int Rows;
  int Columns;
};

// Start-up: pick the terminal (/dev/tty, else standard output when it is a
// terminal) and save its settings. Changes nothing on it.
void OpenTerminal(TerminalDevice& terminal);
// Whether there is a terminal to draw on (and it has not gone away).
bool HasTerminal(const TerminalDevice& terminal);
// Whether fd is the terminal drawn on: the same device, not merely a
// terminal.
bool IsTheTerminal(const TerminalDevice& terminal, int fd);

// Raw mode on the terminal (and on standard input when that is another
// terminal), cursor hidden, autowrap off. Does nothing when already taken.
// When keys come from this terminal (standard input is the terminal drawn
// on), the first time also asks whether it has the kitty keyboard protocol,
// followed by the primary device attributes query that every terminal
// answers; the width probe (width_probe.h) goes out before them. When keys
// come from a file or a pipe (AskTerminalApartFromKeys), the width probe and
// the device attributes query go out alone, and the answers are read from
// the terminal itself (TerminalAnswerFd). Nothing waits for the answers:
// the input pump takes them in, among the keys or apart.
void TakeTerminal(TerminalDevice& terminal, WidthProbe& probe);
bool TerminalTaken(const TerminalDevice& terminal);
// After a continue, whoever had the terminal meanwhile may have changed it:
// its raw mode set again from the saved settings, the cursor hidden and
// autowrap off again (taken again when it was given back).
void RenewTerminal(TerminalDevice& terminal, WidthProbe& probe);
// Undo every change of TakeTerminal: the saved settings given back as they
// were, at once, then the codes (autowrap on, cursor shown), written within
// kRestoreWriteWaitMilliseconds or dropped. Never stopped by SIGTTOU: in the
// background the settings are left as the terminal's foreground set them,
// and the codes are written all the same.
void RestoreTerminal(TerminalDevice& terminal) noexcept;

// The device attributes answer is still to come.
bool TerminalAnswerAwaited(const TerminalDevice& terminal);
void NoteDeviceAttributesAnswer(TerminalDevice& terminal);
// Keys come from a file or a pipe: the terminal, when it was opened here
// and can be read, is asked as above all the same. Before it is first taken.
void AskTerminalApartFromKeys(TerminalDevice& terminal);
// Where the answers are read when keys come from elsewhere: the terminal,
// opened here for reading and writing; -1 when they come among the keys or
// are not asked for.
int TerminalAnswerFd(const TerminalDevice& terminal);
// How long a terminal is given to answer, from when the queries went out:
// a local terminal answers within a millisecond, one over a network after
// a round trip.
inline constexpr std::chrono::milliseconds kTerminalAnswerWait{200};
// When the awaited answer is due at the latest.
std::chrono::steady_clock::time_point TerminalAnswerDeadline(const TerminalDevice& terminal);
// The terminal said it has the kitty protocol: push its "disambiguate" mode,
// undone with the other changes and pushed again each time it is taken.
// Ignored unless the question was asked.
void EnableKittyKeyboard(TerminalDevice& terminal);
bool KittyKeyboardOn(const TerminalDevice& terminal);

// The terminal's size, 25x80 when it cannot be read.
TerminalSize ReadTerminalSize(const TerminalDevice& terminal);

// Writes all the bytes, in one write call when the terminal takes them
// (write_all.h). While the terminal takes nothing (its output held) the
// write waits, until a termination signal is noted: then the rest is
// dropped, and the next wait for input reports the termination. A terminal
// that has gone away is dropped quietly. Whether every byte went.
bool WriteToTerminal(TerminalDevice& terminal, std::string_view bytes);

// The end of the run: from now on a write waits at most
// kRestoreWriteWaitMilliseconds for the terminal to take bytes, and once it
// took nothing in that time, nothing more is written. Writes no longer watch
// for signals.
void BoundTerminalWrites(TerminalDevice& terminal);

// The erase character of the saved settings, 127 when there is none.
unsigned char SavedEraseChar(const TerminalDevice& terminal);
