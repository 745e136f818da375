#pragma once
// A read of the shown file that has to wait (a FIFO, a pipe, a terminal or
// another device with nothing to read yet) waits here, as a key wait does
// (input_pump.h): the screen presented, signals acted on, and the keys taken
// in and watched for an Esc and for their end.

enum class FileInputWait {
  Readable,   // fd has something to read, has hung up or has failed (the read tells)
  EscTyped,   // an Esc key came meanwhile: the caller ends as at an Esc key
  KeysEnded,  // no key can come any more, or a termination signal came: the run ends
  Failed,     // the file and the keys cannot be waited for
};

struct FileInputWaited {
  FileInputWait End = FileInputWait::Readable;
  short Events = 0;  // fd's poll events, for Readable
};

// Returns once fd is readable or an Esc was typed. Keys other than Esc stay
// queued, in order, for the next key wait. The end of the keys (their end of
// file, a hang-up, a failing read) is KeysEnded as soon as no key is queued
// before it, as the next key read would meet it.
//
// fdIsTheTerminal: fd reads the terminal drawn on, whose answers to the
// start-up queries are read apart from the keys. While they are still due,
// fd is not watched: the answers go to the answer reader, never into the
// file's bytes. Once their time has run out they are no longer awaited, and
// whatever the terminal sends is the file's.
FileInputWaited AwaitFileInput(int fd, bool fdIsTheTerminal = false);
