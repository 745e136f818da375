#pragma once
// How each screen byte looks on a terminal: the code page 850 glyphs (with the
// classic graphic glyphs for bytes 1-31), in the terminal's character set or
// as ASCII look-alikes.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The Unicode code point of the glyph of a screen byte (byte 0 is a blank).
char32_t GlyphCodePoint(std::uint8_t byte);

// How a terminal draws the characters whose East Asian Width is ambiguous:
// one cell (most terminals) or two (a terminal set up for CJK widths).
enum class AmbiguousWidth { OneCell, TwoCells };

// The bytes that draw each screen byte on one terminal: the glyph encoded
// exactly in the terminal's character set, or a stand-in where it has none.
// Built once; drawing only looks entries up. Never a byte that the set reads
// as a control.
struct GlyphTable {
  struct Entry {
    char Bytes[4];
    std::uint8_t Length;
    bool Exact;  // the glyph itself, not a stand-in
  };
  std::array<Entry, 256> Entries;
};

// The tables that need no converter, made by the compiler: a UTF-8
// terminal's, for each width it may draw ambiguous glyphs in, and that of
// one that only has ASCII (every glyph outside ASCII as its look-alike).
// The tables of other character sets are made with the set
// (CharacterSetNamed, character_set.h).
const GlyphTable& Utf8GlyphTable(AmbiguousWidth width = AmbiguousWidth::OneCell);
const GlyphTable& AsciiGlyphTable();

// The code point that draws a screen byte on a terminal that draws
// ambiguous glyphs so wide: the glyph itself, or in place of an ambiguous
// one on a terminal that draws them two cells wide, a one-cell look-alike;
// 0 where only the ASCII look-alike will do.
char32_t DrawnCodePoint(std::uint8_t byte, AmbiguousWidth width);
// The entry that draws a screen byte as its ASCII look-alike.
GlyphTable::Entry AsciiLookAlike(std::uint8_t byte);

std::string_view GlyphBytes(const GlyphTable& glyphs, std::uint8_t byte);
void AppendGlyph(std::string& out, const GlyphTable& glyphs, std::uint8_t byte);
// Running text in code page 850 as the table draws it; the bytes below 32
// (line ends, tabs) stay as they are, for the terminal to act on.
std::string GlyphText(const GlyphTable& glyphs, std::string_view cp850);

// Whether the glyph of a screen byte has East Asian Width "A" (ambiguous):
// one cell or two depending on the terminal.
bool GlyphIsAmbiguousWidth(std::uint8_t byte);

// Which width the terminal gives ambiguous glyphs is found by drawing one:
// at row 2, column 1, write GlyphBytes(glyphs, *WidthProbeByte(glyphs)), ask
// for the cursor position (CSI 6 n) and pass the column of the answer
// (CSI 2 ; column R) here: column 2 is one cell, column 3 is two. The probe
// byte is 196 (the rule) when the table draws it exactly, otherwise another
// exactly drawn ambiguous glyph; none when the table draws no ambiguous glyph,
// and then there is nothing to probe.
std::optional<std::uint8_t> WidthProbeByte(const GlyphTable& glyphs);
AmbiguousWidth AmbiguousWidthFromCursorColumn(int column);
