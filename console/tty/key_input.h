#pragma once
// The bytes of key input below the console: where they come from, the bytes
// of the keystroke being decoded, and the one way a byte is taken in. The
// keyboard (keyboard.h) reads keys from here; the console drains the
// terminal's last answer from here when it gives the terminal back.

#include <chrono>
#include <optional>
#include <string>

#include "console/keys/key_decoder.h"

using KeyClock = std::chrono::steady_clock;

enum class KeySource { Undecided, Console, Redirected, Closed };

struct KeyInput {
  KeySource Source = KeySource::Undecided;
  int Fd = 0;
  std::optional<KeyDecoderOptions> Options;
  // The bytes of the keystroke being decoded, and when the last one came.
  std::string Pending;
  KeyClock::time_point LastByteAt;
  // Inside a sequence cut at its longest: its rest is discarded as it comes.
  CutSequence Cut = CutSequence::None;
};

// The one key input of the program.
KeyInput& TheKeyInput();

// Keys from fd: the console when it is a terminal, "no input" when it is
// closed, else redirected input. Console input is decoded with options when
// given, else with the terminal's settings. Forgets the pending bytes.
void DecideKeySource(int fd, std::optional<KeyDecoderOptions> options);

// The descriptor keys are read from: the console's or the redirected
// input's; -1 when there is none (not decided yet, or closed).
int KeyInputFd();

// The decoder's options for console input now.
KeyDecoderOptions DecoderOptions();

// When the lone-Esc wait of the pending bytes runs out.
KeyClock::time_point EscDeadline();

// Waits until the input is readable or the deadline passes (none: no
// limit); with watchSignals, a noted signal ends the wait too. The input's
// poll events, 0 when the wait ended otherwise, -1 when it cannot wait.
int WaitForInput(std::optional<KeyClock::time_point> deadline, bool watchSignals);

// Decodes the first keystroke of the pending bytes; once it is complete, its
// bytes are taken from them and a sequence cut at its longest is noted.
DecodedKey TakePendingKeystroke(bool waitExpired);

// Discards what has come of the rest of a cut sequence; true once its end
// has come (the cut is over then).
bool SkipRestOfCutSequence();

enum class ByteIntake { Taken, NotNow, Ended };
// Reads one byte of the input into the pending bytes. NotNow after an
// interruption; Ended at the end of the input or when reading fails.
ByteIntake TakeInByte();

// At the end, while the terminal is still raw: takes in the terminal's
// device attributes answer when it has not been read yet, so that it is not
// left for the shell, waiting for it until it is due at the latest
// (TerminalAnswerDeadline). Keys met on the way are dropped. Never throws.
void DiscardAwaitedTerminalAnswer() noexcept;
