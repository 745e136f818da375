#pragma once
// The terminal the grid is drawn on: choosing it, its saved settings, raw
// mode, its size and writing to it. Every change made to the terminal is
// recorded with its inverse, so that giving the terminal back undoes exactly
// what was done, once.

#include <string_view>

struct TerminalSize {
  int Rows;
  int Columns;
};

// Pick the terminal (/dev/tty, else standard output when it is a terminal)
// and save its settings. Changes nothing on it.
void OpenTerminal();
// Whether there is a terminal to draw on (and it has not gone away).
bool HasTerminal();
int TerminalFd();

// Raw mode on the terminal (and on standard input when that is another
// terminal), cursor hidden, autowrap off. Does nothing when already active.
void ActivateTerminal();
bool TerminalActive();
// Undo every change of ActivateTerminal, latest first: autowrap on, cursor
// shown, the saved settings restored as they were. Never throws.
void DeactivateTerminal() noexcept;

// The terminal's size, 25x80 when it cannot be read.
TerminalSize ReadTerminalSize();

// Write all the bytes with one write call when the terminal takes them;
// short writes and interruptions are continued. A terminal that has gone
// away is dropped quietly.
void WriteToTerminal(std::string_view bytes);

// The erase character of the saved settings, 127 when there is none.
unsigned char SavedEraseChar();

// Close the terminal and forget everything (tests).
void ForgetTerminal();
