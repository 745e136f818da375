#pragma once
// The key bytes of one input, from the bytes read to the keystrokes and
// answers they make: the bytes of the keystroke still being decoded, the
// rest of a sequence cut at its longest, and the lone-Esc wait. No I/O: the
// caller reads the bytes, feeds them in with the time they came, and waits
// for more until Deadline().
//
// Each byte is decoded once, when it is fed in: complete keystrokes are kept
// in order until they are taken, and only the incomplete one is held as
// bytes (at most one sequence of kMaxSequenceLength). A complete keystroke
// is queued as its key string's bytes in a record of three bytes, so that
// keys pasted by the million while nobody takes them cost a few MB; the
// terminal's answers, which are rare, wait apart with what they say.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "console/keys/key_decoder.h"

class KeyStream {
 public:
  using Clock = std::chrono::steady_clock;

  // How the bytes make keys: decoded as a terminal's keys, or one byte per
  // key as it is (keys from a file or a pipe).
  enum class Form { Terminal, ByteKeys };
  KeyStream() = default;
  explicit KeyStream(Form form) : form_(form) {}

  // Bytes that came at `at`, decoded with options as far as they make
  // complete keystrokes.
  void Feed(std::string_view bytes, Clock::time_point at, const KeyDecoderOptions& options);

  // A complete keystroke or answer is there to take.
  bool Ready() const { return !complete_.empty(); }

  // The next keystroke or answer: a complete one when there is one, else,
  // once `now` has reached Deadline(), the held bytes settled (a lone ESC is
  // the Esc key, a cut sequence whose rest stopped coming is over). Nothing
  // while the held bytes may still become more.
  std::optional<Keystroke> Take(Clock::time_point now, const KeyDecoderOptions& options);

  // When the held bytes settle without more coming: the lone-Esc wait after
  // the last byte. None while nothing is held.
  std::optional<Clock::time_point> Deadline() const;

  // Whether an Esc key is among the keystrokes not yet taken, counting the
  // held bytes as settled when `now` has reached Deadline(). Takes nothing.
  bool EscWaiting(Clock::time_point now, const KeyDecoderOptions& options) const;

  // No keystroke complete and no byte held.
  bool Empty() const { return complete_.empty() && held_.empty() && cut_ == CutSequence::None; }

 private:
  // A complete keystroke in the queue: the bytes of its key string, or a
  // mark where the next of the answers kept apart comes.
  struct QueuedKey {
    std::uint8_t Length = 0;  // of the key string, or kAnswerMark
    char Bytes[2] = {};
  };
  static constexpr std::uint8_t kAnswerMark = 0xFF;

  void Decode(bool waitOver, const KeyDecoderOptions& options);
  void Push(Keystroke keystroke);

  Form form_ = Form::Terminal;
  std::deque<QueuedKey> complete_;
  std::deque<Keystroke> answers_;        // in order, each at its mark in complete_
  std::size_t escsComplete_ = 0;         // Esc keys among complete_
  std::string held_;                     // the bytes of the keystroke being decoded
  CutSequence cut_ = CutSequence::None;  // inside the rest of a cut sequence
  Clock::time_point lastByteAt_{};
};
