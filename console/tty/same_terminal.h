#pragma once
// Which terminal a descriptor reaches.

// Whether two descriptors reach the same terminal, by the kernel's number
// for it: /dev/tty and /dev/console stand for another terminal, and the one
// they stand for is compared. False when either is no terminal.
bool SameTerminal(int a, int b);

// The terminal that fd is, opened once more by its name with flags: a file
// of its own, whose flags (O_NONBLOCK, say) the descriptors shared with the
// shell do not get. -1 when fd is no terminal or its name does not open.
int OpenTerminalAgain(int fd, int flags);
