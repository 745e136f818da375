/*
 * Turns UTF-8 text into code page 850: Cp850TextOf takes one character at a time off the front
 * with DecodeUtf8Character and looks its code point up with Cp850ByteOf.
 */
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

Utf8Character DecodeUtf8Character(std::string_view bytes) {
  // Reads the first byte unchecked, so bytes must not be empty.
  const auto lead = static_cast<unsigned char>(bytes[0]);
  if (lead < 0x80) return {1, lead, false};
  std::size_t length = 0;
  char32_t codePoint = 0;
  // 0xC0 and 0xC1 could begin only overlong forms, so they join stray continuation bytes in the
  // one-byte invalid result below.
  if (lead >= 0xC2 && lead <= 0xDF) { length = 2; codePoint = lead & 0x1F; }
  else if (lead >= 0xE0 && lead <= 0xEF) { length = 3; codePoint = lead & 0x0F; }
  else if (lead >= 0xF0 && lead <= 0xF4) { length = 4; codePoint = lead & 0x07; }
  else return {1, std::nullopt, false};
  for (std::size_t i = 1; i < length; ++i) {
    if (i >= bytes.size()) return {bytes.size(), std::nullopt, true};
    const auto byte = static_cast<unsigned char>(bytes[i]);
    bool valid = byte >= 0x80 && byte <= 0xBF;
    // The second byte also rules out overlong forms, surrogates and code
    // points beyond U+10FFFF.
    if (i == 1 && lead == 0xE0) valid = byte >= 0xA0 && byte <= 0xBF;
    if (i == 1 && lead == 0xED) valid = byte >= 0x80 && byte <= 0x9F;
    if (i == 1 && lead == 0xF0) valid = byte >= 0x90 && byte <= 0xBF;
    if (i == 1 && lead == 0xF4) valid = byte >= 0x80 && byte <= 0x8F;
    // The wrong byte is not consumed, as it may start the next character: E2 41 gives length 1,
    // then "A".
    if (!valid) return {i, std::nullopt, false};
    // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
    codePoint = (codePoint << 6) | (byte & 0x3F);
  }
  return {length, codePoint, false};
}

std::string Cp850TextOf(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  while (!utf8.empty()) {
    const Utf8Character character = DecodeUtf8Character(utf8);
    const std::optional<std::uint8_t> byte =
        character.CodePoint ? Cp850ByteOf(*character.CodePoint) : std::nullopt;
    out += byte ? static_cast<char>(*byte) : '?';
    // Length is at least 1 even for a broken sequence, so the loop ends.
    utf8.remove_prefix(character.Length);
  }
  return out;
}
