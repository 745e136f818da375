#pragma once
// Typed characters into code page 850, the code page of key strings.

#include <cstdint>
#include <optional>

// The code page 850 byte that shows codePoint, or nothing when the code page
// has no such character (emoji, the euro sign, C1 controls). Code points
// below 128 are their own byte.
std::optional<std::uint8_t> Cp850ByteOf(char32_t codePoint);
