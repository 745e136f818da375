#pragma once
// Turns the text screen into terminal output. Pure: it keeps what the
// terminal shows and where its cursor is, and returns the bytes that bring
// the terminal up to date; writing them is the caller's business.

#include <array>
#include <string>

#include "console/screen/glyphs.h"
#include "console/screen/terminal_codes.h"
#include "console/screen/text_screen.h"

struct RendererState {
  // The cells the terminal shows, as last drawn (byte 0 kept as a space).
  std::array<Cell, TextScreen::CellCount> Shown{};
  // Set at the start and after a resize or a resume: erase and draw all.
  bool NeedsFullRedraw = true;
  int TerminalRows = TextScreen::Height;
  int TerminalColumns = TextScreen::Width;
  // The terminal cursor, 0 when unknown.
  int CursorRow = 0;
  int CursorColumn = 0;
  // The colour the terminal draws with; -1 when unknown.
  int Colour = -1;
  // How each screen byte is drawn on this terminal.
  GlyphTable Glyphs = Utf8GlyphTable();
};

// The bytes of the next frame: only the cells that changed since the last
// one (all non-blank cells after an erase when a full redraw is due), each
// glyph through the glyph table, clipped to the terminal's size. Empty when
// nothing changed. The state is updated as if the bytes were written.
std::string RenderFrame(const TextScreen& screen, RendererState& state);

// A cursor move to a grid position, clipped to the terminal and to the grid
// (the pending-wrap column shows as the last column). Updates the state.
std::string MoveTerminalCursor(int row, int column, RendererState& state);
