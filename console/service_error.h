#pragma once
// The one failure type of the console and file services: a numbered error
// that unwinds to the error trap. No operation returns an error code.

#include <cstdint>
#include <source_location>
#include <string_view>

struct ServiceError {
  int Number;
  // Where it was raised, as the report's XXXX:YYYY (file tag, line).
  std::uint16_t Segment;
  std::uint16_t Offset;

  explicit ServiceError(int number,
                        std::source_location where = std::source_location::current());
};

// The message of an error number, as code page 850 bytes.
std::string_view ErrorMessage(int number);
