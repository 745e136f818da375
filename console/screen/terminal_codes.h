#pragma once
// The escape sequences this program writes to the terminal, all of them.
// The renderer composes its cursor moves and colours from the CSI prefix.

#include <string_view>

namespace TerminalCodes {
inline constexpr std::string_view kCsi = "\x1b[";
inline constexpr std::string_view kResetColours = "\x1b[0m";
inline constexpr std::string_view kHome = "\x1b[H";
inline constexpr std::string_view kEraseScreen = "\x1b[2J";
inline constexpr std::string_view kEraseRowEnd = "\x1b[K";
inline constexpr std::string_view kEraseBelow = "\x1b[J";
inline constexpr std::string_view kHideCursor = "\x1b[?25l";
inline constexpr std::string_view kShowCursor = "\x1b[?25h";
inline constexpr std::string_view kAutowrapOff = "\x1b[?7l";
inline constexpr std::string_view kAutowrapOn = "\x1b[?7h";
// The kitty keyboard protocol: the flags query, then the primary device
// attributes as the answer every terminal gives; push and pop of flag 1
// ("disambiguate").
inline constexpr std::string_view kQueryKittyKeyboard = "\x1b[?u\x1b[c";
inline constexpr std::string_view kQueryDeviceAttributes = "\x1b[c";
inline constexpr std::string_view kPushKittyKeyboard = "\x1b[>1u";
inline constexpr std::string_view kPopKittyKeyboard = "\x1b[<u";
// The width probe: the cursor to row 2, column 1 (where the probe glyph is
// drawn), then the cursor position query, answered by ESC [ row ; column R.
inline constexpr std::string_view kProbeRowStart = "\x1b[2;1H";
inline constexpr std::string_view kQueryCursor = "\x1b[6n";
}  // namespace TerminalCodes
