#include "console/keys/key_stream.h"

#include "console/keys/key_strings.h"

void KeyStream::Push(Keystroke keystroke) {
  if (keystroke.Key == kEscKey) ++escsComplete_;
  QueuedKey queued;
  // An answer waits apart with its report, as would a key string too long
  // for a record, which the decoder never gives.
  if (keystroke.Answer != TerminalAnswer::None || keystroke.Key.size() > sizeof queued.Bytes) {
    queued.Length = kAnswerMark;
    answers_.push_back(std::move(keystroke));
  } else {
    queued.Length = static_cast<std::uint8_t>(keystroke.Key.size());
    keystroke.Key.copy(queued.Bytes, keystroke.Key.size());
  }
  complete_.push_back(queued);
}

void KeyStream::Feed(std::string_view bytes, Clock::time_point at, const KeyDecoderOptions& options) {
  if (bytes.empty()) return;
  lastByteAt_ = at;
  if (form_ == Form::ByteKeys) {
    for (char byte : bytes) Push({std::string(1, byte)});
    return;
  }
  held_.append(bytes);
  Decode(false, options);
}

// Turns the held bytes into complete keystrokes as far as they go; with
// waitOver no more bytes are expected, so everything held is settled.
void KeyStream::Decode(bool waitOver, const KeyDecoderOptions& options) {
  for (;;) {
    if (cut_ != CutSequence::None) {
      // A cut sequence is one keystroke without key string, up to the end
      // of its rest; none of its bytes is a key.
      const CutRest rest = SkipCutSequence(held_, cut_);
      held_.erase(0, rest.Consumed);
      if (!rest.Ended) {
        if (!waitOver) return;
        held_.clear();  // an ESC held as the start of ST
      }
      cut_ = CutSequence::None;
      Push({});
      continue;
    }
    if (held_.empty()) return;
    const DecodeStep decoded = DecodeKey(held_, waitOver, options);
    if (decoded.NeedMore) return;
    held_.erase(0, decoded.Consumed);
    if (decoded.Cut != CutSequence::None) {
      cut_ = decoded.Cut;
      continue;
    }
    Push(decoded);
  }
}

std::optional<Keystroke> KeyStream::Take(Clock::time_point now, const KeyDecoderOptions& options) {
  if (complete_.empty()) {
    const std::optional<Clock::time_point> deadline = Deadline();
    if (!deadline || now < *deadline) return std::nullopt;
    Decode(true, options);
    if (complete_.empty()) return std::nullopt;
  }
  const QueuedKey queued = complete_.front();
  complete_.pop_front();
  Keystroke keystroke;
  if (queued.Length == kAnswerMark) {
    keystroke = std::move(answers_.front());
    answers_.pop_front();
  } else {
    keystroke.Key.assign(queued.Bytes, queued.Length);
  }
  if (keystroke.Key == kEscKey) --escsComplete_;
  return keystroke;
}

std::optional<KeyStream::Clock::time_point> KeyStream::Deadline() const {
  if (held_.empty() && cut_ == CutSequence::None) return std::nullopt;
  return lastByteAt_ + std::chrono::milliseconds(kLoneEscWaitMilliseconds);
}

bool KeyStream::EscWaiting(Clock::time_point now, const KeyDecoderOptions& options) const {
  if (escsComplete_ > 0) return true;
  const std::optional<Clock::time_point> deadline = Deadline();
  if (!deadline || now < *deadline || cut_ != CutSequence::None) return false;
  // The held bytes as they settle: at most one sequence.
  std::string_view rest = held_;
  while (!rest.empty()) {
    const DecodeStep decoded = DecodeKey(rest, true, options);
    if (decoded.Key == kEscKey) return true;
    rest.remove_prefix(decoded.Consumed);
  }
  return false;
}
