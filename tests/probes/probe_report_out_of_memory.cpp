// A run whose fatal report runs out of memory: the terminal taken over
// ("PROBE READY" drawn on row 1, the grid's cursor then on row 2, column 1),
// then a failure before the trap is armed, and the first allocation after
// it fails, so that the report line cannot be made. A name given as the
// argument is opened as file 1 first.
#include <unistd.h>

#include <cstdlib>
#include <new>

#include "console/base/service_error.h"
#include "console/files/binary_file.h"
#include "console/run/program.h"
#include "console/tty/console.h"

namespace {
bool g_failNextAllocation = false;
const char* g_fileName = nullptr;

void Entry() {
  if (g_fileName != nullptr) OpenBinary(g_fileName, 1);
  ClearScreen();
  PrintText("PROBE READY", true);
  PresentScreen();
  g_failNextAllocation = true;
  throw ServiceError(53);
}
}  // namespace

void* operator new(std::size_t size) {
  if (g_failNextAllocation) {
    g_failNextAllocation = false;
    throw std::bad_alloc();
  }
  if (void* memory = std::malloc(size ? size : 1)) return memory;
  throw std::bad_alloc();
}
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }

int main(int argc, char** argv) {
  if (argc > 1) g_fileName = argv[1];
  return RunProgram(argc, argv, Entry, STDIN_FILENO);
}
