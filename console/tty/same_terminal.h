#pragma once
// Whether two descriptors reach the same terminal, by the kernel's number
// for it: /dev/tty and /dev/console stand for another terminal, and the one
// they stand for is compared. False when either is no terminal.
bool SameTerminal(int a, int b);
