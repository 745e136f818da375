#include "console/keys/cp850_input.h"

#include "console/screen/glyphs.h"

std::optional<std::uint8_t> Cp850ByteOf(char32_t codePoint) {
  if (codePoint < 0x80) return static_cast<std::uint8_t>(codePoint);
  // The upper half of the glyph table is code page 850 itself.
  for (int byte = 0x80; byte <= 0xFF; ++byte) {
    if (GlyphCodePoint(static_cast<std::uint8_t>(byte)) == codePoint) {
      return static_cast<std::uint8_t>(byte);
    }
  }
  return std::nullopt;
}
