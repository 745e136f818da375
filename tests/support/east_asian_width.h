#pragma once
// The East Asian Width class of Unicode code points, read from the Unicode
// data file that Debian's unicode-data package installs.

#include <algorithm>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

inline constexpr const char* kEastAsianWidthFile = "/usr/share/unicode/EastAsianWidth.txt";

struct EastAsianWidths {
  struct Range {
    char32_t First;
    char32_t Last;
    std::string Class;  // "A", "F", "H", "N", "Na" or "W"
  };
  std::vector<Range> Ranges;  // in code point order, as in the file

  // Code points the file does not list are neutral.
  const std::string& ClassOf(char32_t code) const {
    static const std::string kNeutral = "N";
    auto after = std::upper_bound(Ranges.begin(), Ranges.end(), code,
                                  [](char32_t c, const Range& range) { return c < range.First; });
    if (after == Ranges.begin()) return kNeutral;
    const Range& range = *(after - 1);
    return code <= range.Last ? range.Class : kNeutral;
  }
  bool IsAmbiguous(char32_t code) const { return ClassOf(code) == "A"; }
  // Two cells on every terminal, or on one that draws ambiguous ones wide.
  bool IsWide(char32_t code, bool ambiguousWide) const {
    const std::string& c = ClassOf(code);
    return c == "W" || c == "F" || (ambiguousWide && c == "A");
  }
};

// Lines such as "00A1;A  # Po  INVERTED EXCLAMATION MARK" or
// "2500..254B;A  # So  [76] BOX DRAWINGS ..."; nothing when the file is absent.
inline std::optional<EastAsianWidths> LoadEastAsianWidths() {
  std::ifstream file(kEastAsianWidthFile);
  if (!file) return std::nullopt;
  EastAsianWidths widths;
  std::string line;
  while (std::getline(file, line)) {
    line = line.substr(0, line.find('#'));
    const std::size_t semicolon = line.find(';');
    if (semicolon == std::string::npos) continue;
    std::string codes = line.substr(0, semicolon);
    std::string cls = line.substr(semicolon + 1);
    cls.erase(std::remove(cls.begin(), cls.end(), ' '), cls.end());
    const std::size_t dots = codes.find("..");
    const auto first = static_cast<char32_t>(std::stoul(codes.substr(0, dots), nullptr, 16));
    const auto last =
        dots == std::string::npos ? first : static_cast<char32_t>(std::stoul(codes.substr(dots + 2), nullptr, 16));
    widths.Ranges.push_back({first, last, cls});
  }
  std::sort(widths.Ranges.begin(), widths.Ranges.end(),
            [](const EastAsianWidths::Range& a, const EastAsianWidths::Range& b) { return a.First < b.First; });
  if (widths.Ranges.empty()) return std::nullopt;
  return widths;
}
