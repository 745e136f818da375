#pragma once
// The escape sequences the tests type, expect and answer, spelled once, as
// the terminals' documentation names them (ECMA-48 and the xterm control
// sequences), never taken from the program's own constants: a test that
// read the program's spelling would check nothing of it.

#include <string>
#include <string_view>

namespace escape_codes {
inline constexpr std::string_view kEsc = "\x1b";
inline constexpr std::string_view kCsi = "\x1b[";
inline constexpr std::string_view kStringTerminator = "\x1b\\";
inline constexpr std::string_view kBell = "\x07";

// What the program writes.
inline constexpr std::string_view kHideCursor = "\x1b[?25l";
inline constexpr std::string_view kShowCursor = "\x1b[?25h";
inline constexpr std::string_view kAutowrapOff = "\x1b[?7l";
inline constexpr std::string_view kAutowrapOn = "\x1b[?7h";
inline constexpr std::string_view kResetColours = "\x1b[0m";
inline constexpr std::string_view kHome = "\x1b[H";
inline constexpr std::string_view kEraseScreen = "\x1b[2J";
inline constexpr std::string_view kEraseRowEnd = "\x1b[K";
inline constexpr std::string_view kEraseBelow = "\x1b[J";
inline constexpr std::string_view kCursorBack = "\x1b[D";
// The queries: the cursor position, the primary device attributes, the
// kitty keyboard flags; the width probe goes to row 2, column 1 first.
inline constexpr std::string_view kCursorQuery = "\x1b[6n";
inline constexpr std::string_view kDeviceAttributesQuery = "\x1b[c";
inline constexpr std::string_view kKittyFlagsQuery = "\x1b[?u";
inline constexpr std::string_view kProbeRowStart = "\x1b[2;1H";

// The cursor to row, column (CUP).
inline std::string CursorTo(int row, int column) {
  return std::string(kCsi) + std::to_string(row) + ";" + std::to_string(column) + "H";
}
// A cursor position answer (CPR).
inline std::string CursorPositionAnswer(int row, int column) {
  return std::string(kCsi) + std::to_string(row) + ";" + std::to_string(column) + "R";
}
}  // namespace escape_codes
