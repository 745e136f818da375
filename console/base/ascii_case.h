#pragma once
// ASCII letter case, the case the program folds: names, the command tail,
// locale names and key letters (only the last step of name matching folds
// other letters too, as the locale does). Bytes from 128 up never change.

#include <cstddef>
#include <string>
#include <string_view>

constexpr char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
constexpr int LowerAscii(int c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; }

inline std::string UpperCasedAscii(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = UpperAscii(c);
  return upper;
}

constexpr bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (UpperAscii(a[i]) != UpperAscii(b[i])) return false;
  return true;
}

// Whether text holds word anywhere, ignoring ASCII case.
constexpr bool ContainsIgnoringAsciiCase(std::string_view text, std::string_view word) {
  for (std::size_t start = 0; start + word.size() <= text.size(); ++start)
    if (EqualIgnoringAsciiCase(text.substr(start, word.size()), word)) return true;
  return false;
}
