// Takes the terminal over (raw mode, a frame drawn), then recurses without
// bound until the stack is exhausted: the fault's handler has to give the
// terminal back with no stack left.
#include <unistd.h>

#include <cstddef>

#include "console/run/program.h"
#include "console/tty/console.h"

namespace {
volatile bool g_deeper = true;  // always true; the compiler cannot know it

// Each call keeps its frame: the next one is handed a pointer into it, so
// the calls can be neither merged nor turned into a loop.
std::size_t Deeper(volatile char* caller) {
  volatile char frame[1024];
  frame[0] = caller[0];
  if (!g_deeper) return 0;
  return Deeper(frame) + static_cast<std::size_t>(frame[1]);
}

void Entry() {
  ClearScreen();
  PrintText("PROBE READY", true);
  PresentScreen();
  volatile char first = 0;
  [[maybe_unused]] const std::size_t never = Deeper(&first);
}
}  // namespace

int main(int argc, char** argv) { return RunProgram(argc, argv, Entry, STDIN_FILENO); }
