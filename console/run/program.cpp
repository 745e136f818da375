// Start-up and the run; the trap and the end work are in error_trap.cpp.
#include "console/run/program.h"

#include <clocale>
#include <cstdint>
#include <exception>
#include <new>
#include <optional>
#include <unistd.h>

#include "console/run/command_tail.h"
#include "console/run/error_trap.h"
#include "console/run/fatal_report.h"
#include "console/tty/charset.h"
#include "console/tty/console.h"
#include "console/tty/key_input.h"
#include "console/tty/signals.h"

namespace {

std::exception_ptr g_startUpFailure;

// Lack of memory before anything ran: the message alone, in the terminal's
// character set, written without allocating. Until the set is decided it is
// ASCII's, where the e-acute is a plain 'e'.
void WriteStartUpMemoryReport() {
  constexpr std::uint8_t kEAcute = 130;  // in code page 850
  WriteToStandardOutput("\r\nM");
  WriteToStandardOutput(GlyphBytes(GlyphsOf(TerminalCharacterSet(), AmbiguousWidth::OneCell), kEAcute));
  WriteToStandardOutput("moire insuffisante\r\n");
}

// The console is made here, after the character set that a report of lack
// of memory is written in.
void StartUp(int argc, char** argv, std::optional<Console>& console, KeySource keys) {
  DecideCharacterSet(std::setlocale(LC_CTYPE, "") != nullptr);
  console.emplace();
  KeepArguments(argc, argv);
  InitConsole();
  InstallKeySource(std::move(keys));
  InstallSignalHandlers();
}

}  // namespace

int RunProgram(int argc, char** argv, const std::function<void()>& entry, KeySource keys) {
  std::optional<Console> console;  // the run's one
  try {
    StartUp(argc, argv, console, std::move(keys));
  } catch (const std::bad_alloc&) {
    WriteStartUpMemoryReport();
    return 0;
  } catch (...) {
    g_startUpFailure = std::current_exception();
  }
  // A ServiceError of the start-up is a failure before the trap is armed.
  RunUnderTrap([&entry] {
    if (g_startUpFailure) std::rethrow_exception(g_startUpFailure);
    entry();
  });
  return 0;
}
