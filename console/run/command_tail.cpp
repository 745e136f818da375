#include "console/run/command_tail.h"

#include "console/base/ascii_case.h"
#include "console/files/binary_file.h"
#include "console/run/program_state.h"

void KeepArguments(int argc, const char* const* argv) {
  std::string& arguments = TheProgram().Arguments;
  arguments = JoinArguments(argc, argv);
  KeepNameAsTyped(NameAsTypedOf(arguments));
}

std::string JoinArguments(int argc, const char* const* argv) {
  std::string joined;
  for (int index = 1; index < argc; ++index) {
    if (index > 1) joined += ' ';
    joined += argv[index];
  }
  return joined;
}

std::string CommandTail() { return CommandTailOf(TheProgram().Arguments); }

std::string CommandTailOf(std::string_view tail) { return UpperCasedAscii(NameAsTypedOf(tail)); }

std::string NameAsTypedOf(std::string_view tail) {
  std::size_t start = 0;
  while (start < tail.size() && tail[start] == ' ') ++start;
  // The length 2 keeps the NUL in the set; a bare literal would end before it.
  const std::size_t end = tail.find_first_of(std::string_view("\r\0", 2), start);
  // Without CR or NUL, end is npos and the count covers the rest; " ab\rc" gives start 1, end 3,
  // "ab".
  return std::string(tail.substr(start, end - start));
}
