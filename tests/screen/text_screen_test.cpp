/*
 * Checks how a TextScreen places text: wrapping, scrolling, clearing, cursor moves and refused
 * calls, judged by the cells and the cursor left behind. Each test builds its own screen, so the
 * tests share no mutable state. A typical test sets the print area, labels the rows, places the
 * cursor, makes one call and then compares. That order matters: SetPrintArea moves the cursor to
 * the top of the area, and LabelRows only overwrites the first few cells of a row, so it has to
 * run before any printing. The table-driven tests take their numbers from a case struct and leave
 * the steps to one shared body.
 */
#include "console/screen/text_screen.h"

#include "console/base/service_error.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <concepts>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = TextScreen::Width;
// Column 81 is a cursor state and not a cell: the row is full and the move to the next row is put
// off until more output comes.
constexpr int kPendingWrap = TextScreen::Width + 1;
constexpr std::uint8_t kSingleLine = 196;

// These ten bytes act on the screen when printed. The other bytes below 32 are drawn as glyphs, so
// a new action byte must also leave the glyph test further down.
constexpr std::string_view kBell = "\x07";
constexpr std::string_view kTab = "\x09";
constexpr std::string_view kHome = "\x0b";
constexpr std::string_view kClearArea = "\x0c";
constexpr std::string_view kCarriageReturn = "\x0d";
constexpr std::string_view kLineFeed = "\x0a";
constexpr std::string_view kStepRight = "\x1c";
constexpr std::string_view kStepLeft = "\x1d";
constexpr std::string_view kStepUp = "\x1e";
constexpr std::string_view kStepDown = "\x1f";

// Failures name the case instead of dumping its bytes.
template <typename Case>
requires requires(const Case& c) {
  { c.name } -> std::convertible_to<const char*>;
}
// The constraint keeps this template off types without a C-string name. The case structs live in
// the same namespace, which is how the test framework finds the operator when it prints a
// parameter.
std::ostream& operator<<(std::ostream& os, const Case& c) { return os << c.name; }

// The result is 80 bytes long whatever the row holds, blanks included, so a comparison against it
// needs a full-width string.
std::string RowText(const TextScreen& screen, int row) {
  std::string text;
  for (int column = 1; column <= kWidth; ++column) text += static_cast<char>(screen.At(row, column).Char);
  return text;
}

// The row's text with the trailing blanks cut off.
std::string RowTrimmed(const TextScreen& screen, int row) {
  std::string text = RowText(screen, row);
  // On an all-blank row find_last_not_of gives npos, and npos + 1 wraps round to 0, so the whole
  // text is erased and the result is empty.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// Labels differ from row to row, so a scroll by one shows up as row 3 reading "row 4".
std::string Label(int row) { return "row " + std::to_string(row); }

// Every row shows its own label, written straight into the cells so that
// the setup does not depend on the printing under test.
void LabelRows(TextScreen& screen) {
  for (int row = 1; row <= TextScreen::Height; ++row) {
    const std::string label = Label(row);
    // Only the glyphs are written; colours and the cells after the label stay as they were.
    for (std::size_t i = 0; i < label.size(); ++i)
      screen.At(row, static_cast<int>(i) + 1).Char = static_cast<std::uint8_t>(label[i]);
  }
}

// A full row of glyphs leaves the cursor at the pending-wrap position of that row.
void FillRowToPendingWrap(TextScreen& screen, int row) {
  // Starting at column 1 is what makes 80 glyphs fit exactly. From a later column the item would
  // first move down a row and fill that one instead.
  screen.Locate(row, 1);
  screen.PrintText(std::string(kWidth, 'a'), false);
}

// Compares the raw fields, so a pending wrap has to appear as column 81 of the full row and not as
// column 1 of the next.
void ExpectCursor(const TextScreen& screen, int row, int column) {
  EXPECT_EQ(screen.Row, row);
  EXPECT_EQ(screen.Column, column);
}

// --- The pending-wrap position and CursorRow --------------------------------

TEST(TextScreenPendingWrap, FullRowWaitsForMoreOutputBeforeMoving) {
  TextScreen screen;
  screen.SetPrintArea(3, 25);
  LabelRows(screen);
  screen.Locate(23, 1);
  screen.PrintText(std::string(kWidth, 'g'), false);

  ExpectCursor(screen, 23, kPendingWrap);
  // The cursor still stands in row 23, but the next glyph would land in row 24, and that is the
  // row reported.
  EXPECT_EQ(screen.CursorRow(), 24);
  EXPECT_EQ(RowTrimmed(screen, 3), Label(3)) << "nothing may scroll yet";
  EXPECT_EQ(RowTrimmed(screen, 24), Label(24));

  // Seven digits cover all six characters of the label "row 24", so nothing of it remains to
  // confuse the comparison.
  screen.PrintText("1234567", false);
  EXPECT_EQ(RowTrimmed(screen, 24), "1234567");
  ExpectCursor(screen, 24, 8);
  EXPECT_EQ(RowTrimmed(screen, 3), Label(3));
}

TEST(TextScreenFresh, TextStartsAtTheTopLeftCornerInTheDefaultColours) {
  TextScreen screen;
  EXPECT_EQ(screen.CursorRow(), 1);
  screen.PrintText("Hi", false);
  EXPECT_EQ(RowTrimmed(screen, 1), "Hi");
  EXPECT_EQ(screen.At(1, 1).Colour, 7);
  ExpectCursor(screen, 1, 3);
}

struct CursorRowCase {
  const char* name;
  int top;
  int bottom;
  int row;
  int column;
  // The row CursorRow should report, which differs from row when a wrap is pending and the cursor
  // can move down or must return to the area.
  int expected;
};

class TextScreenCursorRow : public testing::TestWithParam<CursorRowCase> {};

TEST_P(TextScreenCursorRow, ReportsTheRowTheNextOutputGoesTo) {
  const CursorRowCase& c = GetParam();
  TextScreen screen;
  screen.SetPrintArea(c.top, c.bottom);
  // The fields are set directly because Locate refuses column 81, which several cases start from.
  screen.Row = c.row;
  screen.Column = c.column;
  // A full copy lets the comparison below catch a change in the cells as well as in the cursor.
  const TextScreen before = screen;
  EXPECT_EQ(screen.CursorRow(), c.expected);
  EXPECT_TRUE(screen == before) << "CursorRow must not move or scroll";
}

// A pending wrap in row 23 of area 3..25 reports 24. On the area's bottom row the answer stays
// that row, since the next output would scroll the area instead of moving down. From row 25 below
// the area the answer is the area's bottom: 24 for 1..24 and 20 for 3..20.
INSTANTIATE_TEST_SUITE_P(Cases, TextScreenCursorRow,
                         testing::Values(CursorRowCase{"InsideRow", 3, 25, 23, 80, 23},
                                         CursorRowCase{"PendingWrapMidArea", 3, 25, 23, kPendingWrap, 24},
                                         CursorRowCase{"PendingWrapOnBottom", 3, 25, 25, kPendingWrap, 25},
                                         CursorRowCase{"PendingWrapOnBottomAboveLastRow", 1, 24, 24, kPendingWrap, 24},
                                         CursorRowCase{"PendingWrapOnLastRowBelowArea", 1, 24, 25, kPendingWrap, 24},
                                         CursorRowCase{"PendingWrapOnLastRowBelowSmallArea", 3, 20, 25, kPendingWrap,
                                                       20}),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// The three items take 7, 3 and 1 columns: the number prints as " 1 ", with a blank in the sign's
// place and one after the digit. That is why two blanks stand before the 1. The line end then
// moves from row 24 to 25 without a scroll.
TEST(TextScreenPendingWrap, PageMarkerFillsElevenColumnsAndEndsTheLine) {
  TextScreen screen;
  screen.SetPrintArea(3, 25);
  screen.Locate(24, 1);
  screen.PrintText("< Page ", false);
  screen.PrintInteger(1);
  screen.PrintText(">", true);
  EXPECT_EQ(RowTrimmed(screen, 24), "< Page  1 >");
  ExpectCursor(screen, 25, 1);
}

struct AfterFullRowCase {
  const char* name;
  std::string text;
  bool endLine;
  int row;
  int column;
  // Trimmed text of row 6 afterwards; empty means that nothing visible was printed there.
  std::string row6;
};

class TextScreenAfterFullRow : public testing::TestWithParam<AfterFullRowCase> {};

// Row 5 is full; what one more item does decides the pager's page breaks.
TEST_P(TextScreenAfterFullRow, MakesTheRightNumberOfNewRows) {
  const AfterFullRowCase& c = GetParam();
  TextScreen screen;
  FillRowToPendingWrap(screen, 5);
  screen.PrintText(c.text, c.endLine);
  ExpectCursor(screen, c.row, c.column);
  EXPECT_EQ(RowText(screen, 5), std::string(kWidth, 'a'));
  EXPECT_EQ(RowTrimmed(screen, 6), c.row6);
}

// A one-byte item does not fit at column 81, so it first moves to row 6. A carriage return or line
// feed then ends row 6 as well and lands in row 7. An empty item takes no room and stays put, so
// its line end only finishes row 5 and lands in row 6.
INSTANTIATE_TEST_SUITE_P(Cases, TextScreenAfterFullRow,
                         testing::Values(AfterFullRowCase{"CarriageReturnItem", std::string(kCarriageReturn), false, 7,
                                                          1, ""},
                                         AfterFullRowCase{"LineFeedItem", std::string(kLineFeed), false, 7, 1, ""},
                                         AfterFullRowCase{"OneGlyph", "x", false, 6, 2, "x"},
                                         AfterFullRowCase{"EmptyItemWithLineEnd", "", true, 6, 1, ""},
                                         AfterFullRowCase{"EmptyItem", "", false, 5, kPendingWrap, ""},
                                         AfterFullRowCase{"GlyphWithLineEnd", "x", true, 7, 1, "x"}),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST(TextScreenPendingWrap, CarriageReturnRightAfterFillingTheRowEndsItOnce) {
  TextScreen screen;
  screen.Locate(5, 1);
  // Here the carriage return is inside the item that filled the row, so no fit check comes before
  // it. It ends row 5 once and "b" lands in row 6, whereas the same byte sent as an item of its
  // own would reach row 7.
  screen.PrintText(std::string(kWidth, 'a') + std::string(kCarriageReturn) + "b", false);
  EXPECT_EQ(RowTrimmed(screen, 6), "b");
  ExpectCursor(screen, 6, 2);
}

TEST(TextScreenPendingWrap, RuleWithLineEndTakesOneRow) {
  TextScreen screen;
  LabelRows(screen);
  screen.Locate(2, 1);
  // The rule fills columns 1 to 80 and the line end uses up the pending wrap, so the cursor goes
  // to row 3 and not row 4. Row 3 keeping its label shows that no second row was touched.
  screen.PrintText(RepeatChar(kWidth, kSingleLine), true);
  EXPECT_EQ(RowText(screen, 2), std::string(kWidth, static_cast<char>(kSingleLine)));
  EXPECT_EQ(RowTrimmed(screen, 3), Label(3));
  ExpectCursor(screen, 3, 1);
}

// --- The fit rule -------------------------------------------------------------

struct FitCase {
  const char* name;
  int startColumn;
  int length;
  int firstRow;  // where the item's first byte lands
  int firstColumn;
  int endRow;  // the cursor afterwards
  int endColumn;
};

class TextScreenFitRule : public testing::TestWithParam<FitCase> {};

TEST_P(TextScreenFitRule, ItemStartsWhereItFits) {
  const FitCase& c = GetParam();
  TextScreen screen;
  screen.Locate(10, c.startColumn);
  std::string item(static_cast<std::size_t>(c.length), 'i');
  // The distinct first byte shows where the item began, which the run of equal letters could not.
  // front() needs a non-empty string, so length must be at least 1.
  item.front() = 'F';
  screen.PrintText(item, false);
  EXPECT_EQ(screen.At(c.firstRow, c.firstColumn).Char, 'F');
  ExpectCursor(screen, c.endRow, c.endColumn);
}

// An item fits when startColumn + length - 1 is at most 80. From column 47, 35 bytes would end at
// 81 and move down; from 46 they end at 80 and stay. An item of 100 bytes fits no row: at column 1
// it starts at once and puts 80 bytes in row 10 and 20 in row 11. At column 2 it moves down first,
// so it ends a row later.
INSTANTIATE_TEST_SUITE_P(Cases, TextScreenFitRule,
                         testing::Values(FitCase{"TooLongMovesToNextRow", 47, 35, 11, 1, 11, 36},
                                         FitCase{"ExactFitFillsToPendingWrap", 46, 35, 10, 46, 10, kPendingWrap},
                                         FitCase{"LongerThanRowAtColumnOneWraps", 1, 100, 10, 1, 11, 21},
                                         FitCase{"LongerThanRowMidRowMovesThenWraps", 2, 100, 11, 1, 12, 21}),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST(TextScreenFitRule, NumberIsOneItem) {
  TextScreen screen;
  // The item is "-12 " with its trailing blank, four columns wide. From 78 it would end at 81, so
  // it moves down whole; the three visible characters alone would have fitted.
  screen.Locate(10, 78);
  screen.PrintInteger(-12);
  EXPECT_EQ(RowTrimmed(screen, 11), "-12");
  ExpectCursor(screen, 11, 5);
}

// A fresh screen has print area 1..24, so row 24 is the bottom. The 80 glyphs fill it, then "b"
// forces the scroll that carries them to row 23. Row 25 is outside the area and keeps its label.
TEST(TextScreenFitRule, WrapOnTheBottomRowScrollsTheArea) {
  TextScreen screen;
  LabelRows(screen);
  screen.Locate(24, 1);
  screen.PrintText(std::string(kWidth, 'a') + "bc", false);
  EXPECT_EQ(RowTrimmed(screen, 1), Label(2));
  EXPECT_EQ(RowText(screen, 23), std::string(kWidth, 'a'));
  EXPECT_EQ(RowTrimmed(screen, 24), "bc");
  EXPECT_EQ(RowTrimmed(screen, 25), Label(25));
  ExpectCursor(screen, 24, 3);
}

TEST(TextScreenFitRule, LowControlBytesOtherThanTheActionsAreGlyphs) {
  std::string glyphs;
  // Leaves out 7, 9 to 13 and 28 to 31, the bytes that act, and keeps the other 22. Byte 0 is
  // among them, so printing must go by the length of the text and not stop at a zero.
  for (int byte = 0; byte < 32; ++byte)
    if (byte <= 6 || byte == 8 || (byte >= 14 && byte <= 27)) glyphs += static_cast<char>(byte);
  TextScreen screen;
  screen.TextColour = 0x1e;
  screen.Locate(4, 1);
  screen.PrintText(glyphs, false);
  for (std::size_t i = 0; i < glyphs.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(screen.At(4, static_cast<int>(i) + 1), (Cell{static_cast<std::uint8_t>(glyphs[i]), 0x1e}));
  }
  ExpectCursor(screen, 4, static_cast<int>(glyphs.size()) + 1);
}

// --- Line end and scroll ------------------------------------------------------

TEST(TextScreenScroll, LineEndOnBottomScrollsOnlyThePrintArea) {
  TextScreen screen;
  screen.SetPrintArea(3, 25);
  LabelRows(screen);
  // Marks one cell so that the scroll can be seen to carry colours along with glyphs: the mark
  // must turn up in row 3.
  screen.At(4, 1).Colour = 0x4f;
  // Set after the labels so that only the row the scroll blanks takes this colour.
  screen.FillColour = 0x17;
  screen.Locate(25, 1);
  screen.PrintText("", true);

  EXPECT_EQ(RowTrimmed(screen, 1), Label(1));
  EXPECT_EQ(RowTrimmed(screen, 2), Label(2));
  for (int row = 3; row <= 24; ++row) {
    SCOPED_TRACE(row);
    EXPECT_EQ(RowTrimmed(screen, row), Label(row + 1));
  }
  EXPECT_EQ(screen.At(3, 1).Colour, 0x4f) << "cells move with their colours";
  for (int column = 1; column <= kWidth; ++column) EXPECT_EQ(screen.At(25, column), (Cell{' ', 0x17}));
  ExpectCursor(screen, 25, 1);
}

TEST(TextScreenScroll, OneRowAreaIsBlanked) {
  TextScreen screen;
  LabelRows(screen);
  screen.SetPrintArea(10, 10);
  // SetPrintArea has already put the cursor at row 10, column 1. A one-row area has no lower row
  // to pull up, so the line end just blanks it and the cursor stays.
  screen.PrintText("", true);
  EXPECT_EQ(RowTrimmed(screen, 9), Label(9));
  EXPECT_EQ(RowTrimmed(screen, 10), "");
  EXPECT_EQ(RowTrimmed(screen, 11), Label(11));
  ExpectCursor(screen, 10, 1);
}

// Byte 10 is a line end like byte 13, scroll included, also from the last
// row below the print area.
TEST(TextScreenScroll, LineFeedOnTheAreaBottomScrollsLikeCarriageReturn) {
  for (const int row : {20, 25}) {
    SCOPED_TRACE(Label(row));
    TextScreen screen;
    screen.SetPrintArea(3, 20);
    LabelRows(screen);
    screen.Locate(row, 5);
    // Copied after the setup and before either print, so both screens start equal and any later
    // difference comes from the byte alone.
    TextScreen byCarriageReturn = screen;
    screen.PrintText(kLineFeed, false);
    byCarriageReturn.PrintText(kCarriageReturn, false);
    EXPECT_EQ(RowTrimmed(screen, 3), Label(4)) << "the area has scrolled";
    EXPECT_TRUE(screen == byCarriageReturn);
  }
}

struct BelowAreaCase {
  const char* name;
  int top;
  int bottom;
};

class TextScreenLineEndBelowArea : public testing::TestWithParam<BelowAreaCase> {};

// The last row lies below the print area: a line end there goes back to the
// area's last row and scrolls the area, leaving the last row as it was.
TEST_P(TextScreenLineEndBelowArea, ScrollsTheAreaAndKeepsTheLastRow) {
  const BelowAreaCase& c = GetParam();
  TextScreen screen;
  LabelRows(screen);
  screen.SetPrintArea(c.top, c.bottom);
  screen.Locate(25, 1);
  // The glyph goes into row 25 where the cursor stands, and only the line end after it returns to
  // the area.
  screen.PrintText("x", true);

  ExpectCursor(screen, c.bottom, 1);
  // The "x" replaces just the "r" of "row 25"; the rest of the label shows that row 25 was neither
  // blanked nor scrolled.
  EXPECT_EQ(RowTrimmed(screen, 25), "xow 25");
  EXPECT_EQ(RowTrimmed(screen, c.top), Label(c.top + 1));
  EXPECT_EQ(RowTrimmed(screen, c.bottom), "");
  // Rows between the area and the last row must stay too. With bottom 24 there are none and the
  // loop does not run.
  for (int row = c.bottom + 1; row < 25; ++row) EXPECT_EQ(RowTrimmed(screen, row), Label(row));
}

INSTANTIATE_TEST_SUITE_P(Cases, TextScreenLineEndBelowArea,
                         testing::Values(BelowAreaCase{"StartArea", 1, 24}, BelowAreaCase{"SmallArea", 3, 20}),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// --- Clears -------------------------------------------------------------------

struct ClearCase {
  const char* name;
  int top;
  int bottom;
  // Takes the screen by reference, so one table can hold both the method and the printed control
  // byte.
  std::function<void(TextScreen&)> clear;
  std::vector<int> keptRows;  // every other row must be blank
};

class TextScreenClear : public testing::TestWithParam<ClearCase> {};

TEST_P(TextScreenClear, BlanksItsRowsAndHomesTheCursor) {
  const ClearCase& c = GetParam();
  TextScreen screen;
  screen.SetPrintArea(c.top, c.bottom);
  LabelRows(screen);
  screen.FillColour = 0x17;
  // Column 40 of the bottom row is away from the area's top left corner, so the final cursor check
  // proves a real move.
  screen.Locate(c.bottom, 40);
  c.clear(screen);
  for (int row = 1; row <= TextScreen::Height; ++row) {
    SCOPED_TRACE(row);
    const bool kept = std::find(c.keptRows.begin(), c.keptRows.end(), row) != c.keptRows.end();
    if (kept) {
      EXPECT_EQ(RowTrimmed(screen, row), Label(row));
    } else {
      for (int column = 1; column <= kWidth; ++column) EXPECT_EQ(screen.At(row, column), (Cell{' ', 0x17}));
    }
  }
  ExpectCursor(screen, c.top, 1);
}

// The two clears differ below the area. With area 3..20, ClearScreen blanks rows 3 to 20 and also
// row 25, while the control byte blanks only rows 3 to 20. Both leave rows 1, 2 and 21 to 24
// alone.
void ClearWithScreenOperation(TextScreen& screen) { screen.ClearScreen(); }
void ClearWithControlByte(TextScreen& screen) { screen.PrintText(kClearArea, false); }

INSTANTIATE_TEST_SUITE_P(
    Cases, TextScreenClear,
    testing::Values(ClearCase{"ScreenWithStartArea", 1, 24, ClearWithScreenOperation, {}},
                    ClearCase{"ScreenKeepsRowsAboveArea", 3, 25, ClearWithScreenOperation, {1, 2}},
                    ClearCase{"ScreenBlanksLastRowBelowArea", 3, 20, ClearWithScreenOperation, {1, 2, 21, 22, 23, 24}},
                    ClearCase{
                        "ControlByteKeepsLastRowBelowArea", 3, 20, ClearWithControlByte, {1, 2, 21, 22, 23, 24, 25}}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST(TextScreenPrintArea, SetPrintAreaMovesTheCursorAndErasesNothing) {
  TextScreen screen;
  LabelRows(screen);
  const auto cellsBefore = screen.Cells;
  // Moves away from the corner first, so that ending at row 3, column 1 can only come from
  // SetPrintArea.
  screen.Locate(12, 30);
  screen.SetPrintArea(3, 25);
  EXPECT_EQ(screen.Top, 3);
  EXPECT_EQ(screen.Bottom, 25);
  ExpectCursor(screen, 3, 1);
  EXPECT_TRUE(screen.Cells == cellsBefore);
}

// --- Refusals -----------------------------------------------------------------

struct RefusalCase {
  const char* name;
  // Runs the one call that must raise. It may ignore the screen, as the RepeatChar case does.
  std::function<void(TextScreen&)> call;
};

class TextScreenRefusal : public testing::TestWithParam<RefusalCase> {};

TEST_P(TextScreenRefusal, RaisesError5AndChangesNothing) {
  TextScreen screen;
  screen.SetPrintArea(3, 25);
  LabelRows(screen);
  // Starts from a pending wrap so that a refused call which reset the column to an ordinary one
  // would be caught as well.
  FillRowToPendingWrap(screen, 10);
  const TextScreen before = screen;
  try {
    GetParam().call(screen);
    // Reached only when the call returns normally. The failure is recorded and the test goes on to
    // compare the screens.
    ADD_FAILURE() << "no error raised";
  } catch (const ServiceError& error) {
    EXPECT_EQ(error.Number, 5);
  }
  EXPECT_TRUE(screen == before);
}

// Cases with no row or no column isolate the bad coordinate. GoodRowBadColumn shows that both are
// checked before either is stored: otherwise Row would already be 5 when the error is raised.
// Column 81 is refused here although printing can put the cursor there.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextScreenRefusal,
    testing::Values(RefusalCase{"AreaTopZero", [](TextScreen& s) { s.SetPrintArea(0, 25); }},
                    RefusalCase{"AreaTopBelowBottom", [](TextScreen& s) { s.SetPrintArea(4, 3); }},
                    RefusalCase{"AreaBottomBelowScreen", [](TextScreen& s) { s.SetPrintArea(3, 26); }},
                    RefusalCase{"ColumnZero", [](TextScreen& s) { s.Locate(std::nullopt, 0); }},
                    RefusalCase{"ColumnNegative", [](TextScreen& s) { s.Locate(std::nullopt, -1); }},
                    RefusalCase{"ColumnPendingWrap", [](TextScreen& s) { s.Locate(std::nullopt, 81); }},
                    RefusalCase{"RowAboveArea", [](TextScreen& s) { s.Locate(1, 1); }},
                    RefusalCase{"RowAboveAreaAlone", [](TextScreen& s) { s.Locate(2, std::nullopt); }},
                    RefusalCase{"GoodRowBadColumn", [](TextScreen& s) { s.Locate(5, 0); }},
                    RefusalCase{"RowBelowScreen", [](TextScreen& s) { s.Locate(26, 1); }},
                    RefusalCase{"RowZero", [](TextScreen& s) { s.Locate(0, 5); }},
                    // -251 is row 5 when cut to 8 bits.
                    RefusalCase{"RowNegative", [](TextScreen& s) { s.Locate(-251, 5); }},
                    RefusalCase{"RepeatNegativeCount", [](TextScreen&) { RepeatChar(-1, kSingleLine); }}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

struct LocateCase {
  const char* name;
  int top;
  int bottom;
  // No value means that this coordinate keeps what it had.
  std::optional<int> row;
  std::optional<int> column;
  int expectedRow;
  int expectedColumn;
};

class TextScreenLocate : public testing::TestWithParam<LocateCase> {};

// Each case starts at the pending-wrap position of row 10.
TEST_P(TextScreenLocate, MovesOnlyTheGivenCoordinates) {
  const LocateCase& c = GetParam();
  TextScreen screen;
  screen.SetPrintArea(c.top, c.bottom);
  FillRowToPendingWrap(screen, 10);
  screen.Locate(c.row, c.column);
  ExpectCursor(screen, c.expectedRow, c.expectedColumn);
}

// From row 10, column 81, giving only column 5 stays in row 10, so the pending wrap is dropped
// without moving down. Giving only row 12 keeps column 81 and the wrap is then pending in row 12.
// Row 25 is accepted although area 1..24 ends above it.
INSTANTIATE_TEST_SUITE_P(Cases, TextScreenLocate,
                         testing::Values(LocateCase{"LastRowBelowStartArea", 1, 24, 25, 1, 25, 1},
                                         LocateCase{"ColumnAloneKeepsTheFullRow", 1, 24, std::nullopt, 5, 10, 5},
                                         LocateCase{"RowAloneKeepsPendingWrap", 1, 24, 12, std::nullopt, 12,
                                                    kPendingWrap},
                                         LocateCase{"AreaEdges", 3, 20, 20, 80, 20, 80}),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// --- Number format and RepeatChar ---------------------------------------------

struct NumberCase {
  const char* name;
  std::int64_t value;
  std::string text;
};

class TextScreenNumberFormat : public testing::TestWithParam<NumberCase> {};

TEST_P(TextScreenNumberFormat, SignOrSpaceDigitsAndOneSpace) {
  const NumberCase& c = GetParam();
  EXPECT_EQ(FormatInteger(c.value), c.text);
  TextScreen screen;
  screen.Locate(8, 1);
  screen.PrintInteger(c.value);
  // A printed trailing blank looks the same as an untouched cell, so this line cannot prove it was
  // printed. The cursor check does: " 0 " must leave column 4.
  EXPECT_EQ(RowText(screen, 8).substr(0, c.text.size()), c.text);
  ExpectCursor(screen, 8, static_cast<int>(c.text.size()) + 1);
}

// The smallest 64-bit value has no positive counterpart in its type, so a formatter that negates
// first would overflow. The values around 16 bits check that nothing is cut: 32768 must not come
// out negative.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextScreenNumberFormat,
    testing::Values(NumberCase{"Zero", 0, " 0 "}, NumberCase{"One", 1, " 1 "}, NumberCase{"MinusTwelve", -12, "-12 "},
                    NumberCase{"Smallest16Bit", -32768, "-32768 "}, NumberCase{"Beyond16Bit", 32768, " 32768 "},
                    NumberCase{"SixDigits", 100000, " 100000 "},
                    NumberCase{"Smallest64Bit", std::numeric_limits<std::int64_t>::min(), "-9223372036854775808 "}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST(TextScreenRepeatChar, GivesCountCopies) {
  // A count of zero is valid and gives an empty string; only a negative count is refused.
  EXPECT_EQ(RepeatChar(0, kSingleLine), "");
  EXPECT_EQ(RepeatChar(3, kSingleLine), "\xc4\xc4\xc4");
}

// --- Control bytes ------------------------------------------------------------

struct ControlCase {
  const char* name;
  std::string text;  // printed as one item
  int row;
  int column;
  int expectedRow;
  int expectedColumn;
  std::string row10;  // row 10 afterwards; it starts as 80 'a'
};

class TextScreenControlByte : public testing::TestWithParam<ControlCase> {};

// Print area 3..20, so the steps meet its edges and the last row below it.
// A one-byte item at the pending-wrap position meets the fit rule first, so
// the cases that act from there reach it inside the item.
TEST_P(TextScreenControlByte, ActsOnTheCursor) {
  const ControlCase& c = GetParam();
  TextScreen screen;
  screen.SetPrintArea(3, 20);
  LabelRows(screen);
  FillRowToPendingWrap(screen, 10);
  // Overrides the position left by the fill, so each case can start anywhere while row 10 stays
  // full of glyphs.
  screen.Row = c.row;
  screen.Column = c.column;
  screen.PrintText(c.text, false);
  ExpectCursor(screen, c.expectedRow, c.expectedColumn);
  EXPECT_EQ(RowTrimmed(screen, 10), c.row10);
  // Row 3 is the top of the area, so its label would be lost if any of these bytes scrolled.
  EXPECT_EQ(RowTrimmed(screen, 3), Label(3));
}

// Serves as the expected row 10 when nothing is erased, and as a prefix that brings the cursor to
// column 81 within an item.
const std::string kFull(kWidth, 'a');

// Tab stops lie eight columns apart at 1, 9, 17 and so on, and a tab blanks the cells it passes:
// from column 5 it clears 5 to 8 and stops at 9. From 73 it clears through 80 and leaves a pending
// wrap. With the wrap already pending it first moves down, then tabs. The steps erase nothing and
// stop at the edges: right stays at 80, and up from row 25 goes to the area's bottom, 20.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextScreenControlByte,
    testing::Values(ControlCase{"BellDoesNothing", std::string(kBell), 10, 5, 10, 5, kFull},
                    ControlCase{"LineFeedEndsTheRow", std::string(kLineFeed), 10, 5, 11, 1, kFull},
                    ControlCase{"TabFromColumnOne", std::string(kTab), 10, 1, 10, 9, "        " + kFull.substr(8)},
                    ControlCase{"TabMidStop", std::string(kTab), 10, 5, 10, 9, "aaaa    " + kFull.substr(8)},
                    ControlCase{"TabFromStop", std::string(kTab), 10, 9, 10, 17, "aaaaaaaa        " + kFull.substr(16)},
                    ControlCase{"TabToPendingWrap", std::string(kTab), 10, 73, 10, kPendingWrap, kFull.substr(0, 72)},
                    ControlCase{"TabAtPendingWrap", std::string(kWidth, 'b') + std::string(kTab), 9, 1, 10, 9,
                                "        " + kFull.substr(8)},
                    ControlCase{"HomeToAreaTop", std::string(kHome), 15, 40, 3, 1, kFull},
                    ControlCase{"RightStep", std::string(kStepRight), 10, 5, 10, 6, kFull},
                    ControlCase{"RightStopsAtLastColumn", std::string(kStepRight), 10, 80, 10, 80, kFull},
                    ControlCase{"LeftStep", std::string(kStepLeft), 10, 5, 10, 4, kFull},
                    ControlCase{"LeftStopsAtFirstColumn", std::string(kStepLeft), 10, 1, 10, 1, kFull},
                    ControlCase{"LeftFromPendingWrap", kFull + std::string(kStepLeft), 10, 1, 10, 80, kFull},
                    ControlCase{"RightKeepsPendingWrap", kFull + std::string(kStepRight), 10, 1, 10, kPendingWrap,
                                kFull},
                    ControlCase{"UpStep", std::string(kStepUp), 10, 5, 9, 5, kFull},
                    ControlCase{"UpStopsAtAreaTop", std::string(kStepUp), 3, 5, 3, 5, kFull},
                    ControlCase{"UpFromLastRowBelowArea", std::string(kStepUp), 25, 5, 20, 5, kFull},
                    ControlCase{"DownStep", std::string(kStepDown), 10, 5, 11, 5, kFull},
                    ControlCase{"DownStopsAtAreaBottom", std::string(kStepDown), 20, 5, 20, 5, kFull}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

}  // namespace
