#pragma once
// The one text screen of the program and the terminal it is drawn on.
// The viewer calls these procedures; they act on the model and leave the
// terminal to the renderer, which draws only when the program waits.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "console/base/current_state.h"
#include "console/screen/character_set.h"
#include "console/screen/text_screen.h"
#include "console/tty/console_state.h"

// The console of one run (console_state.h): constructing one starts a
// fresh console, in the character set given, with no terminal until
// OpenConsole, and makes it the one that the procedures below act on;
// destroying it gives its terminal back and closes it. RunProgram makes the
// program's one; each test makes its own.
using Console = CurrentState<ConsoleState>;

TextScreen& Screen();

// Start-up, on the console just made: choose the terminal (/dev/tty, else
// standard output if it is a terminal, else none) and save its settings.
// Writes and changes nothing.
void OpenConsole();

// The operations of the screen. The first one of a run takes the terminal:
// raw mode, the cursor hidden.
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
void RenewConsole();    // after any continue: raw mode again, the whole grid redrawn
void ResizeConsole();   // terminal size read again, whole grid redrawn

// The glyphs the console draws with now: code page 850 text through them
// (GlyphText, glyphs.h) is text as the screen shows it.
const GlyphTable& ConsoleGlyphs();

// The run's character set (console_state.h).
const CharacterSet& TerminalCharacterSet();

// The fatal report on the console: the grid presented, the terminal's cursor
// put at the grid's cursor, then text (through ConsoleGlyphs) written from there;
// RestoreConsole leaves the cursor where the text ended.
void WriteAtConsoleCursor(std::string_view cp850);
