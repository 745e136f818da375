#pragma once
// How wide the terminal draws the glyphs of ambiguous East Asian width,
// learnt without waiting: the first activation draws one such glyph at row 2,
// column 1 and asks for the cursor position; the answer comes among the keys
// and says whether the cursor went on by one cell or by two. The first frame
// erases and redraws the whole screen, so the probe leaves nothing behind.

#include <string>
#include <string_view>

// Start-up: the bytes of the glyph to draw, empty when the glyph table draws
// no ambiguous glyph exactly (then nothing is probed). Forgets any earlier
// answer.
void SetWidthProbeGlyph(std::string_view glyph);

// The probe's bytes (cursor to row 2, column 1, the glyph, the cursor
// position query) appended to codes, once, when there is a glyph to draw.
void AppendWidthProbe(std::string& codes);

// A cursor position report from the terminal; the first one of row 2 after
// the probe went out is its answer.
void NoteCursorReport(int row, int column);

// The answer said two cells: ambiguous glyphs must be drawn as one-cell
// look-alikes.
bool TerminalDrawsAmbiguousWide();

// The probe went out and its report has not come: a cursor position report
// of row 1 is then decoded as one, not as F3 with modifiers.
bool WidthReportAwaited();
