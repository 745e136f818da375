#pragma once
// How each screen byte looks on a terminal: the code page 850 glyphs (with the
// classic graphic glyphs for bytes 1-31), as UTF-8 or as ASCII look-alikes.

#include <cstdint>
#include <string>
#include <string_view>

// The Unicode code point of the glyph of a screen byte (byte 0 is a blank).
char32_t GlyphCodePoint(std::uint8_t byte);

// A printable ASCII character that resembles the glyph, '?' when none does.
char GlyphAsciiLookAlike(std::uint8_t byte);

// The bytes that draw the glyph: its UTF-8 encoding, or its look-alike.
// Never a control byte: every screen byte is safe to send to a terminal.
std::string_view GlyphBytes(std::uint8_t byte, bool utf8);
void AppendGlyph(std::string& out, std::uint8_t byte, bool utf8);
