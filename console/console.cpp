// STUB: to be replaced by the console (model + renderer + terminal).
#include "console/console.h"
namespace { TextScreen g_screen; }
// Hands out the one shared screen by reference, so changes made through it show in the functions
// below, and theirs in it.
TextScreen& Screen() { return g_screen; }
void InitConsole() {}
void ClearScreen() { g_screen.ClearScreen(); }
void SetPrintArea(int top, int bottom) { g_screen.SetPrintArea(top, bottom); }
void Locate(std::optional<int> row, std::optional<int> column) { g_screen.Locate(row, column); }
void PrintText(std::string_view text, bool endLine) { g_screen.PrintText(text, endLine); }
void PrintInteger(std::int64_t value) { g_screen.PrintInteger(value); }
int CursorRow() { return g_screen.CursorRow(); }
void PresentScreen() {}
void RestoreConsole() {}
void SuspendConsole() {}
void ResumeConsole() {}
void ConsoleResized() {}
// No conversion: byte \x82 stays \x82, in a string that owns its copy.
std::string EncodeText(std::string_view cp850) { return std::string(cp850); }
void WriteAtConsoleCursor(std::string_view) {}
int ConsoleFd() { return -1; }
bool ConsoleIsUtf8() { return true; }
std::uint8_t ConsoleEraseChar() { return 127; }
// Assigns over the same object, so references taken from Screen() stay valid and see the fresh
// state.
void ResetConsoleForTest() { g_screen = TextScreen{}; }
