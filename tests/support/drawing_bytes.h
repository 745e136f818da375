#pragma once
// What a program wrote on its terminal, cut down to what the terminal model
// (terminal_model.h) reads: the private modes (cursor, autowrap), the
// queries and the keyboard protocol's codes draw nothing and are left out.

#include <string>
#include <string_view>

inline std::string DrawingBytes(std::string_view shown) {
  constexpr std::string_view kCsi = "\x1b[";
  std::string kept;
  for (std::size_t i = 0; i < shown.size();) {
    if (shown.substr(i, kCsi.size()) != kCsi) {
      kept += shown[i++];
      continue;
    }
    std::size_t end = i + kCsi.size();
    const bool privateMode = end < shown.size() && std::string_view("?<>=").find(shown[end]) != std::string_view::npos;
    if (privateMode) ++end;
    while (end < shown.size() && ((shown[end] >= '0' && shown[end] <= '9') || shown[end] == ';')) ++end;
    if (end >= shown.size()) break;  // cut short: the rest has not come yet
    if (!privateMode && std::string_view("HGCDKJm").find(shown[end]) != std::string_view::npos)
      kept.append(shown.substr(i, end + 1 - i));
    i = end + 1;
  }
  return kept;
}
