// Shows each key string that ReadKey returns as its byte values in decimal,
// one row per key ("KEY 0,73" for Page Up), until Esc ends the program.
// Keystrokes without a key string show nothing.
#include <unistd.h>

#include <string>
#include <string_view>

#include "console/run/error_trap.h"
#include "console/run/keyboard.h"
#include "console/run/program.h"
#include "console/run/program_end.h"
#include "console/tty/console.h"

namespace {

constexpr std::string_view kEscapeKey = "\x1b";

std::string Described(const std::string& key) {
  std::string text = "KEY ";
  for (size_t i = 0; i < key.size(); ++i) {
    if (i > 0) text += ",";
    text += std::to_string(static_cast<unsigned char>(key[i]));
  }
  return text;
}

[[noreturn]] void Target() { EndProgram(); }

void EchoKeys() {
  ClearScreen();
  ArmErrorTrap(Target);
  PrintText("KEY ECHO", true);
  for (;;) {
    std::string key = ReadKey();
    if (key.empty()) continue;
    PrintText(Described(key), true);
    if (key == kEscapeKey) EndProgram();
  }
}

}  // namespace

int main(int argc, char** argv) { return RunProgram(argc, argv, EchoKeys, STDIN_FILENO); }
