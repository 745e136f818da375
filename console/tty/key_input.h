#pragma once
// Where keys come from, installed at start-up, and the one way their bytes
// are read: one byte per read into the key stream (key_stream.h), which
// decodes them. The key wait (key_wait.h) takes keys from here, the read of
// the shown file that waits (file_input_wait.h) feeds it meanwhile, and the
// console drains the terminal's last answer from here when it gives the
// terminal back.
//
// Bytes are read one at a time, only when a key is wanted or a wait watches
// the keys: keys typed ahead stay queued in the terminal, and the rest of a
// key file stays unread, until the calls that use them.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <variant>

#include "console/keys/key_decoder.h"
#include "console/keys/key_stream.h"

using KeyClock = std::chrono::steady_clock;

// A source of key strings; nothing once it has none left (as redirected
// keys that run out).
using KeyReader = std::function<std::optional<std::string>()>;

// Where keys come from: a descriptor (the program's is standard input), or
// a reader of key strings, through which no descriptor is read for keys.
using KeySource = std::variant<int, KeyReader>;

// Start-up: keys from source. A terminal's keys are decoded; a file's or a
// pipe's bytes are one key each; a closed descriptor gives no key (the first
// key read ends the program), even when a later open reuses its number.
void InstallKeySource(KeySource source);

// The descriptor keys are read from, -1 when there is none (none installed
// yet, closed, or keys from a reader).
int KeyInputFd();

enum class KeyOrigin { None, Terminal, ByteKeys, Closed, Reader };

struct KeyInput {
  KeyOrigin Origin = KeyOrigin::None;
  int Fd = -1;
  KeyReader Reader;
  KeyStream Keys;
  // The answers of the terminal drawn on when keys come from elsewhere
  // (TerminalAnswerFd, terminal.h), decoded apart from the keys.
  KeyStream Answers;
};

// The one key input of the program, as installed at start-up; with none
// installed, no key can come and the first key read ends the program.
KeyInput& TheKeyInput();

// The decoder's options for terminal input now.
KeyDecoderOptions DecoderOptions();

enum class ByteRead { Taken, NotNow, Ended };
// Reads one byte of fd into stream. NotNow when none is there or the read
// was interrupted; Ended at the end of the input or when reading fails.
ByteRead ReadKeyByte(int fd, KeyStream& stream);

// Acts on a terminal's answer to the start-up queries, wherever it came.
void ActOnAnswer(const Keystroke& answer);

// At the end, while the terminal is still raw: takes in the terminal's
// answers to the start-up queries up to the device attributes answer when it
// has not been read yet, so that nothing is left for the shell, waiting for
// it until it is due at the latest (TerminalAnswerDeadline). Answers met on
// the way are acted on (a width report still narrows the last frame); keys
// are dropped. Never throws.
void DiscardAwaitedTerminalAnswer() noexcept;
