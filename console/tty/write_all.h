#pragma once
// The one way the program writes bytes out, to the terminal drawn on or to
// standard output: every byte, continued after short writes and
// interruptions, waiting for room while the descriptor takes nothing (a
// terminal whose output is held, a pipe nobody reads), without ever waiting
// where a termination signal could not end the wait.

#include <string_view>

// How long a write may wait for room.
enum class RoomWait {
  UntilTermination,  // as long as it takes, unless a termination signal is noted
  Bounded,           // kRestoreWriteWaitMilliseconds at most, through every signal
};

enum class WriteEnd {
  Done,    // every byte went
  Held,    // no room came in time, or a termination signal came first
  Failed,  // the descriptor is gone or refuses (EPIPE, EIO, EBADF, ...)
};

// On a blocking descriptor (standard output is shared, so it is never made
// non-blocking) the room is waited for before each write, and a write takes
// at most PIPE_BUF bytes, which a pipe with room takes without waiting; a
// blocking terminal is written through an open of its own that never
// blocks, when it can be opened. A non-blocking descriptor is written at
// once, whole when it takes it.
WriteEnd WriteAll(int fd, std::string_view bytes, RoomWait wait);
