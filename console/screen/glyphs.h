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

// The table of a UTF-8 terminal, and of one that only has ASCII (every glyph
// outside ASCII as its look-alike).
const GlyphTable& Utf8GlyphTable();
const GlyphTable& AsciiGlyphTable();

// The table of a terminal character set, by its name as nl_langinfo(CODESET)
// gives it ("UTF-8", "ISO-8859-15", "KOI8-R", ...). A glyph that the set
// cannot encode, whose encoding holds a byte below 32 or 127 (a shift of a
// stateful set among them), or whose encoding does not read back as exactly
// that glyph, is drawn as its ASCII look-alike; an unknown or empty name
// (or none) gives the ASCII table. With
// AmbiguousWidth::TwoCells the ambiguous glyphs are replaced by one-cell
// look-alikes, so that every glyph takes one cell. The program holds its
// tables in its CharacterSet (character_set.h).
GlyphTable BuildGlyphTable(const char* codeset, AmbiguousWidth width = AmbiguousWidth::OneCell);

// Whether a character set name, as nl_langinfo(CODESET) gives it, is UTF-8.
bool CodesetIsUtf8(const char* codeset);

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
