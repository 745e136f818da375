// A run whose memory runs out as its first screen operation takes the
// terminal over: every allocation fails from then on.
#include <unistd.h>

#include <cstdlib>
#include <new>

#include "console/run/program.h"
#include "console/tty/console.h"

namespace {
bool g_failAllocations = false;

void Entry() {
  g_failAllocations = true;
  ClearScreen();
  g_failAllocations = false;
  PrintText("PROBE READY", true);
}
}  // namespace

void* operator new(std::size_t size) {
  if (g_failAllocations) throw std::bad_alloc();
  if (void* memory = std::malloc(size ? size : 1)) return memory;
  throw std::bad_alloc();
}
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }

int main(int argc, char** argv) { return RunProgram(argc, argv, Entry, STDIN_FILENO); }
