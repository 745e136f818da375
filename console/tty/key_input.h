#pragma once
// Where keys come from, installed at start-up, and the one way their bytes
// are read: one byte per read into the key stream (key_stream.h), which
// decodes them. The input pump (input_pump.h) reads them, for the key wait
// (key_wait.h), the read of the shown file that waits (file_input_wait.h),
// the end's last drain of the terminal's answer and the fatal report's key.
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

struct ConsoleState;

using KeyClock = std::chrono::steady_clock;

// A source of key strings; nothing once it has none left (as redirected
// keys that run out).
using KeyReader = std::function<std::optional<std::string>()>;

// Where keys come from: a descriptor (the program's is standard input), or
// a reader of key strings, through which no descriptor is read for keys.
using KeySource = std::variant<int, KeyReader>;

enum class KeyOrigin { None, Terminal, ByteKeys, Closed, Reader };

// The key input of a run (console_state.h). With none installed, no key can
// come.
struct KeyInput {
  KeyOrigin Origin = KeyOrigin::None;
  int Fd = -1;
  KeyReader Reader;
  KeyStream Keys;
  // The answers of the terminal drawn on when keys come from elsewhere
  // (TerminalAnswerFd, terminal.h), decoded apart from the keys.
  KeyStream Answers;
};

// Start-up, on the run's console: keys from source. A terminal's keys are
// decoded; a file's or a pipe's bytes are one key each; a closed descriptor
// gives no key (the first key read ends the program), even when a later
// open reuses its number.
void InstallKeySource(KeySource source);

// The descriptor keys are read from, -1 when there is none (none installed
// yet, closed, or keys from a reader).
int KeyInputFd();

// The decoder's options for the console's terminal input now.
KeyDecoderOptions DecoderOptions(const ConsoleState& console);

enum class ByteRead { Taken, NotNow, Ended };
// Reads one byte of fd into stream. NotNow when none is there or the read
// was interrupted; Ended at the end of the input or when reading fails.
ByteRead ReadKeyByte(const ConsoleState& console, int fd, KeyStream& stream);

// Acts on a terminal's answer to the start-up queries, wherever it came.
void ActOnAnswer(ConsoleState& console, const Keystroke& answer);

// At the end, while the terminal is still raw: takes in the terminal's
// answers to the start-up queries up to the device attributes answer when it
// has not been read yet, so that nothing is left for the shell, waiting for
// it until it is due at the latest (TerminalAnswerDeadline). Answers met on
// the way are acted on (a width answer still narrows the last frame); keys
// are dropped. Never throws.
void DiscardAwaitedTerminalAnswer(ConsoleState& console) noexcept;
