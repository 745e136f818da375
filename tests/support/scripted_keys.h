#pragma once
// A key source for in-process runs (InstallKeySource): key strings from a
// script, one per key read, then the end of the program, as when
// redirected keys run out.

#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "console/tty/key_input.h"
#include "console/tty/program_end.h"

// atEachKey runs before each key is given, ranOut once the script is
// exhausted (before the program ends).
inline KeyReader ScriptedKeys(std::vector<std::string> keys, std::function<void()> atEachKey = {},
                              std::function<void()> ranOut = {}) {
  return [keys = std::move(keys), atEachKey = std::move(atEachKey), ranOut = std::move(ranOut),
          next = std::size_t{0}]() mutable -> std::string {
    if (next == keys.size()) {
      if (ranOut) ranOut();
      EndProgram();
    }
    if (atEachKey) atEachKey();
    return keys[next++];
  };
}
