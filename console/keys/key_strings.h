#pragma once
// The key strings that the program itself compares keys with.

#include <string_view>

// Esc (and Ctrl+[): the one-byte string of byte 27.
inline constexpr std::string_view kEscKey = "\x1b";
// Page Up: byte 0, then its PC scan code, 73 ("I").
inline constexpr std::string_view kPageUpKey{"\0I", 2};

// Whether a key string is Page Up as the pager tells it: an extended key
// (longer than one byte) whose last byte is Page Up's scan code. The capital
// I typed as a letter is one byte, so it is not.
constexpr bool IsPageUpKey(std::string_view key) { return key.size() > 1 && key.back() == kPageUpKey.back(); }
