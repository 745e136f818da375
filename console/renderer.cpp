#include "console/renderer.h"

#include <algorithm>

#include "console/glyphs.h"

namespace {

constexpr std::uint8_t kDefaultColour = 7;
// A soft hyphen is drawn one cell wide by most terminals but not by all;
// the cursor is not trusted after it.
constexpr std::uint8_t kSoftHyphen = 240;

// The cell as it looks: byte 0 and the space are the same blank.
Cell Visible(Cell cell) {
  if (cell.Char == 0) cell.Char = ' ';
  return cell;
}

void AppendNumber(std::string& out, int value) { out += std::to_string(value); }

void AppendCursorMove(std::string& out, int row, int column) {
  out += "\x1b[";
  AppendNumber(out, row);
  out += ';';
  AppendNumber(out, column);
  out += 'H';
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
  out += "\x1b[0;";
  AppendNumber(out, foreground < 8 ? 30 + kAnsiOfCga[foreground] : 90 + kAnsiOfCga[foreground - 8]);
  out += ';';
  AppendNumber(out, 40 + kAnsiOfCga[background]);
  out += 'm';
}

int ClippedRows(const RendererState& state) {
  return std::clamp(state.TerminalRows, 0, TextScreen::Height);
}

int ClippedColumns(const RendererState& state) {
  return std::clamp(state.TerminalColumns, 0, TextScreen::Width);
}

}  // namespace

std::string RenderFrame(const TextScreen& screen, RendererState& state) {
  std::string out;
  if (state.NeedsFullRedraw) {
    out += TerminalCodes::kResetColours;
    out += TerminalCodes::kHome;
    out += TerminalCodes::kEraseScreen;
    state.Shown.fill(Cell{' ', kDefaultColour});
    state.Colour = kDefaultColour;
    state.CursorRow = 1;
    state.CursorColumn = 1;
    state.NeedsFullRedraw = false;
  }
  const int rows = ClippedRows(state);
  const int columns = ClippedColumns(state);
  for (int row = 1; row <= rows; ++row) {
    for (int column = 1; column <= columns; ++column) {
      Cell wanted = Visible(screen.At(row, column));
      Cell& shown = state.Shown[(row - 1) * TextScreen::Width + (column - 1)];
      if (wanted == shown) continue;
      if (state.CursorRow != row || state.CursorColumn != column) AppendCursorMove(out, row, column);
      if (state.Colour != wanted.Colour) {
        AppendColour(out, wanted.Colour);
        state.Colour = wanted.Colour;
      }
      AppendGlyph(out, wanted.Char, state.Utf8);
      shown = wanted;
      // With autowrap off the cursor stays in the terminal's last column;
      // rather than rely on that, it counts as unknown there.
      bool trusted = column < state.TerminalColumns && wanted.Char != kSoftHyphen;
      state.CursorRow = trusted ? row : 0;
      state.CursorColumn = trusted ? column + 1 : 0;
    }
  }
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
