// Any name resolves to a path or raises a numbered error of the table; it
// never crashes and never creates anything.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "console/base/service_error.h"
#include "console/files/file_names.h"

// The name is its own spelling as typed too, so every matching step runs.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view name(reinterpret_cast<const char*>(data), size);
  try {
    (void)ResolveName(name, name);
  } catch (const ServiceError& e) {
    switch (e.Number) {
      case 52:
      case 53:
      case 54:
      case 57:
      case 64:
      case 67:
      case 68:
      case 70:
      case 75:
      case 76: break;
      default: std::abort();
    }
  }
  return 0;
}
