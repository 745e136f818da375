#include "console/run/command_tail.h"

#include "console/screen/ascii_case.h"

namespace {

std::string g_arguments;

}  // namespace

void KeepArguments(int argc, const char* const* argv) { g_arguments = JoinArguments(argc, argv); }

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
    name += UpperAscii(byte);
  }
  return name;
}
