// Command tail, start-up, program end and the signals acted on in the main
// flow. The trap and the fatal report are in error_trap.cpp.
#include "console/run/program.h"

#include <clocale>
#include <cstring>
#include <exception>
#include <langinfo.h>
#include <new>

#include "console/files/binary_file.h"
#include "console/tty/console.h"
#include "console/run/error_trap.h"
#include "console/screen/glyphs.h"
#include "console/tty/keyboard.h"
#include "console/tty/signals.h"

namespace {

std::string g_arguments;
std::exception_ptr g_startUpFailure;
// The environment's LC_CTYPE could be set (it is installed).
bool g_localeSet = false;

// Lack of memory before anything ran: the message alone, in the locale's
// charset, written without allocating. A locale that is named but not
// installed is judged by its name, as the screen is.
void WriteStartUpMemoryReport() {
  const char* codeset = nl_langinfo(CODESET);
  std::string_view eAcute = "e";
  if (g_localeSet ? CodesetIsUtf8(codeset) : LocaleNameSaysUtf8())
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
  g_localeSet = std::setlocale(LC_CTYPE, "") != nullptr;
  g_arguments = JoinArguments(argc, argv);
  InitConsole();
  InitKeyboard();
  InstallSignalHandlers();
}

}  // namespace

std::string JoinArguments(int argc, const char* const* argv) {
  std::string joined;
  for (int index = 1; index < argc; ++index) {
    if (index > 1) joined += ' ';
    joined += argv[index];
  }
  return joined;
}

std::string CommandTail() { return CommandTailOf(g_arguments); }

std::string CommandTailOf(std::string_view tail) {
  std::size_t start = 0;
  while (start < tail.size() && tail[start] == ' ') ++start;
  std::string name;
  for (std::size_t index = start; index < tail.size(); ++index) {
    char byte = tail[index];
    if (byte == '\r' || byte == '\0') break;
    if (byte >= 'a' && byte <= 'z') byte = static_cast<char>(byte - 'a' + 'A');
    name += byte;
  }
  return name;
}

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

void ResetProgramForTest() {
  ResetTrap();
  ClearPendingSignals();
}
