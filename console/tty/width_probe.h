#pragma once
// How wide the terminal draws the glyphs of ambiguous East Asian width,
// learnt without waiting: when the terminal is first taken, one such glyph
// is drawn at row 2, column 1 and the cursor position is asked for; the
// answer comes among the keys and says whether the cursor went on by one
// cell or by two. The first frame erases and redraws the whole screen, so
// the probe leaves nothing behind.

#include <string>

struct WidthProbe {
  // The bytes of the glyph to draw; empty when the glyph table draws no
  // ambiguous glyph exactly (then nothing is probed).
  std::string Glyph;
  bool Sent = false;
  bool Awaited = false;  // sent, and its answer has not come
  bool Wide = false;     // the answer said two cells
};

// The probe's bytes (cursor to row 2, column 1, the glyph, the cursor
// position query) appended to codes, once, when there is a glyph to draw.
void AppendWidthProbe(WidthProbe& probe, std::string& codes);

// A cursor position answer from the terminal; the first one of row 2 after
// the probe went out is the probe's.
void NoteCursorAnswer(WidthProbe& probe, int row, int column);

// The answer said two cells: ambiguous glyphs must be drawn as one-cell
// look-alikes.
bool TerminalDrawsAmbiguousWide(const WidthProbe& probe);

// The probe went out and its answer has not come: a cursor position answer
// of row 1 is then decoded as one, not as F3 with modifiers.
bool WidthAnswerAwaited(const WidthProbe& probe);
