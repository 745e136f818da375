#pragma once
// The rules of file names as the user types them: device words, the drive
// mark, forbidden characters, and the matching of a name against the host's
// case-sensitive directories.

#include <string>
#include <string_view>

// The device word a name begins with ("KYBD", "COM1", ... "PIPE", upper
// case) when its fifth character is ":"; empty when it holds none.
std::string_view DeviceWordOf(std::string_view name);

// Whether the text after a serial port's colon is a well-formed option
// list: speed, parity, data bits, stop bits, then option words.
bool IsValidSerialOptions(std::string_view options);

// The name without the blanks at its end (the command tail keeps them).
std::string_view WithoutTrailingBlanks(std::string_view name);

// Whether the name's last component as typed (trailing blanks aside) is
// empty, "." or "..": the name ends in "\\" or "/", or in a dot component.
// Such a name names a directory, never a file to be created.
bool NamesADirectory(std::string_view name);

// The host path that fileName resolves to, matched against the file system
// component by component: upper case, then as the user typed it (asTyped,
// the same name before upper-casing; ignored when it is another name), then
// any entry equal ignoring case. Error 64 or 68 when a rule of names is broken.
std::string ResolveName(std::string_view fileName, std::string_view asTyped = {});
