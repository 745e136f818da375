#pragma once
// UTF-8 in the tests, one way each: a code point's bytes, and the code
// point that bytes begin with (strictly: no overlong form, no surrogate,
// nothing beyond U+10FFFF).

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

inline std::string Utf8Of(char32_t code) {
  std::string out;
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
  return out;
}

// The code point that bytes begin with at `at`, `at` moved past it; nothing
// for bytes that are not UTF-8 there (at left where it was), with the reason
// in fault when it is given.
inline std::optional<char32_t> NextUtf8(std::string_view bytes, std::size_t& at, std::string* fault = nullptr) {
  const auto fail = [&](const char* why) -> std::optional<char32_t> {
    if (fault != nullptr) *fault = why;
    return std::nullopt;
  };
  if (at >= bytes.size()) return fail("no bytes");
  const auto lead = static_cast<unsigned char>(bytes[at]);
  std::size_t length = 0;
  char32_t code = 0;
  if (lead < 0x80) {
    ++at;
    return lead;
  }
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07;
  } else {
    return fail("bad UTF-8 lead");
  }
  for (std::size_t k = 1; k < length; ++k) {
    const auto next = at + k < bytes.size() ? static_cast<unsigned char>(bytes[at + k]) : 0;
    if ((next & 0xC0) != 0x80) return fail("bad UTF-8 continuation");
    code = code << 6 | (next & 0x3F);
  }
  static constexpr char32_t kSmallest[5] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < kSmallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
    return fail("overlong or invalid UTF-8");
  at += length;
  return code;
}
