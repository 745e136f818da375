// STUB: to be replaced by binary file access.
#include "console/binary_file.h"
#include "console/service_error.h"
void OpenBinary(std::string_view, int) { throw ServiceError(75); }
void ReadByteAt(int, std::int64_t, std::uint8_t& buffer) { buffer = 0; }
bool AtEnd(int) { return true; }
void CloseBinary(int) {}
void CloseAllFiles() {}
std::string ResolveName(std::string_view name) { return std::string(name); }
