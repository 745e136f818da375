#pragma once
// Random access to the bytes of a file by file number (1..255), one byte per
// read at 1-based positions. A stored file is read with no buffer or cache
// in between; a device (a pipe, a FIFO, a terminal) is read in sequence and
// the bytes it delivered are kept (kept_bytes.h), so that its positions
// read as a stored file's do.

#include <cstdint>
#include <string_view>

// What an open file number holds.
struct OpenFileRecord {
  int Handle = -1;          // the host's file descriptor
  bool IsDevice = false;    // character device, FIFO or socket: read in sequence
  bool EndReached = false;  // the last read delivered no byte
};

// The name as the user typed it, before its letters were upper-cased, kept
// at start-up: OpenBinary matches the same name in this spelling too.
void KeepNameAsTyped(std::string_view typed);
// Opens name (code page bytes, as typed) under fileNumber. Errors 52..76;
// 54 for the device keys come from (their terminal, pipe, FIFO or socket),
// by any of its names (a stored file that keys are also read from opens).
void OpenBinary(std::string_view name, int fileNumber);
// What a read gives: the byte (or, past the end, byte 0 and AtEnd); or,
// while the read of a device waited for its next byte, an Esc key typed, or
// the end of the key input or a termination signal. Then nothing was read,
// and the caller ends the program: as at an Esc key, or at once.
enum class ReadOutcome { Read, EscTyped, InputEnded };
// Reads the byte at position into buffer; past the end: byte 0 and AtEnd.
// On a device a position beyond the bytes delivered takes the bytes up to
// it; one delivered but no longer kept raises 63. A FIFO ends once a writer
// came and went: before its first writer its read waits.
ReadOutcome ReadByteAt(int fileNumber, std::int64_t position, std::uint8_t& buffer);
// Whether a read at position can give the file's byte there: false for a
// position below 1 and for a byte a device delivered that is no longer kept.
bool CanReadAt(int fileNumber, std::int64_t position);
bool AtEnd(int fileNumber);
void CloseBinary(int fileNumber);
// Closes every open file number (the program's end); when a close fails,
// the others are still closed and the first failure is raised.
void CloseAllFiles();
