#pragma once
// A terminal for the renderer's tests and its fuzz target: autowrap off, it
// understands exactly the sequences the renderer may send: moves (CUP, CHA,
// CUF, CUB, CR, LF), erases (EL, ED) and SGR starting with a reset. Anything
// else (another escape sequence, another control byte, a byte its character
// set does not read as one character, a glyph written past the right margin,
// a line feed on the last row, which would scroll, a move off the terminal, a
// relative move or an erase from the unknown position after the last column)
// is a fault, noted in Failure. Erases fill with the current colours, as
// terminals with background colour erase do. It reads UTF-8, ASCII or
// Latin-1; with East Asian widths given, wide characters take two cells, and
// with AmbiguousWide so do the ambiguous ones, as on a terminal set up for
// CJK widths.
//
// With WholeRun set it reads what a whole run of the program writes to its
// terminal: the modes, queries and keyboard codes around the frames (CSI
// sequences with a private marker, and the settings of modes) are taken
// and ignored, and a line feed on the last row scrolls, as the fatal report
// may make it do. ReadScreen gives the rows such a run leaves.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/screen/glyphs.h"
#include "tests/support/east_asian_width.h"
#include "tests/support/utf8.h"

namespace terminal_model {

// What a cell holds before anything was drawn there.
inline constexpr char32_t kUnknownGlyph = 0xFFFD;
// The second cell of a two-cell character.
inline constexpr char32_t kWideTail = 0x10FFFF;

// How the terminal reads bytes: as UTF-8, as ASCII (a byte above 127 is a
// fault) or one byte a character (Latin-1).
enum class Charset { Utf8, Ascii, Latin1 };

// The colours and attributes the terminal draws with; the defaults are its
// own colours (what SGR 0 gives).
struct Pen {
  int Foreground = -1;  // -1: the terminal's default
  int Background = -1;
  bool Bold = false;
  bool Blink = false;
  bool Reverse = false;
  friend bool operator==(const Pen&, const Pen&) = default;
};

struct ModelCell {
  char32_t Glyph = kUnknownGlyph;
  Pen Ink;
};

// One character from bytes[i] as the character set reads it, i moved past
// it; on a fault, why, and nothing read. UTF-8 is strict: shortest forms
// only, no surrogates.
inline char32_t DecodeCharacter(std::string_view bytes, std::size_t& i, Charset charset, std::string& fault) {
  const std::uint8_t lead = i < bytes.size() ? static_cast<std::uint8_t>(bytes[i]) : std::uint8_t{0};
  if (charset != Charset::Utf8 || lead < 0x80) {
    if (charset == Charset::Ascii && lead >= 0x80) {
      fault = "byte above 127 without UTF-8";
      return 0;
    }
    ++i;
    return lead;
  }
  return NextUtf8(bytes, i, &fault).value_or(0);
}

// The glyph that a screen byte must show as: the one character the terminal
// reads the table's bytes for it as; 0, which no cell holds, when they are
// not exactly one character.
inline char32_t ExpectedGlyph(const GlyphTable& glyphs, std::uint8_t byte, Charset charset) {
  const std::string_view bytes = GlyphBytes(glyphs, byte);
  std::size_t at = 0;
  std::string fault;
  const char32_t code = DecodeCharacter(bytes, at, charset, fault);
  return fault.empty() && at == bytes.size() ? code : 0;
}

struct TerminalModel {
  int Rows;
  int Columns;
  std::vector<ModelCell> Cells;
  int Row = 1;
  int Column = 1;  // Columns + 1 after the last column was written: unknown
  Pen Ink;
  Charset CharacterSet = Charset::Utf8;
  // Which characters are wide; none when not given.
  const EastAsianWidths* Widths = nullptr;
  bool AmbiguousWide = false;  // ambiguous characters take two cells
  // Some terminals draw the soft hyphen as nothing at all.
  bool SoftHyphenIsZeroWidth = false;
  bool WholeRun = false;
  std::string Failure;  // the first fault, empty while there is none

  TerminalModel(int rows, int columns) { Resize(rows, columns); }

  bool Failed() const { return !Failure.empty(); }

  void Resize(int rows, int columns) {
    Rows = rows;
    Columns = columns;
    Cells.assign(static_cast<std::size_t>(rows * columns), ModelCell{});
    Row = Column = 1;
  }

  // Where a cell is in Cells; row and column count from 1.
  std::size_t Index(int row, int column) const { return static_cast<std::size_t>((row - 1) * Columns + (column - 1)); }
  ModelCell& At(int row, int column) { return Cells[Index(row, column)]; }
  const ModelCell& At(int row, int column) const { return Cells[Index(row, column)]; }

  void Feed(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size() && !Failed()) {
      const auto byte = static_cast<std::uint8_t>(bytes[i]);
      if (byte == 0x1B) {
        i = Sequence(bytes, i + 1);
      } else if (byte == '\r') {
        Column = 1;
        ++i;
      } else if (byte == '\n') {
        // Output processing is off, so a line feed only goes down.
        if (Row == Rows && WholeRun) {
          Cells.erase(Cells.begin(), Cells.begin() + Columns);
          Cells.resize(static_cast<std::size_t>(Rows * Columns), ModelCell{U' ', Ink});
          ++i;
          continue;
        }
        if (Row == Rows) return Fail("line feed on the last row");
        ++Row;
        ++i;
      } else {
        const char32_t code = Decode(bytes, i);
        if (Failed()) return;
        if (code < 0x20 || code == 0x7F) return Fail("control byte " + std::to_string(code));
        if (code >= 0x80 && code < 0xA0) return Fail("C1 control in the output");
        Glyph(code);
      }
    }
  }

 private:
  void Fail(const std::string& why) {
    if (!Failed()) Failure = why;
  }

  int Here() const { return (Row - 1) * Columns + (Column - 1); }

  void Erase(int from, int to) {
    for (int at = from; at < to; ++at) Cells[static_cast<std::size_t>(at)] = ModelCell{U' ', Ink};
  }

  void Glyph(char32_t code) {
    if (code == 0xAD && SoftHyphenIsZeroWidth) return;
    const int cells = Widths != nullptr && Widths->IsWide(code, AmbiguousWide) ? 2 : 1;
    if (Column + cells - 1 > Columns) return Fail("glyph written past the right margin");
    At(Row, Column) = ModelCell{code, Ink};
    if (cells == 2) At(Row, Column + 1) = ModelCell{kWideTail, Ink};
    Column += cells;
  }

  char32_t Decode(std::string_view bytes, std::size_t& i) {
    std::string fault;
    const char32_t code = DecodeCharacter(bytes, i, CharacterSet, fault);
    if (!fault.empty()) Fail(fault);
    return code;
  }

  // One CSI sequence from bytes[i] (just after ESC); the index after it.
  std::size_t Sequence(std::string_view bytes, std::size_t i) {
    if (i >= bytes.size() || bytes[i] != '[') {
      Fail("ESC not followed by [");
      return bytes.size();
    }
    ++i;
    const bool marked = i < bytes.size() && (bytes[i] == '?' || bytes[i] == '>' || bytes[i] == '<' || bytes[i] == '=');
    if (marked) ++i;
    const std::size_t start = i;
    while (i < bytes.size() && ((bytes[i] >= '0' && bytes[i] <= '9') || bytes[i] == ';')) ++i;
    if (i >= bytes.size()) {
      Fail("unterminated CSI");
      return bytes.size();
    }
    // The modes and queries of a run draw nothing.
    if (WholeRun && (marked || bytes[i] == 'n' || bytes[i] == 'c' || bytes[i] == 'u')) return i + 1;
    if (marked) {
      Fail("CSI with a private marker");
      return i + 1;
    }
    Csi(bytes.substr(start, i - start), bytes[i]);
    return i + 1;
  }

  static std::vector<int> Parameters(std::string_view text) {
    std::vector<int> values;
    if (text.empty()) return values;
    int value = 0;
    for (char c : text) {
      if (c == ';') {
        values.push_back(value);
        value = 0;
      } else {
        value = std::min(value * 10 + (c - '0'), 1000000);
      }
    }
    values.push_back(value);
    return values;
  }

  void Csi(std::string_view params, char final) {
    const std::vector<int> values = Parameters(params);
    // A missing parameter is 1; a zero is taken as it stands, so that a move
    // to row or column 0 is a fault rather than the terminal's leniency.
    const int count = values.empty() ? 1 : values[0];
    const std::string shown(params);
    switch (final) {
      case 'H':
        Row = count;
        Column = values.size() > 1 ? values[1] : 1;
        if (values.size() > 2 || Row < 1 || Row > Rows || Column < 1 || Column > Columns)
          Fail("CUP off the terminal: " + shown);
        break;
      case 'G':
        Column = count;
        if (values.size() > 1 || Column < 1 || Column > Columns) Fail("CHA off the terminal: " + shown);
        break;
      case 'C':
        if (Column > Columns) return Fail("CUF from past the last column");
        Column += count;
        if (Column > Columns) Fail("CUF past the last column: " + shown);
        break;
      case 'D':
        if (Column > Columns) return Fail("CUB from past the last column");
        Column -= count;
        if (Column < 1) Fail("CUB past the first column: " + shown);
        break;
      case 'K':
        if (!params.empty() && params != "0") return Fail("erase other than to the row's end: " + shown);
        if (Column > Columns) return Fail("EL from past the last column");
        Erase(Here(), Row * Columns);
        break;
      case 'J':
        if (params == "2") return Erase(0, Rows * Columns);
        if (!params.empty() && params != "0") return Fail("unknown erase: " + shown);
        if (Column > Columns) return Fail("ED from past the last column");
        Erase(Here(), Rows * Columns);
        break;
      case 'm':
        if (values.empty() || values[0] != 0) return Fail("SGR not starting with a reset: " + shown);
        Sgr(values);
        break;
      default: Fail(std::string("unexpected CSI final ") + final);
    }
  }

  void Sgr(const std::vector<int>& values) {
    for (int v : values) {
      if (v == 0)
        Ink = Pen{};
      else if (v == 1)
        Ink.Bold = true;
      else if (v == 5)
        Ink.Blink = true;
      else if (v == 7)
        Ink.Reverse = true;
      else if (v == 22)
        Ink.Bold = false;
      else if (v == 25)
        Ink.Blink = false;
      else if (v == 27)
        Ink.Reverse = false;
      else if ((v >= 30 && v <= 37) || (v >= 90 && v <= 97))
        Ink.Foreground = v;
      else if (v == 39)
        Ink.Foreground = -1;
      else if ((v >= 40 && v <= 47) || (v >= 100 && v <= 107))
        Ink.Background = v;
      else if (v == 49)
        Ink.Background = -1;
      else
        return Fail("unknown SGR " + std::to_string(v));
    }
  }
};

// One row of the model as UTF-8, the cells never drawn as spaces, right
// trimmed.
inline std::string RowText(const TerminalModel& model, int row) {
  std::string text;
  for (int column = 1; column <= model.Columns; ++column) {
    char32_t code = model.At(row, column).Glyph;
    if (code == kWideTail) continue;
    if (code == kUnknownGlyph) code = U' ';
    text += Utf8Of(code);
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// The terminal after a whole run's output on an 80 by 25 terminal.
inline TerminalModel ReadScreen(std::string_view output, Charset charset = Charset::Utf8) {
  TerminalModel model(25, 80);
  model.CharacterSet = charset;
  model.WholeRun = true;
  model.Feed(output);
  return model;
}

// The rows that output leaves on the terminal, row 1 first.
inline std::vector<std::string> ScreenRows(std::string_view output, Charset charset = Charset::Utf8) {
  const TerminalModel model = ReadScreen(output, charset);
  std::vector<std::string> rows;
  for (int row = 1; row <= model.Rows; ++row) rows.push_back(RowText(model, row));
  return rows;
}

// Whether row reads text at some moment of output: the model is read
// again before every escape sequence, so a frame is seen however the
// renderer cuts it.
inline bool RowEverReads(std::string_view output, int row, std::string_view text) {
  TerminalModel model(25, 80);
  model.WholeRun = true;
  std::size_t from = 0;
  while (from < output.size()) {
    std::size_t to = output.find('\x1b', from + 1);
    if (to == std::string_view::npos) to = output.size();
    model.Feed(output.substr(from, to - from));
    if (RowText(model, row) == text) return true;
    from = to;
  }
  return false;
}

}  // namespace terminal_model
