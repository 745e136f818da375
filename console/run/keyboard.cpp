/*
 * Passes on the next key, or unwinds the run by exception.
 */
#include "console/run/keyboard.h"

#include "console/run/program_end.h"
#include "console/tty/key_wait.h"

std::string ReadKey() {
  // Tests the optional, so an empty key string is still returned.
  if (std::optional<std::string> key = NextKey()) return *key;
  EndProgram();
}
