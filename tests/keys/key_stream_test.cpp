#include "console/keys/key_stream.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using Clock = KeyStream::Clock;
using namespace std::chrono_literals;

// Escape sequences, named.
constexpr std::string_view kEsc = "\x1b";
const std::string kCsi = "\x1b[";
const std::string kDcs = "\x1bP";
const std::string kSt = "\x1b\\";
// Built from kCsi, so it must stay below it: these strings are initialized in the order they are
// written.
const std::string kPageUp = kCsi + "5~";
const std::string kF1 = "\x1bOP";
const std::string kCtrlUp = kCsi + "1;5A";
// Also the first two bytes of kF1, so the stream can tell the two apart only by a third byte or by
// the wait running out.
const std::string kAltShiftO = "\x1bO";
const std::string kAltEsc = "\x1b\x1b";
const std::string kDeviceAttributes = kCsi + "?62c";
const std::string kCursorReport = kCsi + "2;3R";
const std::string kEAcute = "\xc3\xa9";

const KeyDecoderOptions kUtf8{127, &Utf8CharacterSet()};
const Clock::time_point kStart = Clock::time_point() + 1h;
const Clock::duration kLoneEscWait = std::chrono::milliseconds(kLoneEscWaitMilliseconds);

// The braces pick the initializer-list constructor, giving a string of exactly two characters. A
// plain literal starting with NUL would be cut to an empty string.
std::string Extended(int scanCode) { return std::string{'\0', static_cast<char>(scanCode)}; }

// Every keystroke the stream gives up to `now`, as key strings; an answer
// shows as "<answer>".
std::vector<std::string> TakeAll(KeyStream& stream, Clock::time_point now) {
  std::vector<std::string> keys;
  while (const std::optional<Keystroke> keystroke = stream.Take(now, kUtf8))
    keys.push_back(keystroke->Answer == TerminalAnswer::None ? keystroke->Key : "<answer>");
  return keys;
}

// Keys typed ahead in one burst, fed cut into two reads at every place: no
// lone-Esc wait runs out between the reads, so each cut gives the same keys.
TEST(KeyStream, BytesCutAnywhereGiveTheSameKeystrokes) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> keys;
  };
  const Case cases[] = {
      {"Page Up, Space, F1, Ctrl+Up, q",
       kPageUp + " " + kF1 + kCtrlUp + "q",
       {Extended(73), " ", Extended(59), "", "q"}},
      {"e acute between letters", "a" + kEAcute + "b", {"a", "\x82", "b"}},
      {"Alt+Esc, then Esc at the end", kAltEsc + std::string(kEsc), {"", std::string(kEsc)}},
      {"device attributes answer among keys", "x" + kDeviceAttributes + "y", {"x", "<answer>", "y"}},
      {"Esc typed ahead of an answer", std::string(kEsc) + kDeviceAttributes, {std::string(kEsc), "<answer>"}},
  };
  for (const Case& c : cases) {
    for (std::size_t cut = 0; cut <= c.bytes.size(); ++cut) {
      SCOPED_TRACE(std::string(c.name) + ", cut at " + std::to_string(cut));
      KeyStream stream;
      std::vector<std::string> keys;
      stream.Feed(std::string_view(c.bytes).substr(0, cut), kStart, kUtf8);
      for (const std::string& key : TakeAll(stream, kStart)) keys.push_back(key);
      stream.Feed(std::string_view(c.bytes).substr(cut), kStart + 1ms, kUtf8);
      // Whatever is held settles once the wait after the last byte ran out.
      for (const std::string& key : TakeAll(stream, kStart + 1ms + kLoneEscWait)) keys.push_back(key);
      EXPECT_EQ(keys, c.keys);
      EXPECT_TRUE(stream.Empty());
    }
  }
}

TEST(KeyStream, HeldBytesSettleAtTheLoneEscDeadlineOfTheLastByte) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string settled;
  };
  const Case cases[] = {
      {"lone ESC is the Esc key", std::string(kEsc), std::string(kEsc)},
      {"ESC O is Alt+Shift+O", kAltShiftO, Extended(24)},
      {"CSI without its final byte has no key string", kCsi + "1;", ""},
      {"half an e acute has no key string", kEAcute.substr(0, 1), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KeyStream stream;
    EXPECT_EQ(stream.Deadline(), std::nullopt) << "nothing held, no deadline";
    stream.Feed(c.bytes.substr(0, 1), kStart, kUtf8);
    // For the one-byte cases this read is empty, since substr(1) at the end of a string is valid
    // and gives "". An empty read must not restart the wait.
    stream.Feed(c.bytes.substr(1), kStart + 10ms, kUtf8);
    // A case of two or more bytes got its last one at 10ms, a one-byte case at 0ms.
    const Clock::time_point deadline = kStart + (c.bytes.size() > 1 ? 10ms : 0ms) + kLoneEscWait;
    ASSERT_EQ(stream.Deadline(), deadline) << "the wait counts from the last byte";
    EXPECT_FALSE(stream.Ready());
    EXPECT_EQ(stream.Take(deadline - 1ms, kUtf8), std::nullopt);
    // The deadline itself already counts as run out, while 1ms earlier gives nothing.
    const std::optional<Keystroke> keystroke = stream.Take(deadline, kUtf8);
    ASSERT_TRUE(keystroke);
    EXPECT_EQ(keystroke->Key, c.settled);
    EXPECT_TRUE(stream.Empty());
    EXPECT_EQ(stream.Deadline(), std::nullopt);
  }
}

// A sequence longer than the decoder holds is one keystroke without key
// string, up to the end of its rest; the keys behind it are keys again.
TEST(KeyStream, SequenceCutAtTheBoundIsOneKeystrokeUpToTheEndOfItsRest) {
  const std::string endless(2 * kMaxSequenceLength, '1');
  struct Case {
    const char* name;
    std::string bytes;      // fed one byte at a time
    Clock::duration after;  // when the keys are taken, after the last byte
    std::vector<std::string> keys;
  };
  const Case cases[] = {
      {"control sequence up to its final byte", kCsi + endless + "A" + "q", 0ms, {"", "q"}},
      {"DCS up to ST", kDcs + endless + kSt + "q", 0ms, {"", "q"}},
      {"DCS, ESC that does not begin ST is a key's", kDcs + endless + kPageUp, 0ms, {"", Extended(73)}},
      {"rest stops coming: over once the wait ran out", kCsi + endless, kLoneEscWait, {""}},
      {"rest stops after an ESC that may begin ST", kDcs + endless + std::string(kEsc), kLoneEscWait, {""}},
      {"rest still coming: nothing yet", kCsi + endless, kLoneEscWait - 1ms, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KeyStream stream;
    for (char byte : c.bytes) stream.Feed({&byte, 1}, kStart, kUtf8);
    EXPECT_EQ(TakeAll(stream, kStart + c.after), c.keys);
  }
}

TEST(KeyStream, EscWaitingLooksWithoutTaking) {
  struct Case {
    const char* name;
    std::string bytes;
    Clock::duration after;
    bool esc;
  };
  const Case cases[] = {
      {"Esc behind other keys, before an answer", "ab" + std::string(kEsc) + kDeviceAttributes, 0ms, true},
      {"ESC then a letter is Alt+letter, no Esc", "ab" + std::string(kEsc) + "c", kLoneEscWait, false},
      {"lone ESC before its wait ran out", std::string(kEsc), kLoneEscWait - 1ms, false},
      {"lone ESC once its wait ran out", std::string(kEsc), kLoneEscWait, true},
      {"Page Up holds an ESC but is no Esc", kPageUp + "q", kLoneEscWait, false},
      {"Alt+Esc is no Esc", kAltEsc, kLoneEscWait, false},
      {"ESC inside a cut sequence is no Esc", kDcs + std::string(2 * kMaxSequenceLength, '1') + std::string(kEsc),
       kLoneEscWait, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KeyStream stream;
    stream.Feed(c.bytes, kStart, kUtf8);
    EXPECT_EQ(stream.EscWaiting(kStart + c.after, kUtf8), c.esc);
    // Nothing was taken: every keystroke still comes, in order.
    KeyStream fresh;
    // A second stream with the same bytes that is never asked about Esc. If asking had consumed or
    // changed anything, the two lists would differ.
    fresh.Feed(c.bytes, kStart, kUtf8);
    EXPECT_EQ(TakeAll(stream, kStart + kLoneEscWait), TakeAll(fresh, kStart + kLoneEscWait));
  }
}

// Answers among keys come in their place, each with what it reports.
TEST(KeyStream, AnswersCarryWhatTheyReport) {
  KeyStream stream;
  stream.Feed("q" + kCursorReport + kDeviceAttributes + kPageUp + kCsi + "5;7R" + std::string(kEsc), kStart, kUtf8);
  const std::optional<Keystroke> q = stream.Take(kStart, kUtf8);
  ASSERT_TRUE(q);
  EXPECT_EQ(q->Key, "q");
  EXPECT_EQ(q->Answer, TerminalAnswer::None);
  const std::optional<Keystroke> report = stream.Take(kStart, kUtf8);
  ASSERT_TRUE(report);
  EXPECT_EQ(report->Answer, TerminalAnswer::CursorPosition);
  EXPECT_EQ(report->AnswerRow, 2);
  EXPECT_EQ(report->AnswerColumn, 3);
  EXPECT_EQ(report->Key, "");
  const std::optional<Keystroke> attributes = stream.Take(kStart, kUtf8);
  ASSERT_TRUE(attributes);
  EXPECT_EQ(attributes->Answer, TerminalAnswer::DeviceAttributes);
  const std::optional<Keystroke> pageUp = stream.Take(kStart, kUtf8);
  ASSERT_TRUE(pageUp);
  EXPECT_EQ(pageUp->Key, Extended(73));
  const std::optional<Keystroke> second = stream.Take(kStart, kUtf8);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->Answer, TerminalAnswer::CursorPosition);
  EXPECT_EQ(second->AnswerRow, 5);
  EXPECT_EQ(second->AnswerColumn, 7);
  EXPECT_EQ(TakeAll(stream, kStart + kLoneEscWait), std::vector<std::string>{std::string(kEsc)});
}

// Keys from a file or a pipe: every byte is a key as it is, at once.
TEST(KeyStream, ByteKeysAreEachByteUndecoded) {
  KeyStream stream(KeyStream::Form::ByteKeys);
  stream.Feed(kPageUp, kStart, kUtf8);
  // The leading ESC is not held back for a possible sequence, so there is nothing to wait for.
  EXPECT_EQ(stream.Deadline(), std::nullopt);
  EXPECT_TRUE(stream.EscWaiting(kStart, kUtf8)) << "its first byte is the Esc key";
  std::vector<std::string> bytes;
  // Builds one-character strings from a count and a character: ESC, "[", "5" and "~" are four keys
  // here, not one Page Up.
  for (char byte : kPageUp) bytes.emplace_back(1, byte);
  EXPECT_EQ(TakeAll(stream, kStart), bytes);
  EXPECT_FALSE(stream.EscWaiting(kStart, kUtf8));
}

// The bytes the heap has handed out, as glibc counts them: in its arenas and
// mapped apart. A sanitizer's allocator keeps its own count, and then this
// stays still: the test is skipped there.
long long HeapBytesInUse() {
  const struct mallinfo2 heap = mallinfo2();
  return static_cast<long long>(heap.uordblks + heap.hblkhd);
}

// Keys pasted by the million while nobody takes them wait as their key
// strings' bytes, a few MB in all.
TEST(KeyStream, KeysPastedByTheMillionWaitInAFewMegabytes) {
  constexpr int kKeys = 1'000'000;
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's allocator keeps the heap's count";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  GTEST_SKIP() << "the sanitizer's allocator keeps the heap's count";
#endif
#endif
  KeyStream stream;
  const long long before = HeapBytesInUse();
  for (int i = 0; i < kKeys; ++i) stream.Feed(kPageUp, kStart, kUtf8);
  const long long after = HeapBytesInUse();
  // At least the two bytes of each key string: the count did see them.
  EXPECT_GE(after - before, 2LL * kKeys) << "bytes taken by " << kKeys << " waiting Page Up keys";
  EXPECT_LT(after - before, 8LL << 20) << "bytes taken by " << kKeys << " waiting Page Up keys";
  int pageUps = 0;
  while (const std::optional<Keystroke> keystroke = stream.Take(kStart, kUtf8)) {
    if (keystroke->Key != Extended(73)) break;
    ++pageUps;
  }
  EXPECT_EQ(pageUps, kKeys);
  EXPECT_TRUE(stream.Empty());
}

}  // namespace
