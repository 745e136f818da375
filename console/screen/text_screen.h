#pragma once
// The text screen model: an 80x25 grid of (byte, colour) cells, a cursor with
// a pending-wrap column, and a print area. Pure: it knows nothing of terminals.
//
// The model does all a text console does; the viewer uses a part of it:
// ClearScreen, SetPrintArea, Locate, PrintText (with CR as its only control
// byte, since the pager shows every other byte below 32 as a space),
// PrintInteger for the page marker, CursorRow and RepeatChar. It never
// changes TextColour or FillColour, so its cells keep colour 7 and the
// renderer's colour codes are only reached by a grid drawn otherwise. The
// other control bytes (bell, tab, LF, home, clear, the four steps) and the
// colours stay because a console's text screen has them.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct Cell {
  std::uint8_t Char = ' ';
  std::uint8_t Colour = 7;
  friend bool operator==(const Cell&, const Cell&) = default;
};

struct TextScreen {
  static constexpr int Width = 80;
  static constexpr int Height = 25;
  static constexpr std::size_t CellCount = std::size_t{Width} * Height;

  std::array<Cell, CellCount> Cells{};
  int Row = 1;     // 1 .. Height
  int Column = 1;  // 1 .. Width + 1 (Width + 1 is the pending-wrap position)
  int Top = 1;
  int Bottom = Height - 1;
  std::uint8_t TextColour = 7;
  std::uint8_t FillColour = 7;

  // Where a cell is in Cells; row and column count from 1.
  static constexpr std::size_t CellIndex(int row, int column) {
    return static_cast<std::size_t>(row - 1) * Width + static_cast<std::size_t>(column - 1);
  }
  Cell& At(int row, int column) { return Cells[CellIndex(row, column)]; }
  const Cell& At(int row, int column) const { return Cells[CellIndex(row, column)]; }

  void ClearScreen();
  void SetPrintArea(int top, int bottom);                          // error 5
  void Locate(std::optional<int> row, std::optional<int> column);  // error 5
  void PrintText(std::string_view text, bool endLine);
  // Wider than the classic 16 bits so that page numbers never overflow;
  // the format is the same.
  void PrintInteger(std::int64_t value);
  int CursorRow() const;

  friend bool operator==(const TextScreen&, const TextScreen&) = default;
};

// A string of count copies of code; error 5 for a negative count.
std::string RepeatChar(int count, std::uint8_t code);

// The number format: sign or space, digits, one space.
std::string FormatInteger(std::int64_t value);
