// Any bytes, arriving in any reads with the escape wait running out between
// any of them: the decoder never crashes, every result is no key or a key
// string of the tables, an answer never has a key string, an Esc key that
// leaves bytes behind stands before an answer, nothing is held back once the
// wait has run out nor beyond the longest sequence, and without a run-out
// wait the way the bytes were split changes nothing.
// The key stream fed the same reads gives the same keystrokes as the
// decoder (unless a sequence was cut at the bound, whose rest the stream
// swallows), holds nothing once the wait has run out, and its Esc check
// says exactly whether an Esc is among what it gives at that time.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "console/keys/key_decoder.h"
#include "console/keys/key_stream.h"
#include "console/keys/key_strings.h"
#include "fuzz_input.h"

namespace {

[[noreturn]] void Fail() { std::abort(); }

// The second bytes of the extended keys that have a key string.
bool IsExtendedCode(std::uint8_t code) {
  return code == 3 || code == 15 || (code >= 16 && code <= 25) || (code >= 30 && code <= 38) ||
         (code >= 44 && code <= 50) || (code >= 59 && code <= 68) || (code >= 71 && code <= 73) || code == 75 ||
         code == 77 || (code >= 79 && code <= 140);
}

bool IsKeyString(const std::string& key) {
  if (key.size() == 1) {
    auto byte = static_cast<std::uint8_t>(key[0]);
    return byte != 0 && byte != 224 && byte != 240 && byte != 253;
  }
  return key.size() == 2 && key[0] == '\0' && IsExtendedCode(static_cast<std::uint8_t>(key[1]));
}

// The longest sequence, behind an Alt prefix; holding more than this back
// would let a hostile stream pile up.
constexpr std::size_t kMostHeldBack = kMaxSequenceLength + 1;

struct Event {
  std::string Key;
  TerminalAnswer Answer;
  friend bool operator==(const Event&, const Event&) = default;
};

// Decodes what can be settled now; with waitOver everything.
bool g_cutSeen = false;
bool* const cut = &g_cutSeen;

void Drain(std::string& pending, bool waitOver, const KeyDecoderOptions& options, std::vector<Event>& events) {
  while (!pending.empty()) {
    DecodeStep key = DecodeKey(pending, waitOver, options);
    if (key.NeedMore) {
      if (waitOver || !key.Key.empty() || pending.size() > kMostHeldBack) Fail();
      return;
    }
    if (key.Consumed < 1 || key.Consumed > pending.size()) Fail();
    if (!key.Key.empty() && !IsKeyString(key.Key)) Fail();
    if (key.Answer != TerminalAnswer::None && !key.Key.empty()) Fail();
    if (key.Answer == TerminalAnswer::CursorPosition) {
      if (key.AnswerColumn < 1 || key.AnswerRow < (options.CursorAnswerAwaited ? 1 : 2)) Fail();
    }
    if (key.Key == kEscKey && key.Consumed == 1 && pending.size() > 1) {
      // ESC ESC and an answer: the Esc key, then the answer, whole.
      DecodeStep answer = DecodeKey(std::string_view(pending).substr(1), waitOver, options);
      if (pending[1] != '\x1b' || answer.NeedMore || !answer.Key.empty() || answer.Consumed < 3) Fail();
    }
    if (key.Cut != CutSequence::None) *cut = true;
    events.push_back({key.Key, key.Answer});
    pending.erase(0, key.Consumed);
  }
}

// Takes what the stream gives at now, checking its Esc check first.
void TakeFromStream(KeyStream& stream, KeyStream::Clock::time_point now, const KeyDecoderOptions& options,
                    std::vector<Event>& events) {
  const bool escWaiting = stream.EscWaiting(now, options);
  bool escTaken = false;
  while (const std::optional<Keystroke> keystroke = stream.Take(now, options)) {
    if (!keystroke->Key.empty() && !IsKeyString(keystroke->Key)) Fail();
    escTaken = escTaken || keystroke->Key == kEscKey;
    events.push_back({keystroke->Key, keystroke->Answer});
  }
  if (escWaiting != escTaken) Fail();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput in{data, size};
  // UTF-8, an 8-bit set, and a set of several bytes per character.
  static const CharacterSet kLatin1 = CharacterSetNamed("ISO-8859-1");
  static const CharacterSet kGb18030 = CharacterSetNamed("GB18030");
  KeyDecoderOptions options;
  std::uint8_t flags = in.Next();
  if ((flags & 1) != 0) options.Charset = (flags & 64) != 0 ? &kGb18030 : &kLatin1;
  options.KittyKeys = (flags & 2) != 0;
  options.CursorAnswerAwaited = (flags & 32) != 0;
  // Mostly the usual erase characters, sometimes any byte.
  options.EraseChar = (flags & 4) ? in.Next() : (flags & 8) ? 8 : 127;
  // Keys typed faster than the wait: no wait runs out before the end.
  const bool neverWait = (flags & 16) != 0;

  // Reads: a header byte gives the length and whether the wait ran out
  // after it.
  std::string pending, all;
  std::vector<Event> events, streamEvents;
  bool anyWaitExpired = false;
  g_cutSeen = false;
  KeyStream stream;
  // The reads come at once, unless the wait runs out after one.
  const KeyStream::Clock::duration wait = std::chrono::milliseconds(kLoneEscWaitMilliseconds);
  KeyStream::Clock::time_point now{};
  while (in.size > 0) {
    std::uint8_t header = in.Next();
    std::size_t length = header & 0x1F;
    std::string read;
    while (length-- > 0 && in.size > 0) read.push_back(static_cast<char>(in.Next()));
    pending += read;
    all += read;
    Drain(pending, false, options, events);
    stream.Feed(read, now, options);
    TakeFromStream(stream, now, options, streamEvents);
    if ((header & 0x80) && !neverWait) {
      Drain(pending, true, options, events);
      anyWaitExpired = true;
      now += wait;
      TakeFromStream(stream, now, options, streamEvents);
    }
  }
  Drain(pending, true, options, events);
  if (!pending.empty()) Fail();
  TakeFromStream(stream, now + wait, options, streamEvents);
  if (!stream.Empty() || stream.Deadline()) Fail();
  if (!g_cutSeen && streamEvents != events) Fail();

  if (!anyWaitExpired) {
    std::string whole = all;
    std::vector<Event> atOnce;
    Drain(whole, false, options, atOnce);
    Drain(whole, true, options, atOnce);
    if (atOnce != events) Fail();
  }
  return 0;
}
