/*
 * Prints text into a grid of character cells with a scrolling print area, Top to Bottom, and a
 * last row that line ends do not scroll unless the area includes it. PrintText and PrintInteger
 * hand one item each to PrintItem, which splits it into glyph runs for WriteGlyphs and control
 * bytes for WriteControl. Both change the same cursor, and LineEnd alone decides between moving
 * down and scrolling. Failed argument checks throw ServiceError before anything changes.
 */
#include "console/screen/text_screen.h"

#include "console/base/failure_numbers.h"
#include "console/base/service_error.h"

#include <algorithm>

namespace {

constexpr std::uint8_t kBell = 7;
constexpr std::uint8_t kTab = 9;
constexpr std::uint8_t kLineFeed = 10;
constexpr std::uint8_t kHome = 11;
constexpr std::uint8_t kClearArea = 12;
constexpr std::uint8_t kCarriageReturn = 13;
constexpr std::uint8_t kStepRight = 28;
constexpr std::uint8_t kStepLeft = 29;
constexpr std::uint8_t kStepUp = 30;
constexpr std::uint8_t kStepDown = 31;

// The column after a glyph fills the last cell of a row. The wrap waits for the next output, so a
// full bottom row does not scroll yet, and a line end that follows moves on once, not twice.
constexpr int kPendingWrap = TextScreen::Width + 1;

// Only these bytes act; every other byte, 0-6, 8 and 14-27 included, is a glyph.
bool IsControl(std::uint8_t byte) {
  switch (byte) {
    case kBell:
    case kTab:
    case kLineFeed:
    case kHome:
    case kClearArea:
    case kCarriageReturn:
    case kStepRight:
    case kStepLeft:
    case kStepUp:
    case kStepDown: return true;
    default: return false;
  }
}

void BlankRow(TextScreen& screen, int row) {
  // Blanks take FillColour, whereas printed glyphs and tab spaces take TextColour.
  const Cell blank{' ', screen.FillColour};
  std::fill_n(&screen.At(row, 1), TextScreen::Width, blank);
}

void ClearPrintArea(TextScreen& screen) {
  for (int row = screen.Top; row <= screen.Bottom; ++row) BlankRow(screen, row);
}

// Rows below Top move up one; with Top == Bottom the loop is empty and the
// one row is simply blanked.
void ScrollPrintArea(TextScreen& screen) {
  // Goes from the top down so that each row is copied up before the next copy overwrites it.
  for (int row = screen.Top; row < screen.Bottom; ++row)
    std::copy_n(&screen.At(row + 1, 1), TextScreen::Width, &screen.At(row, 1));
  BlankRow(screen, screen.Bottom);
}

void LineEnd(TextScreen& screen) {
  screen.Column = 1;
  // A line end on the last row goes back into the print area, which then scrolls because the
  // cursor counts as being on Bottom.
  if (screen.Row == TextScreen::Height) screen.Row = screen.Bottom;
  if (screen.Row == screen.Bottom)
    ScrollPrintArea(screen);
  else
    ++screen.Row;
}

// Stores glyphs from the cursor on, wrapping at the pending-wrap position;
// whole row-sized runs are copied at once.
void WriteGlyphs(TextScreen& screen, std::string_view glyphs) {
  while (!glyphs.empty()) {
    // After this the column is at most Width, so there is room for at least one glyph and the loop
    // always advances.
    if (screen.Column == kPendingWrap) LineEnd(screen);
    const std::size_t room = static_cast<std::size_t>(kPendingWrap - screen.Column);
    const std::size_t count = std::min(room, glyphs.size());
    Cell* cell = &screen.At(screen.Row, screen.Column);
    for (std::size_t i = 0; i < count; ++i) cell[i] = Cell{static_cast<std::uint8_t>(glyphs[i]), screen.TextColour};
    screen.Column += static_cast<int>(count);
    glyphs.remove_prefix(count);
  }
}

// Spaces up to the next column numbered 8k + 1 (at least one space).
void Tab(TextScreen& screen) {
  // From column 1 this writes eight spaces and stops at 9; from column 8 it writes one and also
  // stops at 9. The spaces overwrite the cells they pass.
  do {
    WriteGlyphs(screen, " ");
  } while ((screen.Column - 1) % 8 != 0);
}

void StepUp(TextScreen& screen) {
  // From the last row below the print area, the area's last row is one step up.
  screen.Row = std::max(screen.Top, std::min(screen.Row - 1, screen.Bottom));
}

void StepDown(TextScreen& screen) {
  // Stops at Bottom without scrolling, unlike LineEnd, and does nothing on the last row below the
  // area.
  if (screen.Row < screen.Bottom) ++screen.Row;
}

void WriteControl(TextScreen& screen, std::uint8_t byte) {
  switch (byte) {
    case kCarriageReturn:
    case kLineFeed: LineEnd(screen); break;
    case kBell: break;
    case kTab: Tab(screen); break;
    case kHome:
      screen.Row = screen.Top;
      screen.Column = 1;
      break;
    case kClearArea:
      ClearPrintArea(screen);
      screen.Row = screen.Top;
      screen.Column = 1;
      break;
    case kStepRight:
      if (screen.Column < TextScreen::Width) ++screen.Column;
      break;
    // From the pending-wrap column this lands on the last column, and from column 1 it stays put.
    case kStepLeft: screen.Column = std::clamp(screen.Column - 1, 1, TextScreen::Width); break;
    case kStepUp: StepUp(screen); break;
    case kStepDown: StepDown(screen); break;
  }
}

// One item: the fit rule, then its bytes, runs of glyphs at a time.
void PrintItem(TextScreen& screen, std::string_view item) {
  const std::size_t freeCells = static_cast<std::size_t>(kPendingWrap - screen.Column);
  // An item that does not fit starts on a new row: with 5 cells free, 6 bytes move down. Control
  // bytes count towards the size too. At column 1 there is nothing to gain, so a longer item just
  // wraps.
  if (item.size() > freeCells && screen.Column > 1) LineEnd(screen);
  while (!item.empty()) {
    const auto control =
        std::find_if(item.begin(), item.end(), [](char byte) { return IsControl(static_cast<std::uint8_t>(byte)); });
    const std::size_t glyphCount = static_cast<std::size_t>(control - item.begin());
    WriteGlyphs(screen, item.substr(0, glyphCount));
    item.remove_prefix(glyphCount);
    if (item.empty()) break;
    WriteControl(screen, static_cast<std::uint8_t>(item.front()));
    item.remove_prefix(1);
  }
}

}  // namespace

void TextScreen::ClearScreen() {
  ClearPrintArea(*this);
  // The last row may lie outside the print area, so it is blanked separately; other rows outside
  // the area keep their cells.
  BlankRow(*this, Height);
  Row = Top;
  Column = 1;
}

void TextScreen::SetPrintArea(int top, int bottom) {
  if (top < 1 || top > bottom || bottom > Height) throw ServiceError(Failure::kIllegalFunctionCall);
  Top = top;
  Bottom = bottom;
  Row = top;
  Column = 1;
}

void TextScreen::Locate(std::optional<int> row, std::optional<int> column) {
  // Both arguments are checked before either is stored, so a bad column does not leave the row
  // moved. An absent argument keeps its current value.
  if (row && !((*row >= Top && *row <= Bottom) || *row == Height)) throw ServiceError(Failure::kIllegalFunctionCall);
  if (column && (*column < 1 || *column > Width)) throw ServiceError(Failure::kIllegalFunctionCall);
  if (row) Row = *row;
  if (column) Column = *column;
}

void TextScreen::PrintText(std::string_view text, bool endLine) {
  PrintItem(*this, text);
  if (endLine) LineEnd(*this);
}

void TextScreen::PrintInteger(std::int64_t value) { PrintItem(*this, FormatInteger(value)); }

int TextScreen::CursorRow() const {
  if (Column <= Width) return Row;
  // With a wrap pending, reports the row where LineEnd would put the next glyph: Bottom after a
  // scroll, otherwise one row down.
  if (Row == Bottom || Row == Height) return Bottom;
  return Row + 1;
}

std::string RepeatChar(int count, std::uint8_t code) {
  if (count < 0) throw ServiceError(Failure::kIllegalFunctionCall);
  return std::string(static_cast<std::size_t>(count), static_cast<char>(code));
}

std::string FormatInteger(std::int64_t value) {
  // The magnitude in unsigned arithmetic, so the most negative value has one too.
  std::uint64_t magnitude = value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  // The largest magnitude, 2^63, has 19 digits, so the buffer suffices.
  char digits[20];
  int length = 0;
  // Digits come out lowest first and are read back in reverse: -42 is stored as 2, 4 and becomes
  // "-42 ". Running at least once gives zero its digit, " 0 ".
  do {
    digits[length++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  std::string text(1, value < 0 ? '-' : ' ');
  while (length > 0) text += digits[--length];
  text += ' ';
  return text;
}
