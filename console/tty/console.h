#pragma once
// The one text screen of the program and the terminal it is drawn on.
// The viewer calls these procedures; they act on the model and leave the
// terminal to the renderer, which draws only when the program waits.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "console/screen/text_screen.h"

// Everything the console keeps for a run: the one text screen, what was
// last drawn of it, and how far the run has gone (started, text written
// over the grid, ended). Constructing one starts a fresh console, with a
// fresh terminal record (no terminal until InitConsole) and width probe,
// and makes it the console that the procedures below act on; destroying it
// closes its terminal. One at a time: RunProgram makes the program's one.
class Console {
 public:
  Console();
  ~Console();
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  struct State;

 private:
  std::unique_ptr<State> state_;
};

TextScreen& Screen();

// Start-up, on the console just made: choose the terminal (/dev/tty, else standard output if it is a
// terminal, else none) and save its settings. Writes and changes nothing.
void InitConsole();

// The operations of the screen. The first one of a run puts the terminal in
// raw mode and hides the cursor.
void ClearScreen();
void SetPrintArea(int top, int bottom);
void Locate(std::optional<int> row, std::optional<int> column);
void PrintText(std::string_view text, bool endLine);
void PrintInteger(std::int64_t value);
int CursorRow();

// Draw what changed since the last frame, in one write. Nothing is written
// when nothing changed or when there is no terminal.
void PresentScreen();

// Give the terminal back: present the grid, place the cursor at the screen's
// cursor (column 80 at the pending-wrap position), show it, restore the
// saved settings. Safe to call more than once; later calls do nothing.
// Never waits without bound: each write waits at most
// kRestoreWriteWaitMilliseconds for a terminal whose output is held, and
// what it does not take is dropped (the settings are given back all the same).
void RestoreConsole() noexcept;

// Job control and resizing, run from the main flow after a signal was noted.
void SuspendConsole();  // terminal given back as at start, before stopping
void ResumeConsole();   // after any continue: raw mode again, the whole grid redrawn
void ConsoleResized();  // terminal size read again, whole grid redrawn

// Code page 850 text in the terminal's character set: bytes 32..255 as the
// screen shows them (its glyph table), bytes below 32 unchanged.
std::string EncodeText(std::string_view cp850);
// The fatal report on the console: the grid presented, the terminal's cursor
// put at the grid's cursor, then text (encoded as above) written from there;
// RestoreConsole leaves the cursor where the text ended.
void WriteAtConsoleCursor(std::string_view cp850);
