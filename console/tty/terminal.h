#pragma once
// The terminal the grid is drawn on: choosing it, its saved settings, raw
// mode, its size and writing to it. Every change made to the terminal is
// recorded with its inverse, so that giving the terminal back undoes exactly
// what was done, once.

#include <chrono>
#include <string_view>

#include "console/tty/emergency_restore.h"  // kRestoreWriteWaitMilliseconds

struct TerminalSize {
  int Rows;
  int Columns;
};

// Pick the terminal (/dev/tty, else standard output when it is a terminal)
// and save its settings. Changes nothing on it.
void OpenTerminal();
// Whether there is a terminal to draw on (and it has not gone away).
bool HasTerminal();
// Whether fd is the terminal drawn on: the same device, not merely a
// terminal.
bool IsTheTerminal(int fd);

// Raw mode on the terminal (and on standard input when that is another
// terminal), cursor hidden, autowrap off. Does nothing when already active.
void ActivateTerminal();
bool TerminalActive();
// After a continue, whoever had the terminal meanwhile may have changed it:
// its raw mode set again from the saved settings, the cursor hidden and
// autowrap off again (activated when it was given back).
void RenewTerminal();
// Undo every change of ActivateTerminal: the saved settings restored as
// they were, at once, then the codes (autowrap on, cursor shown), written
// within kRestoreWriteWaitMilliseconds or dropped. Never stopped by SIGTTOU:
// in the background the settings are left as the terminal's foreground set
// them, and the codes are written all the same. Never throws.
void DeactivateTerminal() noexcept;

// When keys come from this terminal (standard input is the terminal drawn
// on), the first activation also asks whether it has the kitty keyboard
// protocol, followed by the primary device attributes query that every
// terminal answers; the width probe (width_probe.h) goes out before them.
// When keys come from a file or a pipe (AskTerminalApartFromKeys), the
// width probe and the device attributes query go out alone, and the answers
// are read from the terminal itself (TerminalAnswerFd). Nothing waits for the answers; the
// keyboard takes them in among the keys. Only a read of this very terminal
// as the shown file holds back until they are in or due
// (file_input_wait.h), so that they never become the file's bytes.
// The device attributes answer is still to come.
bool TerminalAnswerAwaited();
void NoteDeviceAttributesAnswer();
// Keys come from a file or a pipe: the terminal, when it was opened here
// and can be read, is asked as above all the same. Before the first
// activation.
void AskTerminalApartFromKeys();
// Where the answers are read when keys come from elsewhere: the terminal,
// opened here for reading and writing; -1 when they come among the keys or
// are not asked for.
int TerminalAnswerFd();
// How long a terminal is given to answer, from when the queries went out:
// a local terminal answers within a millisecond, one over a network after
// a round trip.
inline constexpr std::chrono::milliseconds kTerminalAnswerWait{200};
// When the awaited answer is due at the latest.
std::chrono::steady_clock::time_point TerminalAnswerDeadline();
// The terminal said it has the kitty protocol: push its "disambiguate" mode,
// undone with the other changes and pushed again by every activation.
// Ignored unless the question was asked.
void EnableKittyKeyboard();
bool KittyKeyboardOn();

// The terminal's size, 25x80 when it cannot be read.
TerminalSize ReadTerminalSize();

// Writes all the bytes, in one write call when the terminal takes them
// (write_all.h). While the terminal takes nothing (its output held) the
// write waits, until a termination signal is noted: then the rest is
// dropped, and the next wait for input reports the termination. A terminal
// that has gone away is dropped quietly. Whether every byte went.
bool WriteToTerminal(std::string_view bytes);

// The end of the run: from now on a write waits at most
// kRestoreWriteWaitMilliseconds for the terminal to take bytes, and once it
// took nothing in that time, nothing more is written. Writes no longer watch
// for signals.
void BoundTerminalWrites();

// The erase character of the saved settings, 127 when there is none.
unsigned char SavedEraseChar();

// A fresh record, with no terminal: the terminal given back and closed,
// everything about it forgotten (a new console starts so).
void ForgetTerminal();
