#pragma once
// A run's state made fresh, one of each layer's, as RunProgram makes them:
// the run layer's (the command tail, the error trap unarmed), the file
// table (nothing open; a device keeps keptBytesCapacity of its bytes) and
// the console (no terminal until OpenConsole, no key source until
// InstallKeySource). Destroying it closes what is still open and gives the
// terminal back.

#include <cstddef>

#include "console/files/files_state.h"
#include "console/run/program_state.h"
#include "console/screen/character_set.h"
#include "console/tty/console.h"

struct FreshRun {
  explicit FreshRun(const CharacterSet& set = AsciiCharacterSet(), std::size_t keptBytesCapacity = kKeptBytesCapacity)
      : files(keptBytesCapacity), console(set) {}

  Program program;
  Files files;
  Console console;
};
