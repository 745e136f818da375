#pragma once
// A read of the shown file that has to wait (a FIFO, a pipe, a terminal or
// another device with nothing to read yet) waits here, as a key wait does:
// the screen is presented first, signals are acted on, and the keys are
// watched for an Esc.

// Returns once fd has something to read, has hung up or has failed (the
// read that follows tells which). An Esc typed meanwhile ends the program as
// the pager's own Esc test does: the cursor to column 1 of its row, then the
// end. Other keys stay queued, in order, for the next key wait.
void AwaitFileInput(int fd);
