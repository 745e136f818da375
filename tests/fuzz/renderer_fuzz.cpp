// Frames of any grid, drawn over any previous frame on a terminal of any size:
// the output holds no control byte outside the renderer's own sequences, and
// replaying it on a small terminal model gives back the grid, with one pen per
// colour byte. The renderer's idea of the cursor and the pen matches the model.
// The terminal reads UTF-8, ASCII or Latin-1; one that draws ambiguous-width glyphs
// two cells wide gets the one-cell table and must still show the grid.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/screen/character_set.h"
#include "console/screen/glyphs.h"
#include "console/screen/renderer.h"
#include "console/screen/text_screen.h"
#include "fuzz_input.h"
#include "tests/support/east_asian_width.h"
#include "tests/support/terminal_model.h"

namespace {

constexpr char32_t kGarbage = 0xFFFD;  // what another program left on the terminal
constexpr std::uint8_t kSoftHyphen = 240;

[[noreturn]] void Fail() { std::abort(); }

using terminal_model::Charset;
using terminal_model::ExpectedGlyph;
using terminal_model::ModelCell;
using terminal_model::Pen;
using terminal_model::TerminalModel;

// Someone else drew: the content is garbage, the cursor and pen anywhere.
void Wander(TerminalModel& term, FuzzInput& in) {
  term.Row = 1 + in.Small(term.Rows);
  term.Column = 1 + in.Small(term.Columns);
}

void Scramble(TerminalModel& term, FuzzInput& in) {
  Pen ink{30 + in.Small(8), 40 + in.Small(8), false, false, false};
  for (ModelCell& cell : term.Cells) cell = ModelCell{kGarbage, ink};
  Wander(term, in);
  term.Ink =
      Pen{in.Small(2) ? -1 : 30 + in.Small(8), in.Small(2) ? -1 : 40 + in.Small(8), false, false, in.Small(4) == 0};
}

void Resize(TerminalModel& term, int rows, int columns, FuzzInput& in) {
  term.Resize(rows, columns);
  Scramble(term, in);
}

// The bytes as the terminal takes them; any fault is a finding.
void Replay(std::string_view bytes, TerminalModel& term) {
  term.Feed(bytes);
  if (term.Failed()) Fail();
}

// How the terminal is set up, and the table the renderer draws with for it.
struct Drawing {
  GlyphTable Glyphs;
  Charset CharacterSet = Charset::Utf8;
  bool AmbiguousWide = false;
};

// One choice in four is ASCII; UTF-8 is the most common of the others.
const Drawing& ChooseDrawing(std::uint8_t choice) {
  static const Drawing kAscii{AsciiGlyphTable(), Charset::Ascii, false};
  static const Drawing kOthers[] = {
      {Utf8GlyphTable(), Charset::Utf8, false},
      {Utf8GlyphTable(), Charset::Utf8, false},
      {CharacterSetNamed("UTF-8").NarrowedGlyphs, Charset::Utf8, true},
      {CharacterSetNamed("ISO-8859-1").Glyphs, Charset::Latin1, false},
      {CharacterSetNamed("ISO-8859-1").NarrowedGlyphs, Charset::Latin1, true},
  };
  if (choice % 4 == 0) return kAscii;
  return kOthers[choice / 4 % std::size(kOthers)];
}

// Pens seen for each colour byte over the whole run: one pen per byte, colour 7
// the terminal's defaults, and colours that differ below the blink bit apart.
struct PenBook {
  std::array<std::optional<Pen>, 256> OfColour;
  void Record(std::uint8_t colour, const Pen& ink) {
    std::optional<Pen>& known = OfColour[colour];
    if (known) {
      if (*known != ink) Fail();
      return;
    }
    if (colour == 7 && ink != Pen{}) Fail();
    for (int other = 0; other < 256; ++other)
      if ((other & 0x7F) != (colour & 0x7F) && OfColour[static_cast<std::size_t>(other)] == ink) Fail();
    known = ink;
  }
};

void CheckFrame(const TextScreen& grid, const RendererState& state, const Drawing& drawing, TerminalModel& term,
                PenBook& pens) {
  const int rows = std::min(state.TerminalRows, TextScreen::Height);
  const int columns = std::min(state.TerminalColumns, TextScreen::Width);
  for (int row = 1; row <= rows; ++row) {
    for (int column = 1; column <= columns; ++column) {
      const Cell& wanted = grid.At(row, column);
      if (wanted.Char == kSoftHyphen && term.SoftHyphenIsZeroWidth) continue;
      const ModelCell& shown = term.At(row, column);
      if (shown.Glyph != ExpectedGlyph(drawing.Glyphs, wanted.Char, drawing.CharacterSet)) Fail();
      pens.Record(wanted.Colour, shown.Ink);
    }
  }
  if (state.CursorRow != 0 || state.CursorColumn != 0) {
    if (state.CursorRow != term.Row || state.CursorColumn != term.Column || term.Column > term.Columns) Fail();
  }
  if (state.Colour >= 0) {
    const std::optional<Pen>& known = pens.OfColour[static_cast<std::uint8_t>(state.Colour)];
    if (known && *known != term.Ink) Fail();
    if (state.Colour == 7 && term.Ink != Pen{}) Fail();
  }
}

void ChangeGrid(TextScreen& grid, FuzzInput& in) {
  switch (in.Small(4)) {
    case 0: {  // a run of cells
      int start = in.Next() << 4 | in.Small(16);
      int length = in.Small(120);
      std::uint8_t colour = in.Next();
      for (int k = 0; k < length && in.size > 0; ++k)
        grid.Cells[static_cast<std::size_t>(start + k) % grid.Cells.size()] = Cell{in.Next(), colour};
      break;
    }
    case 1: {  // every cell alike
      Cell cell{in.Next(), in.Next()};
      grid.Cells.fill(cell);
      break;
    }
    case 2: {  // a few scattered cells
      int count = in.Small(8);
      for (int k = 0; k < count; ++k) {
        std::size_t at = static_cast<std::size_t>(in.Next() << 8 | in.Next()) % grid.Cells.size();
        grid.Cells[at] = Cell{in.Next(), in.Next()};
      }
      break;
    }
    case 3: {  // one row from the input, colours from a small set
      int row = 1 + in.Small(TextScreen::Height);
      std::uint8_t colours[2] = {in.Next(), in.Next()};
      for (int column = 1; column <= TextScreen::Width && in.size > 0; ++column) {
        std::uint8_t b = in.Next();
        grid.At(row, column) = Cell{b, colours[b & 1]};
      }
      break;
    }
  }
}

int TerminalLength(FuzzInput& in, int usual) {
  std::uint8_t b = in.Next();
  if (b < 200) return 1 + b % (usual + 8);
  if (b < 240) return usual;
  return 1 + in.Next() % 150;  // far larger than the grid
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput in{data, size};
  RendererState state;
  const Drawing& drawing = ChooseDrawing(in.Next());
  state.Glyphs = drawing.Glyphs;
  TerminalModel term(TextScreen::Height, TextScreen::Width);
  term.CharacterSet = drawing.CharacterSet;
  // Without the Unicode data every character takes one cell.
  static const std::optional<EastAsianWidths> kWidths = LoadEastAsianWidths();
  if (kWidths) term.Widths = &*kWidths;
  term.AmbiguousWide = drawing.AmbiguousWide;
  term.SoftHyphenIsZeroWidth = in.Next() % 4 == 0;
  state.TerminalRows = TerminalLength(in, TextScreen::Height);
  state.TerminalColumns = TerminalLength(in, TextScreen::Width);
  Resize(term, state.TerminalRows, state.TerminalColumns, in);
  TextScreen grid;
  PenBook pens;
  // Bounded so that one input stays quick.
  int frames = 0;
  for (int steps = 0; in.size > 0 && frames < 6 && steps < 24; ++steps) {
    switch (in.Small(8)) {
      case 0:
      case 1:
      case 2: {
        ChangeGrid(grid, in);
        std::string out = RenderFrame(grid, state);
        Replay(out, term);
        CheckFrame(grid, state, drawing, term, pens);
        // Nothing changed, so the next frame is empty.
        if (!RenderFrame(grid, state).empty()) Fail();
        ++frames;
        break;
      }
      case 3: {
        int row = static_cast<std::int8_t>(in.Next());
        int column = static_cast<std::int8_t>(in.Next());
        std::string out = MoveTerminalCursor(row, column, state);
        Replay(out, term);
        if (state.CursorRow != term.Row || state.CursorColumn != term.Column) Fail();
        break;
      }
      case 4:  // someone moved the cursor behind the renderer's back
        state.CursorRow = state.CursorColumn = 0;
        Wander(term, in);
        break;
      case 5:  // the pen changed behind the renderer's back
        state.Colour = -1;
        term.Ink = Pen{30 + in.Small(8), 40 + in.Small(8), in.Small(2) == 1, false, in.Small(2) == 1};
        break;
      case 6:  // a resize
        state.TerminalRows = TerminalLength(in, TextScreen::Height);
        state.TerminalColumns = TerminalLength(in, TextScreen::Width);
        state.NeedsFullRedraw = true;
        Resize(term, state.TerminalRows, state.TerminalColumns, in);
        break;
      case 7:  // back from a suspension: the screen holds anything
        state.NeedsFullRedraw = true;
        Scramble(term, in);
        break;
    }
  }
  return 0;
}
