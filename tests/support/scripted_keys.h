#pragma once
// A key source for in-process runs (InstallKeySource): key strings from a
// script, one per key read, then none, as when redirected keys run out.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "console/tty/key_input.h"

// atEachKey runs before each key is given, ranOut once the script is
// exhausted (before the program ends).
inline KeyReader ScriptedKeys(std::vector<std::string> keys, std::function<void()> atEachKey = {},
                              std::function<void()> ranOut = {}) {
  return [keys = std::move(keys), atEachKey = std::move(atEachKey), ranOut = std::move(ranOut),
          next = std::size_t{0}]() mutable -> std::optional<std::string> {
    if (next == keys.size()) {
      if (ranOut) ranOut();
      return std::nullopt;
    }
    if (atEachKey) atEachKey();
    return keys[next++];
  };
}
