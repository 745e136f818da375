#pragma once
// Typed characters into code page 850, the code page of key strings and of
// the screen's texts.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The code page 850 byte that shows codePoint, or nothing when the code page
// has no such character (emoji, the euro sign, C1 controls). Code points
// below 128 are their own byte.
std::optional<std::uint8_t> Cp850ByteOf(char32_t codePoint);

// The UTF-8 character that starts bytes. Length: the bytes it takes, at
// least 1 (an invalid sequence ends at its first wrong byte); CodePoint:
// nothing for an invalid or cut sequence; Cut: bytes end before it does.
// Overlong forms, surrogates and code points beyond U+10FFFF are invalid.
struct Utf8Character {
  std::size_t Length = 0;
  std::optional<char32_t> CodePoint;
  bool Cut = false;
};
Utf8Character DecodeUtf8Character(std::string_view bytes);

// UTF-8 text in code page 850; a character that the code page lacks, or a
// broken sequence, is '?'.
std::string Cp850TextOf(std::string_view utf8);
