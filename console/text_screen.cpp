// STUB: to be replaced by the text screen model.
#include "console/text_screen.h"
#include "console/service_error.h"
void TextScreen::ClearScreen() {}
void TextScreen::SetPrintArea(int, int) {}
void TextScreen::Locate(std::optional<int>, std::optional<int>) {}
void TextScreen::PrintText(std::string_view, bool) {}
void TextScreen::PrintInteger(std::int64_t) {}
int TextScreen::CursorRow() const { return Row; }
// A negative count becomes 0 before it can turn into a huge unsigned length, so RepeatChar(-3, 65)
// returns an empty string and RepeatChar(3, 65) returns three bytes.
std::string RepeatChar(int count, std::uint8_t code) { return std::string(count < 0 ? 0 : count, static_cast<char>(code)); }
std::string FormatInteger(std::int64_t) { return {}; }
