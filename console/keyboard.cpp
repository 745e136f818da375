// STUB: to be replaced by the keyboard.
#include "console/keyboard.h"
#include "console/program.h"
namespace { KeyReader g_reader; }
void InitKeyboard() {}
std::string ReadKey() { if (g_reader) return g_reader(); EndProgram(); }
void SetKeyReaderForTest(KeyReader reader) { g_reader = std::move(reader); }
