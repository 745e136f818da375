#pragma once
// The command tail: the text after the program's name, as the file name.

#include <string>
#include <string_view>

// Start-up: keeps the arguments as the command tail, and hands the name in
// it as typed down to the opening of files, for matching only.
void KeepArguments(int argc, const char* const* argv);
// The file name from the command tail (kept at start-up).
std::string CommandTail();
// The rule itself: leading blanks skipped, copy up to CR or NUL, a-z upper-cased.
std::string CommandTailOf(std::string_view tail);
// The same name before its letters are upper-cased.
std::string NameAsTypedOf(std::string_view tail);
// The command tail of a platform that passes a list of arguments: the
// arguments after the program's name, joined with one blank between each two.
std::string JoinArguments(int argc, const char* const* argv);
