// A run in which every allocation fails from the start-up on: the start-up
// report of lack of memory, and the entry never runs.
#include <unistd.h>

#include <cstdlib>
#include <new>

#include "console/run/program.h"

namespace {
bool g_failAllocations = false;

void Entry() {
  g_failAllocations = false;
  [[maybe_unused]] ssize_t written = write(1, "ENTRY RAN", 9);
}
}  // namespace

void* operator new(std::size_t size) {
  if (g_failAllocations) throw std::bad_alloc();
  if (void* memory = std::malloc(size ? size : 1)) return memory;
  throw std::bad_alloc();
}
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }

int main(int argc, char** argv) {
  g_failAllocations = true;
  const int status = RunProgram(argc, argv, Entry, STDIN_FILENO);
  g_failAllocations = false;
  return status;
}
