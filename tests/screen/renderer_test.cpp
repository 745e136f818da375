/*
 * Checks the bytes that bring a terminal from the last frame it was sent to the current 25 by 80
 * grid. Some tests compare the output byte for byte, which pins the choice of the shortest moves,
 * gaps and erases. Others feed it to a model terminal and compare the model's cells with the grid.
 * The renderer state carries what is known of the terminal from frame to frame, so one state
 * serves one terminal, and a model has to be fed every frame in order.
 */
#include "console/screen/renderer.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "console/screen/character_set.h"
#include "console/screen/glyphs.h"
#include "tests/support/east_asian_width.h"
#include "tests/support/escape_codes.h"
#include "tests/support/terminal_model.h"

namespace {

using terminal_model::Charset;
using terminal_model::ExpectedGlyph;
using terminal_model::ModelCell;
using terminal_model::Pen;
using terminal_model::TerminalModel;

using escape_codes::kEraseBelow;
using escape_codes::kEraseRowEnd;
using escape_codes::kHome;
constexpr std::string_view kReset = escape_codes::kResetColours;
constexpr std::string_view kErase = escape_codes::kEraseScreen;
constexpr std::string_view kBack = escape_codes::kCursorBack;
constexpr std::string_view kCr = "\r";
constexpr std::string_view kLf = "\n";

std::string Cup(int row, int column) { return escape_codes::CursorTo(row, column); }

std::string ColumnMove(int column) { return std::string(escape_codes::kCsi) + std::to_string(column) + "G"; }

// Always writes the count. The renderer drops a count of one, so the test that expects that
// shorter form spells it out instead of calling this.
std::string Forward(int count) { return std::string(escape_codes::kCsi) + std::to_string(count) + "C"; }

// Each part is turned into a std::string first, because a string and a string_view cannot be
// joined with +. The fold starts from an empty string, so character literals, views and strings
// mix freely in one call.
template <typename... Parts>
std::string Concat(const Parts&... parts) {
  return (std::string() + ... + std::string(parts));
}

// The reset comes first because many terminals fill erased cells with the current background.
// Afterwards the cursor is in the top-left corner, the colours are the defaults and the screen is
// blank, so the expected frames below go on from there without a move.
std::string FirstFrameStart() { return std::string(kReset) + std::string(kHome) + std::string(kErase); }

// The grid's part that fits on the model must be exactly what the model shows.
// Colours: colour 7 is the default (SGR 0), and every colour byte is drawn
// with one SGR of its own.
void ExpectModelShowsGrid(const TerminalModel& model, const TextScreen& screen,
                          const GlyphTable& glyphs = Utf8GlyphTable()) {
  // Only the part common to grid and terminal is compared cell by cell; the two loops at the end
  // require blanks in whatever the terminal has beyond it. A failed ASSERT leaves this helper
  // only, so the calling test goes on.
  int rows = std::min(model.Rows, TextScreen::Height);
  int columns = std::min(model.Columns, TextScreen::Width);
  // Learned as the cells are read: the first cell of a colour byte sets the pen, and each later
  // cell of that byte has to match it. This proves consistency, not the right colour; the SGR
  // values themselves are pinned in a test of their own.
  std::optional<Pen> penOfColour[256];
  for (int row = 1; row <= rows; ++row)
    for (int column = 1; column <= columns; ++column) {
      const Cell& cell = screen.At(row, column);
      const ModelCell& shown = model.At(row, column);
      ASSERT_EQ(shown.Glyph, ExpectedGlyph(glyphs, cell.Char, model.CharacterSet)) << "at " << row << "," << column;
      ASSERT_EQ(cell.Colour == 7, shown.Ink == Pen{}) << "at " << row << "," << column;
      std::optional<Pen>& expected = penOfColour[cell.Colour];
      if (!expected) expected = shown.Ink;
      ASSERT_TRUE(shown.Ink == *expected) << "colour " << int(cell.Colour);
    }
  for (int row = rows + 1; row <= model.Rows; ++row)
    for (int column = 1; column <= model.Columns; ++column) ASSERT_EQ(model.At(row, column).Glyph, U' ');
  for (int row = 1; row <= rows; ++row)
    for (int column = columns + 1; column <= model.Columns; ++column) ASSERT_EQ(model.At(row, column).Glyph, U' ');
}

// Rows and columns count from 1. The text does not wrap, so it has to end by column 80, and each
// cell it covers takes the given colour, replacing the one it had.
void Put(TextScreen& screen, int row, int column, std::string_view text, std::uint8_t colour = 7) {
  for (char c : text) screen.At(row, column++) = Cell{static_cast<std::uint8_t>(c), colour};
}

// --- Frames: the first, later ones, redraws, terminal sizes ------------------

TEST(RendererFrames, FirstFrameErasesThenDrawsOnlyNonBlankCells) {
  TextScreen screen;
  Put(screen, 1, 1, "AB");
  Put(screen, 3, 5, "C");
  // After "AB" the cursor is in row 1, column 3. Line feeds keep the column, so two of them and
  // two blanks reach row 3, column 5 in four bytes, where the absolute move ESC[3;5H takes six.
  RendererState state;
  // Two line feeds and two blanks resent are shorter than a move.
  EXPECT_EQ(RenderFrame(screen, state), Concat(FirstFrameStart(), "AB", kLf, kLf, "  C"));
  TextScreen below;
  Put(below, 3, 1, "C");
  RendererState belowState;
  EXPECT_EQ(RenderFrame(below, belowState), Concat(FirstFrameStart(), kLf, kLf, "C"))
      << "from the top-left corner, line feeds alone reach the first column";
}

TEST(RendererFrames, LaterFramesSendOnlyWhatChanged) {
  struct Case {
    const char* name;
    void (*change)(TextScreen&);
    std::string expected;
  };
  // Each case starts after a frame that drew "Titre" in row 2, so the cursor is known to be in row
  // 2, column 6, and the expected bytes follow from there. Row 3, column 1 is a line feed and a CR
  // away, two bytes. For the blanked row end, CR, "T" and the three-byte ESC[K take five bytes,
  // while a move to column 2 with ESC[2G and the erase would take seven.
  const Case cases[] = {
      {"nothing changed sends nothing", [](TextScreen&) {}, ""},
      {"one cell: one move and one glyph", [](TextScreen& s) { Put(s, 5, 10, "x"); }, Cup(5, 10) + "x"},
      {"adjacent cells: one move", [](TextScreen& s) { Put(s, 5, 10, "xy"); }, Cup(5, 10) + "xy"},
      {"two apart: the blank between resent",
       [](TextScreen& s) {
         Put(s, 5, 10, "x");
         Put(s, 5, 12, "y");
       },
       Cup(5, 10) + "x y"},
      {"three unchanged between: resent",
       [](TextScreen& s) {
         // Three blanks cost three bytes, one less than ESC[3C.
         Put(s, 5, 10, "x");
         Put(s, 5, 14, "y");
       },
       Cup(5, 10) + "x   y"},
      {"four unchanged between: a move forward",
       [](TextScreen& s) {
         // Four blanks cost as much as ESC[4C, four bytes, and on a tie the move is chosen.
         Put(s, 5, 10, "x");
         Put(s, 5, 15, "y");
       },
       Cup(5, 10) + "x" + Forward(4) + "y"},
      {"row end to next row start: a move after the last column",
       [](TextScreen& s) {
         // After a glyph in column 80 terminals differ on where the cursor is, so nothing relative
         // is sent from there.
         Put(s, 7, 80, "x");
         Put(s, 8, 1, "y");
       },
       Cup(7, 80) + "x" + Cup(8, 1) + "y"},
      {"last column to next row start: line feed and CR",
       [](TextScreen& s) {
         // One column earlier the cursor rests in column 80 and is still known, so two bytes
         // replace the absolute move.
         Put(s, 7, 79, "x");
         Put(s, 8, 1, "y");
       },
       Concat(Cup(7, 79), "x", kLf, kCr, "y")},
      {"next row: line feeds and CR", [](TextScreen& s) { Put(s, 3, 1, "y"); }, Concat(kLf, kCr, "y")},
      {"byte 0 over a blank is no change", [](TextScreen& s) { Put(s, 4, 4, std::string(1, '\0')); }, ""},
      {"cell blanked: back to the row's start with CR", [](TextScreen& s) { Put(s, 2, 1, " "); }, Concat(kCr, " ")},
      {"row end blanked: erased", [](TextScreen& s) { Put(s, 2, 2, "    "); }, Concat(kCr, "T", kEraseRowEnd)},
      {"row end of three blanked: spaces as short as the erase", [](TextScreen& s) { Put(s, 2, 3, "   "); },
       Concat(kCr, "Ti   ")},
      {"row blanked: erased", [](TextScreen& s) { Put(s, 2, 1, "     "); }, Concat(kCr, kEraseRowEnd)},
      {"last character blanked: back one, one space", [](TextScreen& s) { Put(s, 2, 5, " "); }, Concat(kBack, " ")},
      {"coloured cell, then default colours again", [](TextScreen& s) { Put(s, 6, 1, "z", 0x1F); },
       Concat(kLf, kLf, kLf, kLf, kCr, "\x1b[0;97;44mz", kReset)},
      {"the last two rows: a line feed and CR between them",
       [](TextScreen& s) {
         Put(s, 24, 1, "x");
         Put(s, 25, 1, "y");
       },
       Concat(Cup(24, 1), "x", kLf, kCr, "y")},
      {"accented byte as UTF-8", [](TextScreen& s) { Put(s, 9, 9, "\x82"); }, Cup(9, 9) + "\u00E9"},
      {"after a soft hyphen: a move, its width is not trusted", [](TextScreen& s) { Put(s, 9, 9, "x\xF0y"); },
       Concat(Cup(9, 9), "x\u00AD", Cup(9, 11), "y")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextScreen screen;
    Put(screen, 2, 1, "Titre");
    RendererState state;
    // The output is dropped; the call matters for what it records in state, which the next frame
    // is compared with.
    RenderFrame(screen, state);
    c.change(screen);
    EXPECT_EQ(RenderFrame(screen, state), c.expected);
    EXPECT_EQ(RenderFrame(screen, state), "") << "a second frame with no change";
  }
}

TEST(RendererFrames, ForcedRedrawErasesAndDrawsEverythingAgain) {
  TextScreen screen;
  Put(screen, 1, 1, "Page");
  Put(screen, 25, 80, "!");
  RendererState state;
  RenderFrame(screen, state);
  state.NeedsFullRedraw = true;
  std::string out = RenderFrame(screen, state);
  EXPECT_EQ(out.rfind(FirstFrameStart(), 0), 0u);
  // The model is new and sees only the forced frame, so a cell that the renderer took as already
  // drawn would be missing here.
  TerminalModel model(25, 80);
  model.Feed(out);
  ASSERT_FALSE(model.Failed()) << model.Failure;
  ExpectModelShowsGrid(model, screen);
}

TEST(RendererFrames, ClipsToASmallerTerminal) {
  TextScreen screen;
  // Each row has a letter of its own, 'B' in row 1 to 'Z' in row 25, so a row drawn one line off
  // is noticed.
  for (int row = 1; row <= TextScreen::Height; ++row)
    Put(screen, row, 1, std::string(80, static_cast<char>('A' + row)));
  RendererState state;
  state.TerminalRows = 10;
  state.TerminalColumns = 40;
  TerminalModel model(10, 40);
  model.Feed(RenderFrame(screen, state));
  ASSERT_FALSE(model.Failed()) << model.Failure;
  ExpectModelShowsGrid(model, screen);
  Put(screen, 20, 70, "hidden");
  EXPECT_EQ(RenderFrame(screen, state), "") << "a change outside the terminal sends nothing";
  RendererState noRows;
  noRows.TerminalRows = 0;
  EXPECT_EQ(RenderFrame(screen, noRows), FirstFrameStart()) << "a terminal of no rows is only erased";
  RendererState noColumns;
  noColumns.TerminalColumns = 0;
  EXPECT_EQ(RenderFrame(screen, noColumns), FirstFrameStart()) << "a terminal of no columns is only erased";
}

TEST(RendererFrames, LargerTerminalKeepsTheRestBlank) {
  TextScreen screen;
  for (int row = 1; row <= TextScreen::Height; ++row) Put(screen, row, 1, std::string(80, '#'));
  RendererState state;
  state.TerminalRows = 40;
  state.TerminalColumns = 120;
  TerminalModel model(40, 120);
  model.Feed(RenderFrame(screen, state));
  ASSERT_FALSE(model.Failed()) << model.Failure;
  ExpectModelShowsGrid(model, screen);
}

TEST(RendererFrames, NothingIsWrittenPastTheLastColumn) {
  // A full grid on a terminal exactly its size: every glyph after the last
  // column is preceded by a move, so the bottom-right cell never scrolls.
  TextScreen screen;
  for (int row = 1; row <= TextScreen::Height; ++row) Put(screen, row, 1, std::string(80, 'x'));
  RendererState state;
  std::string out = RenderFrame(screen, state);
  TerminalModel model(25, 80);
  model.Feed(out);
  ASSERT_FALSE(model.Failed()) << model.Failure;
  // The first run of 80 glyphs is row 1, and the move to row 2 has to start at the very next byte,
  // before anything could wrap.
  EXPECT_EQ(out.find(Cup(2, 1)), out.find(std::string(80, 'x')) + 80);
  Put(screen, 25, 80, "y");
  Put(screen, 1, 1, "z");
  // The first frame ended in the last column, which leaves the cursor unknown, so row 1 is reached
  // with the absolute home sequence.
  EXPECT_EQ(RenderFrame(screen, state), Concat(kHome, "z", Cup(25, 80), "y"));
}

TEST(RendererFrames, AsciiFallbackSendsOnlyAscii) {
  TextScreen screen;
  Put(screen, 1, 1, "\xC4\xCD\x82\xB0\x01");
  RendererState state;
  state.Glyphs = AsciiGlyphTable();
  EXPECT_EQ(RenderFrame(screen, state), FirstFrameStart() + "-=e#?");
}

// --- Cursor moves ------------------------------------------------------------

TEST(RendererFrames, CursorMoveShowsThePendingWrapColumnAsTheLast) {
  RendererState state;
  EXPECT_EQ(MoveTerminalCursor(24, 81, state), Cup(24, 80));
  EXPECT_EQ(MoveTerminalCursor(0, 0, state), kHome) << "a position before the grid: its top-left corner";
  state.TerminalRows = 10;
  state.TerminalColumns = 40;
  // The position lies within the grid but outside this terminal, so the terminal's size is the
  // limit that applies.
  EXPECT_EQ(MoveTerminalCursor(25, 60, state), Cup(10, 40));
  state.TerminalRows = 0;
  state.TerminalColumns = 0;
  // With a size of 0 the upper limit falls below the first row and column; the lower limit of 1
  // wins.
  EXPECT_EQ(MoveTerminalCursor(5, 10, state), kHome) << "a terminal of no size: its top-left corner";
}

// --- Gaps and erases ---------------------------------------------------------

// A gap of unchanged cells is resent only when that is shorter than the
// move over it: glyphs count their UTF-8 bytes, colours their SGR.
TEST(RendererFrames, GapsAreResentWhenShorterThanAMove) {
  struct Case {
    const char* name;
    std::string_view row;  // row 5 before; then its first and last cells change
    std::uint8_t gapColour;
    bool utf8;
    std::string expectedGap;
  };
  // The move over the gap takes four bytes here, or three when it skips a single cell and needs no
  // count. Three dashes are shorter than that, but three accented letters take six bytes in UTF-8
  // and three as ASCII look-alikes. Two cells in colour 0x1F need a ten-byte SGR besides their
  // glyphs. The soft hyphen would take only two bytes, yet it is skipped, because its width on the
  // terminal is not relied on.
  const Case cases[] = {
      {"three ASCII cells: resent", "a---b", 7, true, "---"},
      {"three accented cells: a move",
       "a"
       "\x82\x82\x82"
       "b",
       7, true, ColumnMove(5)},
      {"three accented cells without UTF-8: resent",
       "a"
       "\x82\x82\x82"
       "b",
       7, false, "eee"},
      {"two coloured cells: a move", "a--b", 0x1F, true, ColumnMove(4)},
      {"a soft hyphen: a move",
       "a"
       "\xF0"
       "b",
       7, true, std::string(escape_codes::kCsi) + "C"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextScreen screen;
    Put(screen, 5, 1, c.row, c.gapColour);
    // The whole row is written in the gap's colour, then its two ends again in the default one, so
    // only the cells between them carry that colour.
    Put(screen, 5, 1, c.row.substr(0, 1));
    const int last = static_cast<int>(c.row.size());
    Put(screen, 5, last, c.row.substr(c.row.size() - 1));
    RendererState state;
    state.Glyphs = c.utf8 ? Utf8GlyphTable() : AsciiGlyphTable();
    RenderFrame(screen, state);
    Put(screen, 5, 1, "x");
    Put(screen, 5, last, "y");
    // The first frame left the cursor on row 5.
    EXPECT_EQ(RenderFrame(screen, state), Concat(kCr, "x", c.expectedGap, "y"));
  }
}

// Each colour byte is one SGR: the low nibble the foreground in CGA order
// (8-15 bright), bits 4-6 the background; every CGA colour in each place.
TEST(RendererFrames, ColourBytesAreSentAsTheirAnsiColours) {
  struct Case {
    std::uint8_t colour;
    const char* sgr;
  };
  // CGA and ANSI number the colours differently: CGA 1 is blue and 4 is red, ANSI the reverse. In
  // 0x1F the low nibble 15 is bright white, 97, and the background 1 is blue, 44. In 0x54 the
  // foreground 4 is red, 31, and the background 5 is magenta, 45. The leading 0 makes each SGR
  // independent of the one before.
  const Case cases[] = {
      {0x70, "0;30;47"}, {0x69, "0;94;43"}, {0x42, "0;32;41"}, {0x0B, "0;96;40"}, {0x54, "0;31;45"},
      {0x25, "0;35;42"}, {0x36, "0;33;46"}, {0x1F, "0;97;44"}, {0x17, "0;37;44"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.colour));
    TextScreen screen;
    Put(screen, 1, 1, "z", c.colour);
    RendererState state;
    EXPECT_EQ(RenderFrame(screen, state), Concat(FirstFrameStart(), escape_codes::kCsi, c.sgr, "mz", kReset));
  }
  // Without the first erase the terminal's colours are unknown: even colour 0
  // is sent.
  TextScreen screen;
  Put(screen, 1, 1, "z", 0x00);
  RendererState state;
  // A state that has sent nothing takes the terminal's cells as blank, so only the "z" is drawn,
  // but it does not take the cursor as known, hence the move home.
  state.NeedsFullRedraw = false;
  EXPECT_EQ(RenderFrame(screen, state), Concat(kHome, escape_codes::kCsi, "0;30;40mz", kReset));
}

TEST(RendererFrames, ErasesAreSentInTheDefaultColours) {
  TextScreen screen;
  Put(screen, 4, 1, "abcdefghij");
  RendererState state;
  RenderFrame(screen, state);
  Put(screen, 4, 1, "X", 0x1F);
  // Nine blanks follow the "X", covering the rest of the old ten letters. The reset has to come
  // before the erase: a terminal that erases with the current background would otherwise paint the
  // row end blue.
  Put(screen, 4, 2, "         ");
  std::string out = RenderFrame(screen, state);
  EXPECT_EQ(out, Concat(kCr, "\x1b[0;97;44mX", kReset, kEraseRowEnd));
}

TEST(RendererFrames, LastColumnBlankedIsErasedWithTheRowEnd) {
  TextScreen screen;
  Put(screen, 5, 1, "abc");
  Put(screen, 5, 80, "X");
  RendererState state;
  RenderFrame(screen, state);
  // "d" leaves the cursor in column 4. Columns 4 to 79 are blank already, so one erase from there
  // also clears the "X" in column 80.
  Put(screen, 5, 3, "d");
  Put(screen, 5, 80, " ");
  // The cursor is not trusted after the last column: an absolute move.
  EXPECT_EQ(RenderFrame(screen, state), Concat(Cup(5, 3), "d", kEraseRowEnd));
}

TEST(RendererFrames, EraseStartsAtTheBlankRunWhenMovesCostTheSame) {
  TextScreen screen;
  Put(screen, 5, 1, "abc   defgh");
  // Drawn last, in the last column, this leaves the cursor unknown. The letters to clear start in
  // column 7, but columns 4 to 6 are blank already and ESC[5;4H is as long as ESC[5;7H, so the
  // erase starts at column 4.
  Put(screen, 6, 80, "X");
  RendererState state;
  RenderFrame(screen, state);
  Put(screen, 5, 7, "     ");
  // The cursor is unknown: every move into the blank run costs the same.
  EXPECT_EQ(RenderFrame(screen, state), Concat(Cup(5, 4), kEraseRowEnd));
}

TEST(RendererFrames, ColouredBlanksAreNotErased) {
  TextScreen screen;
  Put(screen, 4, 1, "abcdefghij");
  RendererState state;
  RenderFrame(screen, state);
  Put(screen, 4, 1, "          ", 0x10);
  std::string out = RenderFrame(screen, state);
  EXPECT_EQ(out.find(kEraseRowEnd), std::string::npos);
  EXPECT_EQ(out.find(kEraseBelow), std::string::npos);
  TerminalModel model(25, 80);
  // The first frame's bytes were not kept, so the model is brought to the same point by hand: the
  // same text, default colours and the cursor in row 4, column 11, where the renderer takes it to
  // be.
  model.Feed(FirstFrameStart());
  model.Feed(Concat(Cup(4, 1), "abcdefghij"));
  model.Feed(out);
  ASSERT_FALSE(model.Failed()) << model.Failure;
  ExpectModelShowsGrid(model, screen);
}

TEST(RendererFrames, BlankScreenEndIsErasedAtOnce) {
  struct Case {
    const char* name;
    int rows, columns;
    int filled;  // the length of every row's text before
    int endRow;  // the row left with text, blank after it
    std::string text;
    std::string expected;
  };
  // One glyph short of the full row: the cursor then rests in column 80 and is still known, so an
  // erase from there clears the old last cell and everything below.
  const std::string upToLastColumn(79, 'x');
  const Case cases[] = {
      {"terminal of the grid's size", 25, 80, 60, 3, "end", Concat(Cup(3, 1), "end", kEraseBelow)},
      {"taller and wider terminal", 40, 120, 60, 3, "end", Concat(Cup(3, 1), "end", kEraseBelow)},
      {"smaller terminal", 12, 50, 60, 3, "end", Concat(Cup(3, 1), "end", kEraseBelow)},
      {"only the first row left", 25, 80, 60, 1, "end", Concat(kHome, "end", kEraseBelow)},
      {"rows of one character: erased from the next row", 25, 80, 1, 3, "end",
       Concat(Cup(3, 1), "end", kLf, kCr, kEraseBelow)},
      {"full rows: erased from the last column", 25, 80, 80, 3, upToLastColumn,
       Concat(Cup(3, 1), upToLastColumn, kEraseBelow)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextScreen screen;
    for (int row = 1; row <= TextScreen::Height; ++row)
      Put(screen, row, 1, std::string(static_cast<std::size_t>(c.filled), static_cast<char>('a' + row % 26)));
    RendererState state;
    state.TerminalRows = c.rows;
    state.TerminalColumns = c.columns;
    TerminalModel model(c.rows, c.columns);
    model.Feed(RenderFrame(screen, state));
    // Everything from endRow on is blanked before the text goes in, so nothing of the old row
    // stays behind the shorter text.
    for (int row = c.endRow; row <= TextScreen::Height; ++row) Put(screen, row, 1, std::string(80, ' '));
    Put(screen, c.endRow, 1, c.text);
    std::string out = RenderFrame(screen, state);
    model.Feed(out);
    ASSERT_FALSE(model.Failed()) << model.Failure;
    ExpectModelShowsGrid(model, screen);
    EXPECT_EQ(out, c.expected);
  }
}

TEST(RendererFrames, BlankScreenEndBelowAFullRowIsErasedAtOnce) {
  TextScreen screen;
  for (int row = 1; row <= TextScreen::Height; ++row)
    Put(screen, row, 1, std::string(60, static_cast<char>('a' + row % 26)));
  RendererState state;
  TerminalModel model(25, 80);
  model.Feed(RenderFrame(screen, state));
  for (int row = 4; row <= TextScreen::Height; ++row) Put(screen, row, 1, std::string(80, ' '));
  // Unlike 79 glyphs, 80 leave the cursor unknown, so the erase needs an absolute move to row 4
  // first. Row 3 is full and has no blank cell where the erase could start.
  Put(screen, 3, 1, std::string(80, 'x'));
  std::string out = RenderFrame(screen, state);
  model.Feed(out);
  ASSERT_FALSE(model.Failed()) << model.Failure;
  ExpectModelShowsGrid(model, screen);
  EXPECT_EQ(out, Concat(Cup(3, 1), std::string(80, 'x'), Cup(4, 1), kEraseBelow));
}

// --- Page turns --------------------------------------------------------------

// Pages as the viewer fills them from a file of CR LF lines of varied
// lengths, some longer than a row.
TextScreen TextPage(int page) {
  TextScreen screen;
  screen.SetPrintArea(3, 25);
  // Seeded by the page number, so a page has the same text in each run. The generator's raw values
  // are used with %, since the standard fixes them, while its distributions may differ between
  // libraries.
  std::mt19937 random(static_cast<std::mt19937::result_type>(1000 + page));
  while (screen.CursorRow() < 24) {
    std::string line(random() % 151, ' ');
    for (char& c : line) c = static_cast<char>(' ' + random() % 95);
    line += "\r ";
    // One character at a time, so that printing stops as soon as the cursor reaches row 24, which
    // is kept for the page number.
    for (char c : line) {
      screen.PrintText(std::string_view(&c, 1), false);
      if (screen.CursorRow() == 24) break;
    }
  }
  screen.PrintText("< Page ", false);
  screen.PrintInteger(page);
  screen.PrintText(">", true);
  return screen;
}

TEST(RendererFrames, PageTurnCostsLittleMoreThanThePageItself) {
  RendererState state;
  TerminalModel model(25, 80);
  model.Feed(RenderFrame(TextPage(1), state));
  for (int page = 2; page <= 6; ++page) {
    SCOPED_TRACE("page " + std::to_string(page));
    TextScreen screen = TextPage(page);
    // The cells up to each row's last character.
    std::size_t drawn = 0;
    // A row whose last character is in column 60 counts 60, with the blanks before it, and an
    // empty row counts nothing. The limit below adds 6 * 25 = 150 bytes for the whole page.
    for (int row = 1; row <= TextScreen::Height; ++row)
      for (int column = TextScreen::Width; column >= 1; --column)
        if (screen.At(row, column).Char != ' ') {
          drawn += static_cast<std::size_t>(column);
          break;
        }
    std::string out = RenderFrame(screen, state);
    model.Feed(out);
    ASSERT_FALSE(model.Failed()) << model.Failure;
    ExpectModelShowsGrid(model, screen);
    // At most a few bytes a row beyond the cells: a cursor move over every
    // gap or blanks for cleared row ends would be far more.
    EXPECT_LT(out.size(), drawn + 6 * TextScreen::Height);
  }
}

// --- Character sets and glyph widths -----------------------------------------

// The viewer's title and rule, every byte value, and a page of text with
// accents, box lines and shades.
TextScreen ViewerLikeScreen() {
  TextScreen screen;
  screen.Locate(1, 1);
  screen.PrintText("EXTRAIT.BAT - Voir ", false);
  screen.PrintText("R\x90SUM\x82.TXT", false);
  screen.PrintText(" - [ESPACE] [\xCD^\xCD][\xCDv\xCD] ou [Echap] !", true);
  screen.Locate(2, 1);
  screen.PrintText(RepeatChar(80, 196), true);
  // Written straight into the cells, 80 to a row: byte 80 starts row 4 and byte 255 ends in row 6,
  // column 16. Only Char is set; the colours stay as they were.
  for (int byte = 0; byte < 256; ++byte) screen.At(3 + byte / 80, 1 + byte % 80).Char = static_cast<std::uint8_t>(byte);
  Put(screen, 8, 1, std::string(80, '\xCD'));
  // The literal is split after \x82 because the "f" that follows would be read as one more
  // hexadecimal digit of the escape.
  Put(screen, 9, 1,
      "\xC9\xCD\xCD\xBB Pr\x82"
      "f\x82"
      "rence : 50 \xF8, \xAB l\x85 \xBB, \xB0\xB1\xB2\xDB\xFE");
  Put(screen, 24, 1, "< Page 1 >");
  return screen;
}

// On a terminal that draws ambiguous characters two cells wide, the usual
// table pushes the rule and the lines past the margin; the one-cell table
// keeps every row within the grid's columns, cell for cell.
TEST(RendererAmbiguousWidth, OneCellTableKeepsTheGridOnATerminalWithWideAmbiguousCharacters) {
  std::optional<EastAsianWidths> widths = LoadEastAsianWidths();
  if (!widths) GTEST_SKIP() << kEastAsianWidthFile << " is absent: install the unicode-data package";
  struct Case {
    const char* name;
    GlyphTable glyphs;
    Charset characterSet;
    bool fits;
  };
  const Case cases[] = {
      {"the usual table overflows", Utf8GlyphTable(), Charset::Utf8, false},
      {"the one-cell table fits", CharacterSetNamed("UTF-8").NarrowedGlyphs, Charset::Utf8, true},
      {"the one-cell Latin-1 table fits", CharacterSetNamed("ISO-8859-1").NarrowedGlyphs, Charset::Latin1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextScreen screen = ViewerLikeScreen();
    RendererState state;
    state.Glyphs = c.glyphs;
    TerminalModel model(25, 80);
    // The model keeps a pointer into widths, which therefore has to live as long as the model
    // does.
    model.Widths = &*widths;
    model.AmbiguousWide = true;
    model.CharacterSet = c.characterSet;
    model.Feed(RenderFrame(screen, state));
    if (!c.fits) {
      // The rule in row 2 has 80 ambiguous glyphs, which would need 160 columns at two cells each.
      // The model stops at that failure, so its cells are not compared with the grid.
      EXPECT_EQ(model.Failure, "glyph written past the right margin");
      continue;
    }
    ASSERT_FALSE(model.Failed()) << model.Failure;
    ExpectModelShowsGrid(model, screen, state.Glyphs);
    // A later frame that changes cells between others lands on them too.
    Put(screen, 2, 30, "\xB3\xC5\xB3");
    Put(screen, 9, 3, "\xDB");
    model.Feed(RenderFrame(screen, state));
    ASSERT_FALSE(model.Failed()) << model.Failure;
    ExpectModelShowsGrid(model, screen, state.Glyphs);
    // Rows count from 1, and 0 stands for a cursor the renderer does not claim to know; otherwise
    // its idea has to agree with the model's, or the next relative move would go astray.
    if (state.CursorRow != 0) {
      EXPECT_EQ(state.CursorRow, model.Row);
      EXPECT_EQ(state.CursorColumn, model.Column);
    }
  }
}

TEST(RendererFrames, EightBitCharacterSetSendsItsOwnBytes) {
  TextScreen screen;
  Put(screen, 1, 1, "\x82\xC4\x80");
  RendererState state;
  state.Glyphs = CharacterSetNamed("ISO-8859-1").Glyphs;
  EXPECT_EQ(RenderFrame(screen, state), FirstFrameStart() + "\xE9-\xC7");
  state.Glyphs = CharacterSetNamed("KOI8-R").Glyphs;
  // The grid has not changed, so a redraw is asked for to have the same cells sent again in the
  // new set.
  state.NeedsFullRedraw = true;
  EXPECT_EQ(RenderFrame(screen, state), FirstFrameStart() +
                                            "e\x80"
                                            "C");
}

// --- What reaches the terminal -----------------------------------------------

TEST(RendererSecurity, RandomCellsNeverReachTheTerminalAsControls) {
  // A fixed seed repeats the same run each time. The generator is shared by all sizes and
  // drawings, so each combination gets other cells, and what it gets depends on the ones run
  // before it.
  std::mt19937 random(20240611);
  struct Size {
    int Rows, Columns;
  };
  const Size sizes[] = {{25, 80}, {10, 40}, {30, 100}, {1, 1}, {25, 79}, {24, 80}};
  // The one-cell table runs on a terminal with wide ambiguous characters
  // when the Unicode data is there to say which those are.
  const std::optional<EastAsianWidths> widths = LoadEastAsianWidths();
  struct Drawing {
    const char* name;
    GlyphTable glyphs;
    Charset characterSet;
    bool ambiguousWide;
  };
  std::vector<Drawing> drawings = {{"utf8", Utf8GlyphTable(), Charset::Utf8, false},
                                   {"ascii", AsciiGlyphTable(), Charset::Ascii, false}};
  // Without the width data only this drawing is left out; the other two still run.
  if (widths)
    drawings.push_back(
        {"one-cell utf8, ambiguous wide", CharacterSetNamed("UTF-8").NarrowedGlyphs, Charset::Utf8, true});
  for (const Size& size : sizes) {
    for (const Drawing& drawing : drawings) {
      SCOPED_TRACE(std::to_string(size.Rows) + "x" + std::to_string(size.Columns) + " " + drawing.name);
      TextScreen screen;
      RendererState state;
      state.TerminalRows = size.Rows;
      state.TerminalColumns = size.Columns;
      state.Glyphs = drawing.glyphs;
      TerminalModel model(size.Rows, size.Columns);
      if (widths) model.Widths = &*widths;
      model.CharacterSet = drawing.characterSet;
      model.AmbiguousWide = drawing.ambiguousWide;
      for (int frame = 0; frame < 60; ++frame) {
        // Every seventh frame makes as many changes as the grid has cells. They fall at random,
        // with repeats, so about a third of the cells stay as they were. The other frames make 0
        // to 39 changes and may change nothing.
        int changes = frame % 7 == 0 ? 2000 : static_cast<int>(random() % 40);
        for (int i = 0; i < changes; ++i) {
          Cell& cell = screen.Cells[random() % screen.Cells.size()];
          // The conversion keeps the low eight bits, so any byte can turn up, ESC and the C1 range
          // included.
          cell.Char = static_cast<std::uint8_t>(random());
          cell.Colour = random() % 4 == 0 ? static_cast<std::uint8_t>(random()) : 7;
        }
        if (frame % 5 == 1) {  // a row end blanked, in the default colours or not
          int row = 1 + static_cast<int>(random() % TextScreen::Height);
          std::uint8_t colour = random() % 3 == 0 ? 0x10 : 7;
          // Spaces and zero bytes are mixed because both are drawn as blanks and one erase may
          // cover them. In colour 0x10 the same run shows a blue background and cannot be erased.
          for (int column = 1 + static_cast<int>(random() % TextScreen::Width); column <= TextScreen::Width; ++column)
            screen.At(row, column) = Cell{random() % 2 ? std::uint8_t{' '} : std::uint8_t{0}, colour};
        }
        if (frame % 9 == 4) {  // everything from a cell on blanked
          for (std::size_t at = random() % screen.Cells.size(); at < screen.Cells.size(); ++at)
            screen.Cells[at] = Cell{};
        }
        // Asks for a full redraw at frames 5, 18, 31, 44 and 57, in the middle of a sequence;
        // RenderFrame clears the flag itself.
        if (frame % 13 == 5) state.NeedsFullRedraw = true;
        std::string out = RenderFrame(screen, state);
        model.Feed(out);
        ASSERT_FALSE(model.Failed()) << model.Failure << " in frame " << frame;
        // Each frame has to hand the terminal back in the default colours, since the next one may
        // begin with an erase or plain text without an SGR.
        ASSERT_TRUE(model.Ink == Pen{}) << "frame ends in the default colours";
        if (state.CursorRow != 0) {
          ASSERT_EQ(state.CursorRow, model.Row) << "frame " << frame;
          ASSERT_EQ(state.CursorColumn, model.Column) << "frame " << frame;
        }
        ExpectModelShowsGrid(model, screen, state.Glyphs);
      }
      ExpectModelShowsGrid(model, screen, state.Glyphs);
    }
  }
}

TEST(RendererSecurity, EscapeSequencesInTheFileShowAsGlyphs) {
  TextScreen screen;
  // Holds clipboard, title, erase and colour sequences as xterm-like terminals know them,
  // introduced both by ESC and by the single bytes 0x90 and 0x9B. The literal is split after \x9b
  // because "31" would be read as part of the escape.
  Put(screen, 3, 1,
      "\x1b]52;c;SGVsbG8=\x07\x1b]0;title\x07\x1b[2J\x9b"
      "31m\x90q\x9c");
  RendererState state;
  std::string out = RenderFrame(screen, state);
  TerminalModel model(25, 80);
  model.Feed(out);
  ASSERT_FALSE(model.Failed()) << model.Failure;
  ExpectModelShowsGrid(model, screen);
  // The ESC in column 1 shows as a left arrow. The first sequence is 16 bytes long, so its closing
  // byte 7 lands in column 16 and shows as a bullet: each byte takes one cell and none is
  // swallowed.
  EXPECT_EQ(model.At(3, 1).Glyph, U'\u2190');
  EXPECT_EQ(model.At(3, 16).Glyph, U'\u2022');
}

}  // namespace
