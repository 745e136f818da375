#pragma once
// A read of the shown file that has to wait (a FIFO, a pipe, a terminal or
// another device with nothing to read yet) waits here, as a key wait does:
// the screen is presented first, signals are acted on, and the keys are
// taken in and watched for an Esc.

enum class FileInputWait {
  Readable,  // fd has something to read, has hung up or has failed (the read tells)
  EscTyped,  // an Esc key came meanwhile: the caller ends as at an Esc key
  Failed,    // the file and the keys cannot be waited for
};

// Returns once fd is readable or an Esc was typed. Keys other than Esc stay
// queued, in order, for the next key wait.
FileInputWait AwaitFileInput(int fd);
