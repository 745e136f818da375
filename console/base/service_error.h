#pragma once
// The one failure type of the console and file services: a numbered error
// that unwinds to the error trap. No operation returns an error code.

#include <cstdint>
#include <string_view>

struct ServiceError {
  int Number;
  // Where it was raised, as the report's XXXX:YYYY (file tag, line).
  std::uint16_t Segment;
  std::uint16_t Offset;

  // The builtins (not std::source_location) so that clang's fuzzing builds
  // with this standard library compile too.
  explicit ServiceError(int number, const char* file = __builtin_FILE(), int line = __builtin_LINE());
};

// The message of an error number, as code page 850 bytes.
std::string_view ErrorMessage(int number);
