#pragma once
// The two requests answered without a run: a command tail of exactly
// "--help" or "--version" (after its leading blanks). Every other tail is a
// file name, "-h" and "-V" included; a file called --help is ./--help.

#include <string>
#include <string_view>

#include "console/screen/character_set.h"

enum class InfoRequest { None, Help, Version };

// Decides from the joined command tail.
InfoRequest InfoRequestOf(std::string_view commandTail);
// The answer's text, in UTF-8.
std::string InfoText(InfoRequest request);
// utf8 in the character set, as the screen draws its
// texts: a letter that the set lacks is its ASCII look-alike, and outside
// UTF-8 a character that code page 850 lacks is '?'.
std::string InCharset(std::string_view utf8, const CharacterSet& set);
// Writes the answer to a request in the command tail on standard output, in
// the locale's character set, and says whether there was one. Touches no
// file and no terminal setting.
bool AnswerInfoRequest(int argc, const char* const* argv);
