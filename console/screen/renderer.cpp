#include "console/screen/renderer.h"

#include <algorithm>

#include "console/screen/glyphs.h"

namespace {

constexpr std::uint8_t kDefaultColour = 7;
constexpr Cell kBlank{' ', kDefaultColour};
// A soft hyphen is drawn one cell wide by most terminals but not by all;
// the cursor is not trusted after it.
constexpr std::uint8_t kSoftHyphen = 240;

// Erase to the end of the row, and to the end of the screen. Both leave the
// cursor where it is and fill with the current colours, so they are sent in
// the default colours only.
using TerminalCodes::kEraseBelow;
using TerminalCodes::kEraseRowEnd;

// The cell as it looks: byte 0 and the space are the same blank.
Cell Visible(Cell cell) {
  if (cell.Char == 0) cell.Char = ' ';
  return cell;
}

void AppendNumber(std::string& out, int value) { out += std::to_string(value); }

// An absolute move; the top-left corner as the bare home sequence.
void AppendCursorMove(std::string& out, int row, int column) {
  if (row == 1 && column == 1) {
    out += TerminalCodes::kHome;
    return;
  }
  out += TerminalCodes::kCsi;
  AppendNumber(out, row);
  out += ';';
  AppendNumber(out, column);
  out += 'H';
}

void AppendColumnMove(std::string& out, int column) {
  out += TerminalCodes::kCsi;
  AppendNumber(out, column);
  out += 'G';
}

// A relative move along the row: CUF forward, CUB back.
void AppendAlongRow(std::string& out, int count) {
  if (count == 0) return;
  out += TerminalCodes::kCsi;
  if (count > 1 || count < -1) AppendNumber(out, count < 0 ? -count : count);
  out += count > 0 ? 'C' : 'D';
}

// Colour byte: low nibble the foreground (CGA order, 8-15 bright), bits 4-6
// the background. Colour 7 is the terminal's own default colours.
void AppendColour(std::string& out, std::uint8_t colour) {
  if (colour == kDefaultColour) {
    out += TerminalCodes::kResetColours;
    return;
  }
  static constexpr int kAnsiOfCga[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  int foreground = colour & 0x0F;
  int background = (colour >> 4) & 0x07;
  out += TerminalCodes::kCsi;
  out += "0;";
  AppendNumber(out, foreground < 8 ? 30 + kAnsiOfCga[foreground] : 90 + kAnsiOfCga[foreground - 8]);
  out += ';';
  AppendNumber(out, 40 + kAnsiOfCga[background]);
  out += 'm';
}

int ClippedRows(const RendererState& state) { return std::clamp(state.TerminalRows, 0, TextScreen::Height); }

int ClippedColumns(const RendererState& state) { return std::clamp(state.TerminalColumns, 0, TextScreen::Width); }

// The terminal's cursor (row 0 when unknown) and colour (-1 when unknown)
// while a frame is composed.
struct Pen {
  int Row = 0;
  int Column = 0;
  int Colour = -1;
};

// What the terminal shows before the frame and what it must show after.
// The shown cells are only updated once the whole frame is composed, so
// that several ways to draw a part can be tried and the shortest kept.
struct FrameView {
  const TextScreen& Screen;
  const RendererState& State;
  int Rows;
  int Columns;

  Cell Wanted(int row, int column) const { return Visible(Screen.At(row, column)); }
  bool Changed(int row, int column) const {
    return Wanted(row, column) != State.Shown[TextScreen::CellIndex(row, column)];
  }
};

void ChangeColour(std::string& out, int& penColour, std::uint8_t colour) {
  if (penColour == colour) return;
  AppendColour(out, colour);
  penColour = colour;
}

// Writes the cells [from, to) of a row as they must look, ending in the
// given colour; false when a cell's width is not to be trusted or the text
// grows longer than `limit`.
bool AppendResent(std::string& out, const FrameView& frame, int row, int from, int to, int penColour,
                  std::uint8_t colour, std::size_t limit) {
  for (int column = from; column < to; ++column) {
    Cell cell = frame.Wanted(row, column);
    if (cell.Char == kSoftHyphen) return false;
    ChangeColour(out, penColour, cell.Colour);
    AppendGlyph(out, frame.State.Glyphs, cell.Char);
    if (out.size() >= limit) return false;
  }
  ChangeColour(out, penColour, colour);
  return out.size() < limit;
}

void KeepShorter(std::string& best, std::string&& candidate) {
  if (candidate.size() < best.size()) best = std::move(candidate);
}

// The shortest bytes that bring the cursor to a cell and the colour to the
// given one: an absolute move, line feeds, CR, a column move, a relative
// move, or resending the cells in between. Line feeds only go down to `row`, so
// none is sent from the terminal's last row (it would scroll).
void ReachCell(std::string& out, Pen& pen, const FrameView& frame, int row, int column, std::uint8_t colour) {
  // Already there, as for every cell of a run after its first: nothing
  // beats the colour change alone, so no other way is tried.
  if (pen.Row == row && pen.Column == column) {
    ChangeColour(out, pen.Colour, colour);
    return;
  }
  std::string colourChange;
  if (pen.Colour != colour) AppendColour(colourChange, colour);
  std::string best;
  AppendCursorMove(best, row, column);
  best += colourChange;
  const bool known = pen.Row >= 1 && pen.Row <= row && pen.Column >= 1 && pen.Column <= frame.State.TerminalColumns &&
                     row <= frame.State.TerminalRows;
  if (known) {
    const std::string down(static_cast<std::size_t>(row - pen.Row), '\n');  // row >= pen.Row
    std::string fromStart = down + "\r";
    AppendAlongRow(fromStart, column - 1);
    KeepShorter(best, fromStart + colourChange);
    std::string toColumn = down;
    AppendColumnMove(toColumn, column);
    KeepShorter(best, toColumn + colourChange);
    std::string along = down;
    AppendAlongRow(along, column - pen.Column);
    KeepShorter(best, along + colourChange);
    if (column > pen.Column) {
      std::string resent = down;
      if (AppendResent(resent, frame, row, pen.Column, column, pen.Colour, colour, best.size()))
        KeepShorter(best, std::move(resent));
    }
    if (column > 1 && column < pen.Column) {
      std::string resent = down + "\r";
      if (AppendResent(resent, frame, row, 1, column, pen.Colour, colour, best.size()))
        KeepShorter(best, std::move(resent));
    }
  }
  out += best;
  pen = Pen{row, column, colour};
}

void DrawCell(std::string& out, Pen& pen, const FrameView& frame, int row, int column) {
  Cell wanted = frame.Wanted(row, column);
  ReachCell(out, pen, frame, row, column, wanted.Colour);
  AppendGlyph(out, frame.State.Glyphs, wanted.Char);
  // With autowrap off the cursor stays in the terminal's last column;
  // rather than rely on that, it counts as unknown there.
  bool trusted = column < frame.State.TerminalColumns && wanted.Char != kSoftHyphen;
  pen.Row = trusted ? row : 0;
  pen.Column = trusted ? column + 1 : 0;
}

void DrawChangedCells(std::string& out, Pen& pen, const FrameView& frame, int row, int lastColumn) {
  for (int column = 1; column <= lastColumn; ++column)
    if (frame.Changed(row, column)) DrawCell(out, pen, frame, row, column);
}

// Sends an erase from the cheapest column to reach in [first, last].
void EraseFrom(std::string& out, Pen& pen, const FrameView& frame, int row, int first, int last,
               std::string_view erase) {
  std::string best;
  Pen bestPen;
  for (int column = first; column <= last; ++column) {
    std::string move;
    Pen trial = pen;
    ReachCell(move, trial, frame, row, column, kDefaultColour);
    if (column == first || move.size() < best.size()) {
      best = std::move(move);
      bestPen = trial;
    }
  }
  out += best;
  out += erase;
  pen = bestPen;
}

// The first column of the row's run of default blanks up to its drawn end
// (Columns + 1 when the row ends in something else).
int BlankTailStart(const FrameView& frame, int row) {
  int column = frame.Columns;
  while (column >= 1 && frame.Wanted(row, column) == kBlank) --column;
  return column + 1;
}

int FirstChange(const FrameView& frame, int row, int from) {
  for (int column = from; column <= frame.Columns; ++column)
    if (frame.Changed(row, column)) return column;
  return 0;
}

// One row's changes: cell by cell, or the cells before its blank tail and
// an erase over the tail, whichever is shorter. With `eraseBelow` the tail
// is erased to the end of the screen, which the caller only asks for when
// everything below is blank too.
std::string RenderRow(const FrameView& frame, Pen& pen, int row, bool eraseBelow) {
  const int tail = BlankTailStart(frame, row);
  const int firstTailChange = tail <= frame.Columns ? FirstChange(frame, row, tail) : 0;
  Pen cellPen = pen;
  std::string cells;
  if (!eraseBelow) DrawChangedCells(cells, cellPen, frame, row, frame.Columns);
  if (firstTailChange == 0) {
    pen = cellPen;
    return cells;
  }
  Pen erasePen = pen;
  std::string erased;
  DrawChangedCells(erased, erasePen, frame, row, tail - 1);
  EraseFrom(erased, erasePen, frame, row, tail, firstTailChange, eraseBelow ? kEraseBelow : kEraseRowEnd);
  if (eraseBelow || erased.size() < cells.size()) {
    pen = erasePen;
    return erased;
  }
  pen = cellPen;
  return cells;
}

// The row of the first change inside the blank end of the screen (the
// cells from the last non-blank one on), 0 when there is none.
int FirstChangedRowOfBlankEnd(const FrameView& frame) {
  int lastFilledRow = frame.Rows;
  while (lastFilledRow >= 1 && BlankTailStart(frame, lastFilledRow) == 1) --lastFilledRow;
  if (lastFilledRow >= 1) {
    int tail = BlankTailStart(frame, lastFilledRow);
    if (tail <= frame.Columns && FirstChange(frame, lastFilledRow, tail) != 0) return lastFilledRow;
  }
  for (int row = lastFilledRow + 1; row <= frame.Rows; ++row)
    if (FirstChange(frame, row, 1) != 0) return row;
  return 0;
}

}  // namespace

std::string RenderFrame(const TextScreen& screen, RendererState& state) {
  std::string out;
  if (state.NeedsFullRedraw) {
    out += TerminalCodes::kResetColours;
    out += TerminalCodes::kHome;
    out += TerminalCodes::kEraseScreen;
    state.Shown.fill(kBlank);
    state.Colour = kDefaultColour;
    state.CursorRow = 1;
    state.CursorColumn = 1;
    state.NeedsFullRedraw = false;
  }
  const FrameView frame{screen, state, ClippedRows(state), ClippedColumns(state)};
  Pen pen{state.CursorRow, state.CursorColumn, state.Colour};
  const int eraseBelowRow = FirstChangedRowOfBlankEnd(frame);
  for (int row = 1; row <= frame.Rows; ++row) {
    if (row != eraseBelowRow) {
      out += RenderRow(frame, pen, row, false);
      continue;
    }
    // Everything from here down ends blank: row by row, or one erase.
    Pen rowsPen = pen;
    std::string rows;
    for (int rest = row; rest <= frame.Rows; ++rest) rows += RenderRow(frame, rowsPen, rest, false);
    Pen belowPen = pen;
    std::string below = RenderRow(frame, belowPen, row, true);
    const bool eraseBelow = below.size() < rows.size();
    out += eraseBelow ? below : rows;
    pen = eraseBelow ? belowPen : rowsPen;
    break;
  }
  for (int row = 1; row <= frame.Rows; ++row)
    for (int column = 1; column <= frame.Columns; ++column)
      state.Shown[TextScreen::CellIndex(row, column)] = frame.Wanted(row, column);
  state.CursorRow = pen.Row;
  state.CursorColumn = pen.Column;
  state.Colour = pen.Colour;
  // Leave the terminal in its default colours between frames.
  if (state.Colour != kDefaultColour) {
    out += TerminalCodes::kResetColours;
    state.Colour = kDefaultColour;
  }
  return out;
}

std::string MoveTerminalCursor(int row, int column, RendererState& state) {
  row = std::clamp(row, 1, std::max(1, ClippedRows(state)));
  column = std::clamp(column, 1, std::max(1, ClippedColumns(state)));
  std::string out;
  AppendCursorMove(out, row, column);
  state.CursorRow = row;
  state.CursorColumn = column;
  return out;
}
