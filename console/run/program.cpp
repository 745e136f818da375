// Start-up and the run; the trap and the end work are in error_trap.cpp.
#include "console/run/program.h"

#include <clocale>
#include <cstring>
#include <exception>
#include <langinfo.h>
#include <new>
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

// Lack of memory before anything ran: the message alone, in the locale's
// charset, written without allocating.
void WriteStartUpMemoryReport() {
  const char* codeset = nl_langinfo(CODESET);
  std::string_view eAcute = "e";
  if (TerminalIsUtf8())
    eAcute = "\xC3\xA9";
  else if (std::strcmp(codeset, "ISO-8859-1") == 0 || std::strcmp(codeset, "ISO-8859-15") == 0 ||
           std::strcmp(codeset, "CP1252") == 0)
    eAcute = "\xE9";
  else if (std::strcmp(codeset, "IBM850") == 0 || std::strcmp(codeset, "CP850") == 0 ||
           std::strcmp(codeset, "IBM437") == 0 || std::strcmp(codeset, "CP437") == 0)
    eAcute = "\x82";
  WriteToStandardOutput("\r\nM");
  WriteToStandardOutput(eAcute);
  WriteToStandardOutput("moire insuffisante\r\n");
}

void StartUp(int argc, char** argv) {
  DecideCharacterSet(std::setlocale(LC_CTYPE, "") != nullptr);
  KeepArguments(argc, argv);
  InitConsole();
  InstallKeySource(STDIN_FILENO);
  InstallSignalHandlers();
}

}  // namespace

int RunProgram(int argc, char** argv, const std::function<void()>& entry) {
  try {
    StartUp(argc, argv);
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
