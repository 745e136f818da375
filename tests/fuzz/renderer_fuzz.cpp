// Frames of any grid, drawn over any previous frame on a terminal of any size:
// the output holds no control byte outside the renderer's own sequences, and
// replaying it on a small terminal model gives back the grid, with one pen per
// colour byte. The renderer's idea of the cursor and the pen matches the model.
// The terminal reads UTF-8 or Latin-1; one that draws ambiguous-width glyphs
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

#include "fuzz_input.h"
#include "console/glyphs.h"
#include "console/renderer.h"
#include "console/text_screen.h"

namespace {

constexpr char32_t kGarbage = 0xFFFD;  // what another program left on the terminal
constexpr char32_t kWideTail = 0x10FFFF;  // the second cell of a two-cell character
constexpr std::uint8_t kSoftHyphen = 240;

[[noreturn]] void Fail() { std::abort(); }

// How the terminal reads bytes: as UTF-8, or one byte a character (Latin-1).
enum class Charset { Utf8, Latin1 };

// Whether a character is one of the glyphs with an ambiguous East Asian width.
bool IsAmbiguousGlyph(char32_t code) {
  static const std::vector<char32_t> kAmbiguous = [] {
    std::vector<char32_t> codes;
    for (int byte = 0; byte < 256; ++byte)
      if (GlyphIsAmbiguousWidth(static_cast<std::uint8_t>(byte))) codes.push_back(GlyphCodePoint(static_cast<std::uint8_t>(byte)));
    std::sort(codes.begin(), codes.end());
    return codes;
  }();
  return std::binary_search(kAmbiguous.begin(), kAmbiguous.end(), code);
}

struct Pen {
  int Foreground = -1;  // -1: the terminal's default
  int Background = -1;
  bool Bold = false;
  bool Blink = false;
  bool Reverse = false;
  friend bool operator==(const Pen&, const Pen&) = default;
};

struct ModelCell {
  char32_t Glyph = kGarbage;
  Pen Ink;
};

// A terminal with autowrap off that knows CR, LF, cursor moves, erases,
// colours and two private modes.
struct TerminalModel {
  int Rows = 25;
  int Columns = 80;
  std::vector<ModelCell> Cells;
  int Row = 1;
  int Column = 1;
  bool PendingWrap = false;
  Pen Ink;
  bool Autowrap = false;  // the program turns it off before drawing
  bool SoftHyphenIsZeroWidth = false;
  bool AmbiguousWide = false;  // ambiguous characters take two cells

  ModelCell& At(int row, int column) { return Cells[(row - 1) * Columns + (column - 1)]; }

  void Resize(int rows, int columns, FuzzInput& in) {
    Rows = rows;
    Columns = columns;
    Cells.assign(static_cast<std::size_t>(rows * columns), ModelCell{});
    Scramble(in);
  }

  // Someone else drew: the content is garbage, the cursor and pen anywhere.
  void Scramble(FuzzInput& in) {
    Pen ink{30 + in.Small(8), 40 + in.Small(8), false, false, false};
    for (ModelCell& cell : Cells) cell = ModelCell{kGarbage, ink};
    Wander(in);
    Ink = Pen{in.Small(2) ? -1 : 30 + in.Small(8), in.Small(2) ? -1 : 40 + in.Small(8), false, false,
              in.Small(4) == 0};
  }

  void Wander(FuzzInput& in) {
    Row = 1 + in.Small(Rows);
    Column = 1 + in.Small(Columns);
    PendingWrap = false;
  }

  void ScrollUp() {
    Cells.erase(Cells.begin(), Cells.begin() + Columns);
    Cells.resize(Cells.size() + Columns, ModelCell{U' ', Ink});
  }

  void LineFeed() {
    if (Row == Rows)
      ScrollUp();
    else
      ++Row;
    PendingWrap = false;
  }

  // Erases [from, to) of the cells in reading order, with the pen's colours.
  void Erase(int from, int to) {
    for (int at = from; at < to; ++at) Cells[at] = ModelCell{U' ', Ink};
  }

  int Here() const { return (Row - 1) * Columns + (Column - 1); }

  void MoveTo(int row, int column) {
    Row = std::clamp(row, 1, Rows);
    Column = std::clamp(column, 1, Columns);
    PendingWrap = false;
  }

  void Print(char32_t glyph) {
    if (glyph == 0xAD && SoftHyphenIsZeroWidth) return;
    if (PendingWrap && Autowrap) {
      Column = 1;
      LineFeed();
    }
    PendingWrap = false;
    const int cells = AmbiguousWide && IsAmbiguousGlyph(glyph) ? 2 : 1;
    if (Column + cells - 1 > Columns) Fail();  // past the right margin
    At(Row, Column) = ModelCell{glyph, Ink};
    if (cells == 2) At(Row, Column + 1) = ModelCell{kWideTail, Ink};
    Column += cells;
    if (Column > Columns) {
      Column = Columns;
      PendingWrap = true;
    }
  }
};

std::vector<int> Parameters(std::string_view text) {
  std::vector<int> values;
  int value = 0;
  bool any = false;
  for (char c : text) {
    if (c == ';') {
      values.push_back(value);
      value = 0;
      any = false;
    } else {
      value = value * 10 + (c - '0');
      if (value > 100000) Fail();
      any = true;
    }
  }
  if (any || !values.empty()) values.push_back(value);
  return values;
}

void ApplySgr(const std::vector<int>& values, Pen& ink) {
  if (values.empty()) ink = Pen{};
  for (int v : values) {
    if (v == 0) ink = Pen{};
    else if (v == 1) ink.Bold = true;
    else if (v == 5) ink.Blink = true;
    else if (v == 7) ink.Reverse = true;
    else if (v == 22) ink.Bold = false;
    else if (v == 25) ink.Blink = false;
    else if (v == 27) ink.Reverse = false;
    else if ((v >= 30 && v <= 37) || (v >= 90 && v <= 97)) ink.Foreground = v;
    else if (v == 39) ink.Foreground = -1;
    else if ((v >= 40 && v <= 47) || (v >= 100 && v <= 107)) ink.Background = v;
    else if (v == 49) ink.Background = -1;
    else Fail();
  }
}

// One CSI sequence starting at bytes[i] (just after ESC): only cursor moves,
// erases, colours and the two private modes are accepted.
std::size_t ApplySequence(std::string_view bytes, std::size_t i, TerminalModel& term) {
  if (i >= bytes.size() || bytes[i] != '[') Fail();
  ++i;
  bool priv = i < bytes.size() && bytes[i] == '?';
  if (priv) ++i;
  std::size_t start = i;
  while (i < bytes.size() && ((bytes[i] >= '0' && bytes[i] <= '9') || bytes[i] == ';')) ++i;
  if (i >= bytes.size()) Fail();
  std::vector<int> values = Parameters(bytes.substr(start, i - start));
  char final = bytes[i];
  if (priv) {
    if ((final != 'h' && final != 'l') || values.size() != 1) Fail();
    if (values[0] == 7)
      term.Autowrap = final == 'h';
    else if (values[0] != 25)
      Fail();
  } else if (final == 'm') {
    ApplySgr(values, term.Ink);
  } else {
    if (values.size() > 2) Fail();
    const int first = values.empty() ? 0 : values[0];
    const int count = std::max(first, 1);
    if (final != 'H' && values.size() > 1) Fail();
    switch (final) {
      case 'H': term.MoveTo(count, values.size() > 1 ? std::max(values[1], 1) : 1); break;
      case 'A': term.MoveTo(term.Row - count, term.Column); break;
      case 'B': term.MoveTo(term.Row + count, term.Column); break;
      case 'C': term.MoveTo(term.Row, term.Column + count); break;
      case 'D': term.MoveTo(term.Row, term.Column - count); break;
      case 'G': term.MoveTo(term.Row, count); break;
      case 'J':
        if (first == 0)
          term.Erase(term.Here(), term.Rows * term.Columns);
        else if (first == 2)
          term.Erase(0, term.Rows * term.Columns);
        else
          Fail();
        term.PendingWrap = false;
        break;
      case 'K':
        if (first != 0) Fail();
        term.Erase(term.Here(), term.Row * term.Columns);
        term.PendingWrap = false;
        break;
      default: Fail();
    }
  }
  return i + 1;
}

// Strict UTF-8: shortest forms only, no surrogates.
char32_t DecodeUtf8(std::string_view bytes, std::size_t& i) {
  auto byte = [&](std::size_t at) { return at < bytes.size() ? static_cast<std::uint8_t>(bytes[at]) : 0; };
  std::uint8_t lead = byte(i);
  int length = lead < 0x80 ? 1 : lead >= 0xC2 && lead < 0xE0 ? 2 : lead >= 0xE0 && lead < 0xF0 ? 3
                                : lead >= 0xF0 && lead < 0xF5 ? 4 : 0;
  if (length == 0) Fail();
  char32_t code = length == 1 ? lead : lead & (0x7F >> length);
  for (int k = 1; k < length; ++k) {
    std::uint8_t next = byte(i + k);
    if ((next & 0xC0) != 0x80) Fail();
    code = code << 6 | (next & 0x3F);
  }
  static constexpr char32_t kSmallest[5] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < kSmallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) Fail();
  i += length;
  return code;
}

void Replay(std::string_view bytes, Charset charset, TerminalModel& term) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    auto byte = static_cast<std::uint8_t>(bytes[i]);
    if (byte == 0x1B) {
      i = ApplySequence(bytes, i + 1, term);
      continue;
    }
    // Output processing is off, so a line feed only goes down.
    if (byte == '\n' || byte == '\r') {
      if (byte == '\n')
        term.LineFeed();
      else
        term.MoveTo(term.Row, 1);
      ++i;
      continue;
    }
    char32_t code;
    if (charset == Charset::Utf8) {
      code = DecodeUtf8(bytes, i);
    } else {
      code = byte;
      ++i;
    }
    if (code < 0x20 || code == 0x7F || (code >= 0x80 && code <= 0x9F)) Fail();
    term.Print(code);
  }
}

// How the terminal is set up, and the table the renderer draws with for it.
struct Drawing {
  GlyphTable Glyphs;
  Charset Set = Charset::Utf8;
  bool AmbiguousWide = false;
};

// One choice in four is ASCII; UTF-8 is the most common of the others.
const Drawing& ChooseDrawing(std::uint8_t choice) {
  static const Drawing kAscii{AsciiGlyphTable(), Charset::Utf8, false};
  static const Drawing kOthers[] = {
      {Utf8GlyphTable(), Charset::Utf8, false},
      {Utf8GlyphTable(), Charset::Utf8, false},
      {BuildGlyphTable("UTF-8", AmbiguousWidth::TwoCells), Charset::Utf8, true},
      {BuildGlyphTable("ISO-8859-1"), Charset::Latin1, false},
      {BuildGlyphTable("ISO-8859-1", AmbiguousWidth::TwoCells), Charset::Latin1, true},
  };
  if (choice % 4 == 0) return kAscii;
  return kOthers[choice / 4 % std::size(kOthers)];
}

// The one character the table draws a byte as.
char32_t ExpectedGlyph(const Drawing& drawing, std::uint8_t byte) {
  std::string_view bytes = GlyphBytes(drawing.Glyphs, byte);
  if (drawing.Set == Charset::Latin1) {
    if (bytes.size() != 1) Fail();
    return static_cast<std::uint8_t>(bytes[0]);
  }
  std::size_t at = 0;
  char32_t code = DecodeUtf8(bytes, at);
  if (at != bytes.size()) Fail();
  return code;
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
      if ((other & 0x7F) != (colour & 0x7F) && OfColour[other] == ink) Fail();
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
      if (shown.Glyph != ExpectedGlyph(drawing, wanted.Char)) Fail();
      pens.Record(wanted.Colour, shown.Ink);
    }
  }
  if (state.CursorRow != 0 || state.CursorColumn != 0) {
    if (state.CursorRow != term.Row || state.CursorColumn != term.Column || term.PendingWrap) Fail();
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
        grid.Cells[(start + k) % grid.Cells.size()] = Cell{in.Next(), colour};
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
        std::size_t at = (in.Next() << 8 | in.Next()) % grid.Cells.size();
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
  TerminalModel term;
  term.AmbiguousWide = drawing.AmbiguousWide;
  term.SoftHyphenIsZeroWidth = in.Next() % 4 == 0;
  state.TerminalRows = TerminalLength(in, TextScreen::Height);
  state.TerminalColumns = TerminalLength(in, TextScreen::Width);
  term.Resize(state.TerminalRows, state.TerminalColumns, in);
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
        Replay(out, drawing.Set, term);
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
        Replay(out, drawing.Set, term);
        if (state.CursorRow != term.Row || state.CursorColumn != term.Column) Fail();
        break;
      }
      case 4:  // someone moved the cursor behind the renderer's back
        state.CursorRow = state.CursorColumn = 0;
        term.Wander(in);
        break;
      case 5:  // the pen changed behind the renderer's back
        state.Colour = -1;
        term.Ink = Pen{30 + in.Small(8), 40 + in.Small(8), in.Small(2) == 1, false, in.Small(2) == 1};
        break;
      case 6:  // a resize
        state.TerminalRows = TerminalLength(in, TextScreen::Height);
        state.TerminalColumns = TerminalLength(in, TextScreen::Width);
        state.NeedsFullRedraw = true;
        term.Resize(state.TerminalRows, state.TerminalColumns, in);
        break;
      case 7:  // back from a suspension: the screen holds anything
        state.NeedsFullRedraw = true;
        term.Scramble(in);
        break;
    }
  }
  return 0;
}
