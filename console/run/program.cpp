// Start-up and the run; the trap and the end work are in error_trap.cpp.
#include "console/run/program.h"

#include <unistd.h>
#include <clocale>
#include <cstdint>
#include <exception>
#include <new>
#include <optional>

#include "console/files/files_state.h"
#include "console/run/command_tail.h"
#include "console/run/error_trap.h"
#include "console/run/fatal_report.h"
#include "console/run/program_state.h"
#include "console/tty/console.h"
#include "console/tty/key_input.h"
#include "console/tty/locale_character_set.h"
#include "console/tty/signals.h"

namespace {

// Lack of memory before anything ran: the message alone, in the terminal's
// character set, written without allocating.
void WriteStartUpMemoryReport(const CharacterSet& set) {
  constexpr std::uint8_t kEAcute = 130;  // in code page 850
  WriteToStandardOutput("\r\nM");
  WriteToStandardOutput(GlyphBytes(GlyphsFor(set, AmbiguousWidth::OneCell), kEAcute));
  WriteToStandardOutput("moire insuffisante\r\n");
}

}  // namespace

int RunProgram(int argc, char** argv, const std::function<void()>& entry, KeySource keys) {
  // The set first, without allocating: a report of lack of memory is
  // written in it.
  const CharacterSet set = LocaleCharacterSet(std::setlocale(LC_CTYPE, "") != nullptr);
  // The run's state, one for each layer.
  std::optional<Program> program;
  std::optional<Files> files;
  std::optional<Console> console;
  std::exception_ptr startUpFailure;
  try {
    program.emplace();
    files.emplace();
    console.emplace(set);
    KeepArguments(argc, argv);
    OpenConsole();
    InstallKeySource(std::move(keys));
    InstallSignalHandlers();
  } catch (const std::bad_alloc&) {
    WriteStartUpMemoryReport(set);
    return 0;
  } catch (...) {
    startUpFailure = std::current_exception();
  }
  // A ServiceError of the start-up is a failure before the trap is armed.
  RunUnderTrap([&entry, &startUpFailure] {
    if (startUpFailure) std::rethrow_exception(startUpFailure);
    entry();
  });
  return 0;
}
