#include "console/keys/key_decoder.h"

#include <gtest/gtest.h>

#include <array>
#include <random>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/terminal_answers.h"

namespace {

using namespace std::string_literals;

// --- Named sequences and the keys table --------------------------------------

// Input sequences, named. The sequences are those listed for each terminal
// family: xterm and its followers, the Linux console, rxvt, tmux, screen.
constexpr std::string_view kEsc = "\x1b";
constexpr std::string_view kCsi = "\x1b[";
// ESC O is also what Alt+Shift+O sends, and ESC [ what Alt+[ sends, so the two bytes by themselves
// are ambiguous until another byte comes or the wait runs out.
constexpr std::string_view kSs3 = "\x1bO";
// The control strings' introducers and ends.
constexpr std::string_view kOsc = "\x1b]";
constexpr std::string_view kDcs = "\x1bP";
constexpr std::string_view kApc = "\x1b_";
constexpr std::string_view kPm = "\x1b^";
constexpr std::string_view kSos = "\x1bX";
// ST is two bytes and starts with ESC, so a control string that stops after an ESC can't be judged
// yet: a backslash would end it, another byte would break it.
constexpr std::string_view kSt = "\x1b\\";
// BEL closes an OSC but not the other control strings; inside a DCS it counts as a byte that
// breaks the string, as kGarbage expects.
constexpr std::string_view kBel = "\x07";

// The argument is what follows the two introducer bytes, final byte included: Csi("5~") gives the
// four bytes ESC [ 5 ~. Leaving out the final byte makes an unfinished sequence, which the timeout
// and garbage tables use on purpose.
std::string Csi(std::string_view rest) { return std::string(kCsi) + std::string(rest); }
std::string Ss3(std::string_view rest) { return std::string(kSs3) + std::string(rest); }
// Puts one ESC in front of whatever is given, so the helpers nest: Alt("a") is ESC a, Alt(kEsc) is
// ESC ESC, and Alt(Csi("A")) is ESC ESC [ A, the way rxvt sends Alt+Up.
std::string Alt(std::string_view rest) { return std::string(kEsc) + std::string(rest); }
// An empty end gives a string that is still open, and a wrong end gives a broken one, so the same
// helper serves whole answers, garbage and endless input.
std::string ControlString(std::string_view introducer, std::string_view text, std::string_view end) {
  return std::string(introducer) + std::string(text) + std::string(end);
}

// Built from a list of characters because the first byte is zero, at which a string made from a C
// literal would stop. The cast is required, since braces refuse to narrow an int; codes above 127,
// such as 133 for F11, keep their byte value through it.
std::string Extended(int scanCode) { return std::string{'\0', static_cast<char>(scanCode)}; }
// Uses the count constructor so that Character(0) is a string of one zero byte and not an empty
// one. It serves for input bytes as well as expected keys; expected characters are code page 850
// bytes, so e acute is 130 whatever bytes the terminal sent for it.
std::string Character(int byte) { return std::string(1, static_cast<char>(byte)); }

// Erase character 127 and UTF-8 input, with the remaining options at their defaults. The tests
// count on those defaults meaning kitty protocol off and no cursor report awaited: with a report
// awaited, ESC [ 1 ; 5 R would no longer come out as Ctrl+F3.
const KeyDecoderOptions kUtf8{127, &Utf8CharacterSet()};

// One input and the key string expected for it. An empty key means that the bytes are a known or
// ignored sequence without key string, which is a result and not a failure. The name is a bare
// pointer, so a name put together at run time has to stay in a string that outlives the check.
struct KeyCase {
  const char* name;
  std::string bytes;
  std::string key;
};

// Decodes a whole keystroke that arrived at once: it must be taken whole.
void ExpectWholeKey(const KeyCase& c, const KeyDecoderOptions& options = kUtf8) {
  SCOPED_TRACE(c.name);
  DecodeStep decoded = DecodeKey(c.bytes, false, options);
  if (decoded.NeedMore) decoded = DecodeKey(c.bytes, true, options);
  EXPECT_FALSE(decoded.NeedMore);
  EXPECT_EQ(decoded.Consumed, c.bytes.size());
  EXPECT_EQ(decoded.Key, c.key);
}

// Every key string of the keys table, from each family that sends it.
const std::vector<KeyCase> kKeysWithKeyStrings = {
    {"Page Up (all)", Csi("5~"), Extended(73)},
    {"Page Down (all)", Csi("6~"), Extended(81)},
    {"Up xterm", Csi("A"), Extended(72)},
    {"Down xterm", Csi("B"), Extended(80)},
    {"Right xterm", Csi("C"), Extended(77)},
    {"Left xterm", Csi("D"), Extended(75)},
    {"Up app mode", Ss3("A"), Extended(72)},
    {"Down app mode", Ss3("B"), Extended(80)},
    {"Right app mode", Ss3("C"), Extended(77)},
    {"Left app mode", Ss3("D"), Extended(75)},
    {"Home xterm", Csi("H"), Extended(71)},
    {"Home app mode", Ss3("H"), Extended(71)},
    {"Home Linux and tmux", Csi("1~"), Extended(71)},
    {"Home rxvt", Csi("7~"), Extended(71)},
    {"End xterm", Csi("F"), Extended(79)},
    {"End app mode", Ss3("F"), Extended(79)},
    {"End Linux and tmux", Csi("4~"), Extended(79)},
    {"End rxvt", Csi("8~"), Extended(79)},
    {"Insert", Csi("2~"), Extended(82)},
    {"Delete", Csi("3~"), Extended(83)},
    {"F1 xterm", Ss3("P"), Extended(59)},
    {"F2 xterm", Ss3("Q"), Extended(60)},
    {"F3 xterm", Ss3("R"), Extended(61)},
    {"F4 xterm", Ss3("S"), Extended(62)},
    {"F1 Linux", Csi("[A"), Extended(59)},
    {"F2 Linux", Csi("[B"), Extended(60)},
    {"F3 Linux", Csi("[C"), Extended(61)},
    {"F4 Linux", Csi("[D"), Extended(62)},
    {"F5 Linux", Csi("[E"), Extended(63)},
    {"F1 rxvt", Csi("11~"), Extended(59)},
    {"F2 rxvt", Csi("12~"), Extended(60)},
    {"F3 rxvt", Csi("13~"), Extended(61)},
    {"F4 rxvt", Csi("14~"), Extended(62)},
    {"F5", Csi("15~"), Extended(63)},
    {"F6", Csi("17~"), Extended(64)},
    {"F7", Csi("18~"), Extended(65)},
    {"F8", Csi("19~"), Extended(66)},
    {"F9", Csi("20~"), Extended(67)},
    {"F10", Csi("21~"), Extended(68)},
    {"F11", Csi("23~"), Extended(133)},
    {"F12", Csi("24~"), Extended(134)},
    {"Shift+F1 xterm", Csi("1;2P"), Extended(84)},
    {"Shift+F4 xterm", Csi("1;2S"), Extended(87)},
    {"Shift+F1 Konsole", Ss3("2P"), Extended(84)},
    {"Shift+F3 Linux and rxvt", Csi("25~"), Extended(86)},
    {"Shift+F4 Linux and rxvt", Csi("26~"), Extended(87)},
    {"Shift+F5 xterm", Csi("15;2~"), Extended(88)},
    {"Shift+F10 xterm", Csi("21;2~"), Extended(93)},
    {"Shift+F5 Linux and rxvt", Csi("28~"), Extended(88)},
    {"Shift+F6 Linux and rxvt", Csi("29~"), Extended(89)},
    {"Shift+F7 Linux and rxvt", Csi("31~"), Extended(90)},
    {"Shift+F10 Linux and rxvt", Csi("34~"), Extended(93)},
    {"Shift+F11 xterm", Csi("23;2~"), Extended(135)},
    {"Shift+F12 xterm", Csi("24;2~"), Extended(136)},
    {"Shift+F11 rxvt", Csi("23$"), Extended(135)},
    {"Shift+F12 rxvt", Csi("24$"), Extended(136)},
    {"Ctrl+F1 xterm", Csi("1;5P"), Extended(94)},
    {"Ctrl+F4 xterm", Csi("1;5S"), Extended(97)},
    {"Ctrl+F1 Konsole", Ss3("5P"), Extended(94)},
    {"Ctrl+F5 xterm", Csi("15;5~"), Extended(98)},
    {"Ctrl+F10 xterm", Csi("21;5~"), Extended(103)},
    {"Ctrl+F1 rxvt", Csi("11^"), Extended(94)},
    {"Ctrl+F10 rxvt", Csi("21^"), Extended(103)},
    {"Ctrl+F11 xterm", Csi("23;5~"), Extended(137)},
    {"Ctrl+F12 xterm", Csi("24;5~"), Extended(138)},
    {"Ctrl+F11 rxvt", Csi("23^"), Extended(137)},
    {"Ctrl+F12 rxvt", Csi("24^"), Extended(138)},
    {"Alt+F1 xterm", Csi("1;3P"), Extended(104)},
    {"Alt+F1 Konsole", Ss3("3P"), Extended(104)},
    {"Alt+F5 xterm", Csi("15;3~"), Extended(108)},
    {"Alt+F10 xterm", Csi("21;3~"), Extended(113)},
    {"Alt+F1 rxvt", Alt(Csi("11~")), Extended(104)},
    {"Alt+F1 tmux from urxvt", Alt(Ss3("P")), Extended(104)},
    {"Alt+F5 rxvt", Alt(Csi("15~")), Extended(108)},
    {"Alt+F11 xterm", Csi("23;3~"), Extended(139)},
    {"Alt+F12 xterm", Csi("24;3~"), Extended(140)},
    {"Alt+F11 rxvt", Alt(Csi("23~")), Extended(139)},
    {"Alt+F12 rxvt", Alt(Csi("24~")), Extended(140)},
    {"Shift+Tab", Csi("Z"), Extended(15)},
    {"Alt+a", Alt("a"), Extended(30)},
    {"Alt+Shift+a", Alt("A"), Extended(30)},
    {"Alt+q", Alt("q"), Extended(16)},
    {"Alt+p", Alt("p"), Extended(25)},
    {"Alt+l", Alt("l"), Extended(38)},
    {"Alt+z", Alt("z"), Extended(44)},
    {"Alt+m", Alt("m"), Extended(50)},
    {"Alt+1", Alt("1"), Extended(120)},
    {"Alt+9", Alt("9"), Extended(128)},
    {"Alt+0", Alt("0"), Extended(129)},
    {"Alt+-", Alt("-"), Extended(130)},
    {"Alt+=", Alt("="), Extended(131)},
    {"Ctrl+Left xterm", Csi("1;5D"), Extended(115)},
    {"Left with its default number given", Csi("1D"), Extended(75)},
    {"Ctrl+Left with its first number left out", Csi(";5D"), Extended(115)},
    {"Ctrl+Right xterm", Csi("1;5C"), Extended(116)},
    {"Ctrl+Left rxvt", Ss3("d"), Extended(115)},
    {"Ctrl+Right rxvt", Ss3("c"), Extended(116)},
    {"Ctrl+Home xterm", Csi("1;5H"), Extended(119)},
    {"Ctrl+Home rxvt", Csi("7^"), Extended(119)},
    {"Ctrl+End xterm", Csi("1;5F"), Extended(117)},
    {"Ctrl+End rxvt", Csi("8^"), Extended(117)},
    {"Ctrl+Page Up xterm", Csi("5;5~"), Extended(132)},
    {"Ctrl+Page Up rxvt", Csi("5^"), Extended(132)},
    {"Ctrl+Page Down xterm", Csi("6;5~"), Extended(118)},
    {"Ctrl+Page Down rxvt", Csi("6^"), Extended(118)},
    {"Ctrl+2 / Ctrl+Space", Character(0), Extended(3)},
    {"Esc typed and settled", std::string(kEsc), Character(27)},
    {"Enter", "\r", Character(13)},
    {"Ctrl+J, keypad Enter behind tmux", "\n", Character(10)},
    {"keypad Enter app mode", Ss3("M"), Character(13)},
    {"Ctrl+keypad Enter xterm app mode", Ss3("5M"), Character(10)},
    {"Space", " ", Character(32)},
    {"a", "a", Character(97)},
    {"A", "A", Character(65)},
    {"I typed as a letter", "I", Character(73)},
    {"9", "9", Character(57)},
    {"keypad 9 app mode", Ss3("y"), Character('9')},
    {"keypad 0 app mode", Ss3("p"), Character('0')},
    {"keypad plus app mode", Ss3("k"), Character('+')},
    {"Tab", "\t", Character(9)},
    {"Ctrl+A", "\x01", Character(1)},
    {"Ctrl+C", "\x03", Character(3)},
    {"Ctrl+Z", "\x1a", Character(26)},
    {"Linux PrintScreen", "\x1c", Character(28)},
    {"e acute", "\xc3\xa9", Character(130)},
    {"c cedilla", "\xc3\xa7", Character(135)},
    {"a grave", "\xc3\xa0", Character(133)},
    {"E acute", "\xc3\x89", Character(144)},
    {"pound", "\xc2\xa3", Character(156)},
    {"box drawing horizontal", "\xe2\x94\x80", Character(196)},
    // Characters that code page 850 lacks: the stand-in of a shown name.
    {"euro sign", "\xe2\x82\xac", "?"},
    {"oe ligature", "\xc5\x93", "?"},
    {"Y diaeresis", "\xc5\xb8", "?"},
    {"Cyrillic capital ya", "\xd0\xaf", "?"},
    {"CJK letter", "\xe4\xb8\xad", "?"},
    {"emoji", "\xf0\x9f\x98\x80", "?"},
    {"left quotation mark", "\xe2\x80\x98", "?"},
};

// Among these rows the lone ESC is the one that needs the second try in ExpectWholeKey;
// SequenceSplitAcrossReadsDecodesWhole later holds the longer rows to settling without it.
TEST(KeyDecoder, KeysWithKeyStrings) {
  for (const KeyCase& c : kKeysWithKeyStrings) ExpectWholeKey(c);
}

// Keystrokes without key string: consumed whole, nothing returned.
const std::vector<KeyCase> kKeysWithoutKeyStrings = {
    {"Ctrl+Up xterm", Csi("1;5A"), ""},
    {"Ctrl+Down xterm", Csi("1;5B"), ""},
    {"Ctrl+Up rxvt", Ss3("a"), ""},
    {"Ctrl+Down rxvt", Ss3("b"), ""},
    {"Alt+Enter", Alt("\r"), ""},
    {"Alt+Esc (VTE, Konsole, rxvt, Linux, tmux)", Alt(kEsc), ""},
    {"Alt+Backspace", Alt("\x7f"), ""},
    {"Alt+Tab", Alt("\t"), ""},
    {"Alt+Space", Alt(" "), ""},
    {"Alt+Up xterm", Csi("1;3A"), ""},
    {"Alt+Home xterm", Csi("1;3H"), ""},
    {"Alt+Page Up xterm", Csi("5;3~"), ""},
    {"Alt+Insert xterm", Csi("2;3~"), ""},
    {"Alt+Up rxvt", Alt(Csi("A")), ""},
    {"Alt+Up rxvt app mode", Alt(Ss3("A")), ""},
    {"Alt+Home rxvt", Alt(Csi("7~")), ""},
    {"Alt+Page Up rxvt", Alt(Csi("5~")), ""},
    {"Alt+keypad 9 app mode", Alt(Ss3("y")), ""},
    {"Ctrl+Insert", Csi("2;5~"), ""},
    {"Ctrl+Delete", Csi("3;5~"), ""},
    {"Ctrl+Shift+Left", Csi("1;6D"), ""},
    {"Ctrl+Alt+Page Up", Csi("5;7~"), ""},
    {"Ctrl+Shift+F12", Csi("24;6~"), ""},
    {"keypad centre xterm", Csi("E"), ""},
    {"keypad centre app mode", Ss3("E"), ""},
    {"keypad centre Linux", Csi("G"), ""},
    {"Alt+comma", Alt(","), ""},
    {"Alt+semicolon", Alt(";"), ""},
    {"Alt+e acute", Alt("\xc3\xa9"), ""},
    {"F13 xterm (unknown tilde code)", Csi("99~"), ""},
    {"unknown final", Csi("1;5y"), ""},
    {"private marker", Csi("?1;2c"), ""},
    {"modifyOtherKeys Ctrl+Enter", Csi("27;5;13~"), ""},
    {"Shift+Left with a third number", Csi("1;2;3D"), ""},
    {"Home with an empty sub-parameter", Csi("1:~"), ""},
    {"CSI u Ctrl+Tab", Csi("9;5u"), ""},
    {"unknown Linux bracket", Csi("[Z"), ""},
    {"Linux bracket past F5", Csi("[F"), ""},
    {"unknown SS3 final", Ss3("z"), ""},
    {"SS3 with parameter 0", Ss3("0P"), ""},
    {"stock xterm Alt+Esc (U+009B)", "\xc2\x9b", ""},
    {"stock xterm Alt+- (soft hyphen, byte 240)", "\xc2\xad", ""},
    {"O acute (byte 224)", "\xc3\x93", ""},
    {"superscript two (byte 253)", "\xc2\xb2", ""},
    {"C1 control NEL", "\xc2\x85", ""},
    {"Alt+euro sign", Alt("\xe2\x82\xac"), ""},
    {"Alt+emoji", Alt("\xf0\x9f\x98\x80"), ""},
};

// An empty key with the full byte count is what tells these rows from a request for more bytes,
// which leaves the key undecided. ESC ESC settles here by the wait running out; with bytes after
// it, the next test expects it to settle at once.
TEST(KeyDecoder, KeysWithoutKeyStrings) {
  for (const KeyCase& c : kKeysWithoutKeyStrings) ExpectWholeKey(c);
}

// --- Keystrokes in several reads and the lone-Esc wait -----------------------

// A keystroke without key string is consumed alone: the key after it, which
// came in the same read, still decodes.
TEST(KeyDecoder, KeyAfterAKeystrokeWithoutKeyStringStillDecodes) {
  const std::string pageDown = Csi("6~");
  for (const KeyCase& c : kKeysWithoutKeyStrings) {
    SCOPED_TRACE(c.name);
    std::string bytes = c.bytes + pageDown;
    DecodeStep first = DecodeKey(bytes, false, kUtf8);
    ASSERT_FALSE(first.NeedMore);
    EXPECT_EQ(first.Consumed, c.bytes.size());
    EXPECT_EQ(first.Key, "");
    DecodeStep second = DecodeKey(std::string_view(bytes).substr(first.Consumed), false, kUtf8);
    EXPECT_EQ(second.Key, Extended(81));
    EXPECT_EQ(second.Consumed, pageDown.size());
  }
}

// Several keys in one read come out one per step, in order.
TEST(KeyDecoder, KeysInOneReadComeOneAtATime) {
  const std::string bytes = Csi("5~") + Csi("6~") + "I" + Ss3("P") + std::string(kEsc);
  const std::vector<std::string> expected = {Extended(73), Extended(81), "I", Extended(59), Character(27)};
  std::string_view rest = bytes;
  for (const std::string& key : expected) {
    DecodeStep decoded = DecodeKey(rest, rest.size() == 1, kUtf8);
    ASSERT_FALSE(decoded.NeedMore);
    EXPECT_EQ(decoded.Key, key);
    rest.remove_prefix(decoded.Consumed);
  }
  EXPECT_TRUE(rest.empty());
}

// Bytes of one key that arrive in separate reads within the wait: every
// proper prefix asks for more, the whole gives the key.
// The bytes of each cut are read alone, never the ones after them.
void ExpectEveryPrefixWaits(const KeyCase& c, const KeyDecoderOptions& options = kUtf8) {
  SCOPED_TRACE(c.name);
  for (std::size_t cut = 1; cut < c.bytes.size(); ++cut) {
    SCOPED_TRACE(cut);
    EXPECT_TRUE(DecodeKey(std::string_view(c.bytes).substr(0, cut), false, options).NeedMore);
  }
  DecodeStep whole = DecodeKey(c.bytes, false, options);
  EXPECT_FALSE(whole.NeedMore);
  EXPECT_EQ(whole.Key, c.key);
}

TEST(KeyDecoder, SequenceSplitAcrossReadsDecodesWhole) {
  for (const KeyCase& c : kKeysWithKeyStrings) {
    if (c.bytes.size() < 2 || c.bytes == std::string(kEsc)) continue;
    ExpectEveryPrefixWaits(c);
  }
}

struct TimeoutCase {
  const char* name;
  std::string bytes;
  std::string key;  // once the wait has run out
  // In the rows below this is the full length of the prefix. A cut ESC [ 5 is dropped as three
  // bytes with no key, so the 5 does not come out as a typed digit.
  std::size_t consumed;
};

// What a prefix is when no more bytes come within the wait.
const std::vector<TimeoutCase> kSettledAtTimeout = {
    {"lone Esc", std::string(kEsc), Character(27), 1},
    {"Alt+Esc (ESC ESC alone)", Alt(kEsc), "", 2},
    {"Alt+[ (ESC [ alone)", std::string(kCsi), "", 2},
    {"Alt+Shift+O (ESC O alone)", std::string(kSs3), Extended(24), 2},
    {"cut CSI", Csi("5"), "", 3},
    {"cut CSI with modifier", Csi("1;5"), "", 5},
    {"cut Linux F-key", Csi("["), "", 3},
    {"cut Konsole SS3", Ss3("5"), "", 3},
    {"cut Alt-prefixed sequence", Alt(Csi("1")), "", 4},
    {"cut UTF-8 character", "\xe2\x82", "", 2},
    {"Alt with a cut UTF-8 character", Alt("\xc3"), "", 2},
};

TEST(KeyDecoder, PrefixWaitsUntilTheTimeoutThenSettles) {
  for (const TimeoutCase& c : kSettledAtTimeout) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(DecodeKey(c.bytes, false, kUtf8).NeedMore) << "no key before the wait runs out";
    DecodeStep settled = DecodeKey(c.bytes, true, kUtf8);
    EXPECT_FALSE(settled.NeedMore);
    EXPECT_EQ(settled.Key, c.key);
    EXPECT_EQ(settled.Consumed, c.consumed);
  }
}

// Esc pressed twice by hand: the first ESC's wait runs out before the
// second ESC comes, so each is settled alone as the Esc key.
TEST(KeyDecoder, EscTypedTwiceWithTheWaitRunOutBetweenGivesTwoEscKeys) {
  for (int press = 1; press <= 2; ++press) {
    SCOPED_TRACE(press);
    EXPECT_TRUE(DecodeKey(kEsc, false, kUtf8).NeedMore);
    DecodeStep settled = DecodeKey(kEsc, true, kUtf8);
    EXPECT_EQ(settled.Consumed, 1u);
    EXPECT_EQ(settled.Key, Character(27));
  }
}

// Used where the length of the first keystroke depends on what follows it: both the split point
// and the key after it are checked.
struct FirstKeyCase {
  const char* name;
  std::string bytes;  // arrived together
  std::string key;
  // Where the first keystroke ends. The next key is decoded from this offset, so a wrong value
  // here would also spoil the second check.
  std::size_t consumed;
  std::string nextKey;  // of the bytes after it, once no more come
};

// --- Esc, garbage and sequences that never end -------------------------------

// ESC ESC is Alt+Esc: one keystroke without key string, whatever follows,
// unless what follows makes it Alt with a special key (rxvt, tmux).
const std::vector<FirstKeyCase> kEscEscCases = {
    {"Alt+Esc, then a", Alt(kEsc) + "a", "", 2, "a"},
    {"Alt+Esc, then Alt+a", Alt(kEsc) + Alt("a"), "", 2, Extended(30)},
    {"Alt+Esc, then Esc", Alt(kEsc) + std::string(kEsc), "", 2, Character(27)},
    {"Alt+Esc twice", Alt(kEsc) + Alt(kEsc), "", 2, ""},
    {"Alt+Esc, then Page Up", Alt(kEsc) + Csi("5~"), "", 2, Extended(73)},
    {"Alt+Esc, then F1", Alt(kEsc) + Ss3("P"), "", 2, Extended(59)},
    {"Alt+Esc, then P (the DCS introducer), then Ctrl+A", Alt(kEsc) + "P\x01", "", 2, "P"},
    {"Alt+Up rxvt, then q", Alt(Csi("A")) + "q", "", 4, "q"},
    {"Alt+Page Up rxvt, then q", Alt(Csi("5~")) + "q", "", 5, "q"},
    {"Alt+Up rxvt app mode, then q", Alt(Ss3("A")) + "q", "", 4, "q"},
    {"Alt+F1 rxvt, then q", Alt(Csi("11~")) + "q", Extended(104), 6, "q"},
    {"Alt+F1 tmux from urxvt, then q", Alt(Ss3("P")) + "q", Extended(104), 4, "q"},
};

TEST(KeyDecoder, EscEscIsAltEscUnlessASpecialKeyFollows) {
  for (const FirstKeyCase& c : kEscEscCases) {
    SCOPED_TRACE(c.name);
    DecodeStep first = DecodeKey(c.bytes, false, kUtf8);
    ASSERT_FALSE(first.NeedMore);
    EXPECT_EQ(first.Key, c.key);
    ASSERT_EQ(first.Consumed, c.consumed);
    DecodeStep next = DecodeKey(std::string_view(c.bytes).substr(first.Consumed), true, kUtf8);
    EXPECT_EQ(next.Key, c.nextKey);
  }
}

// Input that begins as a sequence or a character and is then broken by a byte that can't belong to
// it.
struct GarbageCase {
  const char* name;
  std::string bytes;
  std::size_t consumed;  // the broken part; what follows it is a new key
  // Left empty in the rows whose broken part means nothing. The rows that name a key are those
  // where the introducer is broken at once, so that its two bytes are Alt with a character after
  // all: ESC X gives 45, as x comes second in the row that starts at 44.
  std::string key = "";
};

const std::vector<GarbageCase> kGarbage = {
    {"CSI broken by a control byte", Csi("5") + "\r", 3},
    {"CSI broken by Ctrl+_, just below the intermediate bytes", Csi("5") + "\x1f", 3},
    {"CSI broken by a new ESC", Csi("1;") + std::string(kEsc), 4},
    {"CSI broken by a high byte", Csi("2") + "\xc3\xa9", 3},
    {"SS3 with parameter broken", Ss3("5") + "\t", 3},
    {"SS3 broken at once is Alt+O", Ss3("\r"), 2, Extended(24)},
    {"SS3 with a third digit, which no key has", Ss3("129P"), 4},
    {"answer broken by a control byte", Csi("?64;1;2;6;9;15;16;17;18;21;22") + "\r",
     Csi("?64;1;2;6;9;15;16;17;18;21;22").size()},
    {"CSI broken by DEL", Csi("1;5") + "\x7f", 5},
    {"Linux bracket broken by a control byte", Csi("[") + "\r", 3},
    {"CSI with intermediates broken by a new ESC", Csi("?2004;1$") + Csi("6~"), Csi("?2004;1$").size()},
    {"OSC broken by a control byte", ControlString(kOsc, "0;tit", "\x01"), 7},
    {"OSC broken by Ctrl+N, just past the format effectors", ControlString(kOsc, "0;t", "\x0e"), 5},
    {"OSC broken by Ctrl+_, just below the text", ControlString(kOsc, "0;t", "\x1f"), 5},
    {"OSC broken by an ESC that is no ST", ControlString(kOsc, "0;t", Csi("6~")), 5},
    {"DCS broken by BEL, which ends only an OSC", ControlString(kDcs, "abc", kBel), 5},
    {"DCS broken at once is Alt+Shift+P", ControlString(kDcs, "", "\x01"), 2, Extended(25)},
    {"SOS broken at once is Alt+Shift+X", ControlString(kSos, "", "\x7f"), 2, Extended(45)},
    {"stray continuation byte", "\xa9", 1},
    {"invalid lead byte", "\xff", 1},
    {"lead byte without continuation",
     "\xc3"
     "a",
     1},
    {"three-byte lead cut short",
     "\xe2\x82"
     "a",
     2},
    {"overlong form", "\xc0\xaf", 1},
    {"surrogate", "\xed\xa0\x80", 1},
    {"beyond U+10FFFF", "\xf4\x90\x80\x80", 1},
};

TEST(KeyDecoder, GarbageIsDroppedWithoutSwallowingTheNextKey) {
  for (const GarbageCase& c : kGarbage) {
    SCOPED_TRACE(c.name);
    DecodeStep decoded = DecodeKey(c.bytes, false, kUtf8);
    EXPECT_FALSE(decoded.NeedMore);
    EXPECT_EQ(decoded.Consumed, c.consumed);
    EXPECT_EQ(decoded.Key, c.key);
  }
}

// Without its end a sequence is waited for up to the bound, then dropped,
// so the decoder never holds an endless prefix.
// It is reported as cut, with what ends its rest.
TEST(KeyDecoder, SequenceThatNeverEndsIsDroppedNotHeld) {
  const std::size_t endless = kMaxSequenceLength + 100;
  struct Case {
    const char* name;
    std::string bytes;
    std::size_t consumed;
    CutSequence cut;
  };
  const Case cases[] = {
      {"CSI parameters", Csi(std::string(endless, '1')), kMaxSequenceLength, CutSequence::Control},
      {"CSI intermediates", Csi("?1" + std::string(endless, ' ')), kMaxSequenceLength, CutSequence::Control},
      {"OSC", ControlString(kOsc, std::string(endless, 'x'), ""), kMaxSequenceLength, CutSequence::StringOrBell},
      {"DCS", ControlString(kDcs, std::string(endless, 'x'), ""), kMaxSequenceLength, CutSequence::String},
      {"CSI parameters behind an Alt prefix", Alt(Csi(std::string(endless, '1'))), kMaxSequenceLength + 1,
       CutSequence::Control},
      {"OSC behind an Alt prefix", Alt(ControlString(kOsc, std::string(endless, 'x'), "")), kMaxSequenceLength + 1,
       CutSequence::StringOrBell},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(DecodeKey(std::string_view(c.bytes).substr(0, kMaxSequenceLength - 1), false, kUtf8).NeedMore);
    DecodeStep decoded = DecodeKey(c.bytes, false, kUtf8);
    EXPECT_FALSE(decoded.NeedMore);
    EXPECT_EQ(decoded.Consumed, c.consumed);
    EXPECT_EQ(decoded.Key, "");
    EXPECT_EQ(decoded.Cut, c.cut);
  }
  // A sequence that ends in time is not cut.
  EXPECT_EQ(DecodeKey(Csi(std::string(kMaxSequenceLength - 3, '1') + "c"), false, kUtf8).Cut, CutSequence::None);
}

// The rest of a cut sequence runs to its end, taken with it; a byte no such
// sequence holds ends it too and is left for the next key.
TEST(KeyDecoder, RestOfACutSequenceRunsToItsEnd) {
  struct Case {
    const char* name;
    CutSequence cut;
    std::string bytes;
    std::size_t consumed;
    // False means that the input ran out inside the rest, so the same cut state has to be carried
    // over to the next read. True means that what follows the consumed bytes is ordinary input
    // again.
    bool ended;
  };
  // Worked rows: in 1;2;3Aq the final byte A ends the rest and is taken, so six bytes go and q
  // stays. With xy, BEL, q the count is three for an OSC, which BEL closes, but two for the other
  // strings, where BEL stays in the input for the next key.
  const Case cases[] = {
      {"parameters, final byte, key", CutSequence::Control, "1;2;3Aq", 6, true},
      {"parameters and intermediates only", CutSequence::Control, "1;2 $", 5, false},
      {"final byte at once", CutSequence::Control, "~q", 1, true},
      {"a control byte ends it, left", CutSequence::Control, "12\rq", 2, true},
      {"ESC ends it, left", CutSequence::Control, "12" + std::string(kEsc) + "[A", 2, true},
      {"string up to ST", CutSequence::String, "xyz" + std::string(kSt) + "q", 5, true},
      {"string: BEL ends only an OSC", CutSequence::String, "xy" + std::string(kBel) + "q", 2, true},
      {"OSC up to BEL", CutSequence::StringOrBell, "xy" + std::string(kBel) + "q", 3, true},
      {"OSC up to ST", CutSequence::StringOrBell, "xy" + std::string(kSt), 4, true},
      {"string: ESC at the end waits for its second byte", CutSequence::String, "xy" + std::string(kEsc), 2, false},
      {"string: ESC without backslash ends it, left", CutSequence::String, "xy" + std::string(kEsc) + "[A", 2, true},
      {"string with UTF-8 text runs on", CutSequence::String, "l\xc3\xa9t\xc3\xa9", 6, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A trailing ESC is left unconsumed with the rest not ended. It must still be there when the
    // next read comes, so that it can be joined to a backslash as ST or start a new key.
    const CutRest rest = SkipCutSequence(c.bytes, c.cut);
    EXPECT_EQ(rest.Consumed, c.consumed);
    EXPECT_EQ(rest.Ended, c.ended);
  }
}

// --- The terminal's settings: erase character, Latin-1, keypad ---------------

// Backspace and Ctrl+Backspace by role, whichever byte the terminal uses
// for its erase character.
TEST(KeyDecoder, BackspaceFollowsTheEraseCharacter) {
  struct Case {
    const char* name;
    std::uint8_t erase;
    int byte;
    std::string key;
  };
  const Case cases[] = {
      {"erase 127: Backspace sends 127", 127, 127, Character(8)},
      {"erase 127: Ctrl+Backspace sends 8", 127, 8, Character(127)},
      {"erase 8: Backspace sends 8", 8, 8, Character(8)},
      {"erase 8: Ctrl+Backspace sends 127", 8, 127, Character(127)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DecodeStep decoded = DecodeKey(Character(c.byte), false, KeyDecoderOptions{c.erase, &Utf8CharacterSet()});
    EXPECT_EQ(decoded.Key, c.key);
  }
}

TEST(KeyDecoder, Latin1LocaleBytesAreLatin1Characters) {
  static const CharacterSet kLatin1Set = CharacterSetNamed("ISO-8859-1");
  const KeyDecoderOptions latin1{127, &kLatin1Set};
  struct Case {
    const char* name;
    int byte;
    std::string key;
  };
  const Case cases[] = {
      {"e acute", 0xE9, Character(130)},
      {"c cedilla", 0xE7, Character(135)},
      {"a grave", 0xE0, Character(133)},
      {"no-break space", 0xA0, Character(255)},
      {"C1 control", 0x9B, ""},
      {"O acute (byte 224)", 0xD3, ""},
      {"superscript two (byte 253)", 0xB2, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DecodeStep decoded = DecodeKey(Character(c.byte), false, latin1);
    EXPECT_EQ(decoded.Consumed, 1u);
    EXPECT_EQ(decoded.Key, c.key);
  }
}

// The strict UTF-8 decoder at its edges: the last form before the
// surrogates, overlong forms and the last code point.
TEST(KeyDecoder, Utf8DecoderEdges) {
  struct Case {
    const char* name;
    std::string bytes;
    // For a valid form the size of the character; for an invalid one the number of bytes to drop
    // before decoding starts again.
    std::size_t length;
    // Holds no value when the bytes are no character. That is different from a character cut
    // short, which is reported through Cut.
    std::optional<char32_t> codePoint;
  };
  // The valid rows sit on the limits of each length: E0 A0 80 is 0x20 shifted left by 6, so 0x800,
  // the first value that needs three bytes. The invalid ones sit just outside, and most fail at
  // the first or second byte with length 1; E2 82 41 fails at the third, so two bytes are dropped
  // and the 41 is kept as a letter.
  const Case cases[] = {
      {"two bytes, first", "\xC2\x80", 2, 0x80},
      {"two bytes, last", "\xDF\xBF", 2, 0x7FF},
      {"two bytes overlong C0", "\xC0\x80", 1, std::nullopt},
      {"two bytes overlong C1", "\xC1\xBF", 1, std::nullopt},
      {"three bytes, first", "\xE0\xA0\x80", 3, 0x800},
      {"three bytes overlong", "\xE0\x9F\xBF", 1, std::nullopt},
      {"just below the surrogates", "\xED\x9F\xBF", 3, 0xD7FF},
      {"first surrogate", "\xED\xA0\x80", 1, std::nullopt},
      {"last surrogate", "\xED\xBF\xBF", 1, std::nullopt},
      {"just above the surrogates", "\xEE\x80\x80", 3, 0xE000},
      {"three bytes, last", "\xEF\xBF\xBF", 3, 0xFFFF},
      {"four bytes, first", "\xF0\x90\x80\x80", 4, 0x10000},
      {"four bytes overlong", "\xF0\x8F\xBF\xBF", 1, std::nullopt},
      {"last code point", "\xF4\x8F\xBF\xBF", 4, 0x10FFFF},
      {"beyond the last code point", "\xF4\x90\x80\x80", 1, std::nullopt},
      {"lead byte beyond F4", "\xF5\x80\x80\x80", 1, std::nullopt},
      {"wrong third byte", "\xE2\x82\x41", 2, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Utf8Character character = DecodeUtf8Character(c.bytes);
    EXPECT_EQ(character.Length, c.length);
    EXPECT_EQ(character.CodePoint, c.codePoint);
    // Invalid is a final verdict. Reporting such a form as cut would make the decoder wait for
    // bytes that can't repair it.
    EXPECT_FALSE(character.Cut);
  }
  // The last code point without its fourth byte: valid so far, so the length gives the three bytes
  // present and there is no code point yet. This is the state behind a request for more bytes, and
  // behind dropping the lot once the wait has run out.
  const Utf8Character cut = DecodeUtf8Character("\xF4\x8F\xBF");
  EXPECT_TRUE(cut.Cut);
  EXPECT_EQ(cut.Length, 3u);
  EXPECT_FALSE(cut.CodePoint);
}

// Typed characters of the other sets go to code page 850 through the set
// itself, not as Latin-1; the C locale keeps reading Latin-1.
TEST(KeyDecoder, TypedCharactersOfEachSetAreItsOwn) {
  struct Case {
    const char* name;
    const char* codeset;
    std::string bytes;
    std::string key;
  };
  const Case cases[] = {
      {"Latin-9 euro (Latin-1 currency sign)", "ISO-8859-15", "\xA4", "?"},
      {"Latin-9 oe ligature (Latin-1 one half)", "ISO-8859-15", "\xBD", "?"},
      {"Latin-9 Y diaeresis (Latin-1 three quarters)", "ISO-8859-15", "\xBE", "?"},
      {"Latin-9 e acute", "ISO-8859-15", "\xE9", Character(130)},
      {"Latin-9 C1 control", "ISO-8859-15", "\x85", ""},
      {"KOI8-R single line (a C1 control in Latin-1)", "KOI8-R", "\x80", Character(196)},
      {"KOI8-R degree", "KOI8-R", "\x9C", Character(248)},
      {"KOI8-R Cyrillic a (Latin-1 A acute)", "KOI8-R", "\xC1", "?"},
      {"KOI8-R Cyrillic capital ya", "KOI8-R", "\xF1", "?"},
      {"IBM850 e acute (a C1 control in Latin-1)", "IBM850", "\x82", Character(130)},
      {"IBM850 U acute (Latin-1 e acute)", "IBM850", "\xE9", Character(233)},
      {"GB18030 e acute, two bytes", "GB18030", "\xA8\xA6", Character(130)},
      {"GB18030 C cedilla, four bytes", "GB18030", "\x81\x30\x87\x35", Character(128)},
      {"GB18030 CJK letter, two bytes", "GB18030", "\xD6\xD0", "?"},
      {"GB18030 euro, two bytes", "GB18030", "\xA2\xE3", "?"},
      {"GB18030 oe ligature, four bytes", "GB18030", "\x81\x30\x93\x34", "?"},
      {"GB18030 emoji, four bytes", "GB18030", "\x94\x39\xFC\x36", "?"},
      {"EUC-JP CJK letter, two bytes", "EUC-JP", "\xC3\xE6", "?"},
      {"EUC-JP oe ligature, three bytes", "EUC-JP", "\x8F\xA9\xCD", "?"},
      {"Shift_JIS Cyrillic capital ya, an ASCII second byte", "SHIFT_JIS", "\x84\x60", "?"},
      {"C locale: Latin-1 as the terminal sends it", "ANSI_X3.4-1968", "\xE9", Character(130)},
      {"C locale: a Latin-1 C1 control", "ANSI_X3.4-1968", "\x85", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CharacterSet set = CharacterSetNamed(c.codeset);
    const KeyDecoderOptions options{127, &set};
    DecodeStep decoded = DecodeKey(c.bytes, false, options);
    EXPECT_FALSE(decoded.NeedMore);
    EXPECT_EQ(decoded.Consumed, c.bytes.size());
    EXPECT_EQ(decoded.Key, c.key);
    DecodeStep alt = DecodeKey(Alt(c.bytes), false, options);
    EXPECT_EQ(alt.Consumed, c.bytes.size() + 1) << "Alt with the character takes it whole";
    for (std::size_t cut = 1; cut < c.bytes.size(); ++cut)
      EXPECT_TRUE(DecodeKey(c.bytes.substr(0, cut), false, options).NeedMore) << "cut after " << cut;
  }
}

// Page Up on the grey block and on the keypad with NumLock off arrive as
// ESC [5~; behind tmux with urxvt outside the keypad key arrives as "9".
TEST(KeyDecoder, PageUpOnTheGreyBlockAndTheKeypad) {
  // The first two rows hold the same bytes, and so do the last two, so the decoder has no means to
  // tell those keys apart. The table records that a keypad Page Up that arrives as a 9 is a typed
  // 9.
  const KeyCase cases[] = {
      {"grey Page Up", Csi("5~"), Extended(73)},
      {"keypad Page Up, NumLock off", Csi("5~"), Extended(73)},
      {"keypad Page Up behind tmux, urxvt outside", "9", "9"},
      {"keypad 9 with NumLock on", "9", "9"},
  };
  for (const KeyCase& c : cases) ExpectWholeKey(c);
}

// --- Any bytes ---------------------------------------------------------------

// Any byte stream decodes step by step: each step takes at least one byte
// and never more than there are, and the Esc key only ever stands for an
// ESC byte with nothing after it or with a terminal's answer after it —
// never for the start of a sequence whose rest then shows as typed
// characters.
TEST(KeyDecoder, ArbitraryBytesAlwaysProgressAndNeverLeakAStrayEsc) {
  std::mt19937 random(20240501);
  const std::string alphabet =
      std::string(kEsc) + "[O;0123456789~$^@ABCDPQRSabcdHFEZyM?]\\\a\r\x7f\b\x80\xa9\xc3\xe2\xf0\xff";
  for (int round = 0; round < 2000; ++round) {
    std::string bytes;
    std::size_t length = random() % 24 + 1;
    for (std::size_t i = 0; i < length; ++i) bytes.push_back(alphabet[random() % alphabet.size()]);
    SCOPED_TRACE(::testing::PrintToString(bytes));
    std::string_view rest = bytes;
    while (!rest.empty()) {
      DecodeStep decoded = DecodeKey(rest, true, kUtf8);
      ASSERT_FALSE(decoded.NeedMore);
      ASSERT_GE(decoded.Consumed, 1u);
      ASSERT_LE(decoded.Consumed, rest.size());
      ASSERT_LE(decoded.Key.size(), 2u);
      if (decoded.Key == kEsc) {
        EXPECT_EQ(decoded.Consumed, 1u);
        if (rest.size() > 1) {
          DecodeStep answer = DecodeKey(rest.substr(1), true, kUtf8);
          EXPECT_EQ(rest[1], kEsc[0]);
          EXPECT_EQ(answer.Key, "");
          EXPECT_GE(answer.Consumed, 3u);
        }
      }
      rest.remove_prefix(decoded.Consumed);
    }
  }
}

// --- Answers of the terminal -------------------------------------------------

// The terminal's answers to the start-up queries: taken whole, never a key.
TEST(KeyDecoder, TerminalRepliesAreConsumedWholeAndNamed) {
  struct Case {
    const char* name;
    std::string bytes;
    TerminalAnswer reply;
  };
  const Case cases[] = {
      {"kitty flags 0", Csi("?0u"), TerminalAnswer::KittyKeyboardFlags},
      {"kitty flags 31", Csi("?31u"), TerminalAnswer::KittyKeyboardFlags},
      {"device attributes VT220-like", Csi("?62;22c"), TerminalAnswer::DeviceAttributes},
      {"device attributes tmux", Csi("?1;2c"), TerminalAnswer::DeviceAttributes},
      {"device attributes Linux console", Csi("?6c"), TerminalAnswer::DeviceAttributes},
      {"device attributes without parameters", Csi("?c"), TerminalAnswer::DeviceAttributes},
      {"flags query without number is no reply", Csi("?u"), TerminalAnswer::None},
      {"flags with two numbers is no reply", Csi("?1;2u"), TerminalAnswer::None},
      {"mode report is no reply", Csi("?25h"), TerminalAnswer::None},
  };
  for (bool kitty : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (kitty ? ", protocol on" : ", protocol off"));
      KeyDecoderOptions options = kUtf8;
      options.KittyKeys = kitty;
      DecodeStep decoded = DecodeKey(c.bytes, false, options);
      EXPECT_FALSE(decoded.NeedMore);
      EXPECT_EQ(decoded.Consumed, c.bytes.size());
      EXPECT_EQ(decoded.Key, "");
      EXPECT_EQ(decoded.Answer, c.reply);
    }
  }
}

// A late answer among typed keys: the keys around it are untouched.
TEST(KeyDecoder, LateRepliesAmongKeysLeaveTheKeysAlone) {
  const std::string bytes = Csi("5~") + Csi("?0u") + "q" + Csi("?62;22c") + std::string(kEsc);
  const std::vector<std::string> expected = {Extended(73), "", "q", "", std::string(kEsc)};
  std::string_view rest = bytes;
  std::vector<std::string> keys;
  while (!rest.empty()) {
    DecodeStep decoded = DecodeKey(rest, true, kUtf8);
    ASSERT_GE(decoded.Consumed, 1u);
    keys.push_back(decoded.Key);
    rest.remove_prefix(decoded.Consumed);
  }
  EXPECT_EQ(keys, expected);
}

// The same as kUtf8 with the kitty protocol on, the third member being KittyKeys. Tests that
// compare both settings therefore vary nothing else.
const KeyDecoderOptions kKitty{127, &Utf8CharacterSet(), true};

// --- The kitty keyboard protocol ---------------------------------------------

// Keys in the protocol's CSI u form, once the terminal has it on.
TEST(KeyDecoder, KittyProtocolKeys) {
  const KeyCase cases[] = {
      {"Esc", Csi("27u"), std::string(kEsc)},
      {"Shift+Esc", Csi("27;2u"), std::string(kEsc)},
      {"Alt+Esc", Csi("27;3u"), ""},
      {"Ctrl+a", Csi("97;5u"), Character(1)},
      {"Ctrl+c", Csi("99;5u"), Character(3)},
      {"Ctrl+h", Csi("104;5u"), Character(8)},
      {"Ctrl+z", Csi("122;5u"), Character(26)},
      {"Ctrl+A as its capital's code", Csi("65;5u"), Character(1)},
      {"Ctrl+Z as its capital's code", Csi("90;5u"), Character(26)},
      {"Ctrl+Shift+c", Csi("99;6u"), Character(3)},
      {"Ctrl+[", Csi("91;5u"), std::string(kEsc)},
      {"Ctrl+\\", Csi("92;5u"), Character(0x1C)},
      {"Ctrl+]", Csi("93;5u"), Character(0x1D)},
      {"Ctrl+Space", Csi("32;5u"), Extended(3)},
      {"Ctrl+2", Csi("50;5u"), Extended(3)},
      {"Ctrl+@", Csi("64;5u"), Extended(3)},
      {"Ctrl+c with Caps Lock and Num Lock", Csi("99;197u"), Character(3)},
      {"Alt+q", Csi("113;3u"), Extended(16)},
      {"Alt+a", Csi("97;3u"), Extended(30)},
      {"Alt+i", Csi("105;3u"), Extended(23)},
      {"Alt+m", Csi("109;3u"), Extended(50)},
      {"Alt+Shift+a", Csi("97;4u"), Extended(30)},
      {"Alt+1", Csi("49;3u"), Extended(120)},
      {"Alt+0", Csi("48;3u"), Extended(129)},
      {"Alt+-", Csi("45;3u"), Extended(130)},
      {"Alt+=", Csi("61;3u"), Extended(131)},
      {"Enter", Csi("13u"), "\r"},
      {"Ctrl+Enter", Csi("13;5u"), "\n"},
      {"Tab", Csi("9u"), "\t"},
      {"Shift+Tab", Csi("9;2u"), Extended(15)},
      {"Backspace", Csi("127u"), "\b"},
      {"Ctrl+Backspace", Csi("127;5u"), "\x7f"},
      {"keypad 0", Csi("57399u"), "0"},
      {"keypad 9", Csi("57408u"), "9"},
      {"keypad decimal", Csi("57409u"), "."},
      {"keypad divide", Csi("57410u"), "/"},
      {"keypad multiply", Csi("57411u"), "*"},
      {"keypad subtract", Csi("57412u"), "-"},
      {"keypad add", Csi("57413u"), "+"},
      {"keypad Enter", Csi("57414u"), "\r"},
      {"Ctrl+keypad Enter", Csi("57414;5u"), "\n"},
      {"keypad equal", Csi("57415u"), "="},
      {"keypad separator", Csi("57416u"), ","},
      {"keypad Left", Csi("57417u"), Extended(75)},
      {"keypad Right", Csi("57418u"), Extended(77)},
      {"keypad Up", Csi("57419u"), Extended(72)},
      {"keypad Down", Csi("57420u"), Extended(80)},
      {"keypad Page Up", Csi("57421u"), Extended(73)},
      {"keypad Page Down", Csi("57422u"), Extended(81)},
      {"keypad Home", Csi("57423u"), Extended(71)},
      {"keypad End", Csi("57424u"), Extended(79)},
      {"keypad Insert", Csi("57425u"), Extended(82)},
      {"keypad Delete", Csi("57426u"), Extended(83)},
      {"Ctrl+keypad Page Up", Csi("57421;5u"), Extended(132)},
      {"keypad Page Up with Num Lock bit", Csi("57421;129u"), Extended(73)},
      {"Ctrl+Print Screen", Csi("57361;5u"), Extended(114)},
      {"Ctrl+Print Screen with Num Lock", Csi("57361;133u"), Extended(114)},
      {"e acute as a text key", Csi("233u"), Character(130)},
      {"euro sign as a text key", Csi("8364u"), "?"},
      {"CJK letter as a text key", Csi("20013u"), "?"},
      {"emoji as a text key", Csi("128512u"), "?"},
      {"last code point as a text key", Csi("1114109u"), "?"},
      {"U+10FFFF as a text key", Csi("1114111u"), "?"},
      {"space as a text key", Csi("32u"), " "},
  };
  for (const KeyCase& c : cases) ExpectWholeKey(c, kKitty);
}

TEST(KeyDecoder, KittyProtocolKeysWithoutKeyStrings) {
  const KeyCase cases[] = {
      {"keypad begin", Csi("57427u"), ""},
      {"Alt+keypad 9", Csi("57408;3u"), ""},
      {"Ctrl+Tab", Csi("9;5u"), ""},
      {"Alt+Enter", Csi("13;3u"), ""},
      {"Alt+Backspace", Csi("127;3u"), ""},
      {"Ctrl+Esc", Csi("27;5u"), ""},
      {"Super+a", Csi("97;9u"), ""},
      {"Ctrl+Alt+a", Csi("97;7u"), ""},
      {"Ctrl+comma", Csi("44;5u"), ""},
      {"Alt+comma", Csi("44;3u"), ""},
      {"Print Screen", Csi("57361u"), ""},
      {"Shift+Print Screen", Csi("57361;2u"), ""},
      {"Alt+Print Screen", Csi("57361;3u"), ""},
      {"Ctrl+Alt+Print Screen", Csi("57361;7u"), ""},
      {"Caps Lock key", Csi("57358u"), ""},
      {"F13 (a functional key)", Csi("57376u"), ""},
      {"media play (a functional key)", Csi("57428u"), ""},
      {"first functional code", Csi("57344u"), ""},
      {"last functional code", Csi("63743u"), ""},
      {"C0 control as a text key", Csi("31u"), ""},
      {"C1 control as a text key", Csi("133u"), ""},
      {"surrogate as a text key", Csi("55296u"), ""},
      {"last surrogate as a text key", Csi("57343u"), ""},
      {"beyond the last code point", Csi("1114112u"), ""},
      {"U+10FFFF with one digit more", Csi("11141110u"), ""},
      {"O acute (byte 224) as a text key", Csi("211u"), ""},
      {"Alt+euro sign", Csi("8364;3u"), ""},
      {"Ctrl+euro sign", Csi("8364;5u"), ""},
      {"modifier out of range", Csi("97;999u"), ""},
      {"key press event type", Csi("97;5:1u"), ""},
      {"no code", Csi(";5u"), ""},
  };
  for (const KeyCase& c : cases) ExpectWholeKey(c, kKitty);
}

// The legacy forms stay as they were with the protocol on: a terminal may
// send either.
TEST(KeyDecoder, LegacyFormsStayDecodedWithTheProtocolOn) {
  // Reuses the two legacy tables unchanged, so a row added there is checked under both settings.
  for (const KeyCase& c : kKeysWithKeyStrings) ExpectWholeKey(c, kKitty);
  for (const KeyCase& c : kKeysWithoutKeyStrings) {
    // Leaves out rows of the CSI u form, since the protocol changes how that form is read and the
    // kitty tests cover it. Calling rfind with position 0 looks for the introducer at the very
    // start and nowhere else.
    if (c.bytes.size() > 2 && c.bytes.back() == 'u' && c.bytes.rfind(kCsi, 0) == 0) continue;  // CSI u itself
    ExpectWholeKey(c, kKitty);
  }
  const KeyCase moreForms[] = {
      {"F1 as CSI P", Csi("P"), Extended(59)},
      {"F4 as CSI S", Csi("S"), Extended(62)},
      {"Shift+F1 as CSI 1;2P", Csi("1;2P"), Extended(84)},
      {"Home as CSI 7~", Csi("7~"), Extended(71)},
      {"End as CSI 8~", Csi("8~"), Extended(79)},
  };
  for (const KeyCase& c : moreForms) ExpectWholeKey(c, kKitty);
  // An ESC byte by itself has to keep working with the protocol on. It goes through the second try
  // in ExpectWholeKey, because it could still be the start of a sequence.
  ExpectWholeKey({"lone ESC after the wait", std::string(kEsc), std::string(kEsc)}, kKitty);
}

// Before the terminal said it has the protocol, CSI u has no key string.
TEST(KeyDecoder, KittyFormsHaveNoKeyStringWithTheProtocolOff) {
  // These bytes give keys in KittyProtocolKeys. Here they give none, yet are consumed whole, so
  // that 57421u does not reach the program as typed digits.
  const KeyCase cases[] = {
      {"Esc", Csi("27u"), ""},
      {"keypad Page Up", Csi("57421u"), ""},
      {"Alt+a", Csi("97;3u"), ""},
      {"Ctrl+Print Screen", Csi("57361;5u"), ""},
  };
  for (const KeyCase& c : cases) ExpectWholeKey(c);
}

// --- Lock states -------------------------------------------------------------

// Caps Lock (64) and Num Lock (128) in the modifier parameter of the legacy
// forms, as a terminal with the kitty protocol on sends them: the keys stay
// what they are without the locks. No terminal uses those bits otherwise,
// so they count for nothing with the protocol off too.
const std::vector<KeyCase> kLegacyFormsWithLocks = {
    {"Page Up, Num Lock", Csi("5;129~"), Extended(73)},    {"Page Up, Caps Lock", Csi("5;65~"), Extended(73)},
    {"Page Up, both locks", Csi("5;193~"), Extended(73)},  {"Page Down, Num Lock", Csi("6;129~"), Extended(81)},
    {"Up, Num Lock", Csi("1;129A"), Extended(72)},         {"Down, Num Lock", Csi("1;129B"), Extended(80)},
    {"Right, Num Lock", Csi("1;129C"), Extended(77)},      {"Left, Caps Lock", Csi("1;65D"), Extended(75)},
    {"Home, Num Lock", Csi("1;129H"), Extended(71)},       {"End, Num Lock", Csi("1;129F"), Extended(79)},
    {"Home as 7~, Num Lock", Csi("7;129~"), Extended(71)}, {"End as 8~, Num Lock", Csi("8;129~"), Extended(79)},
    {"Insert, Num Lock", Csi("2;129~"), Extended(82)},     {"Delete, Num Lock", Csi("3;129~"), Extended(83)},
    {"F1, Num Lock", Csi("1;129P"), Extended(59)},         {"F4, Num Lock", Csi("1;129S"), Extended(62)},
    {"F3 as 13~, Num Lock", Csi("13;129~"), Extended(61)}, {"F5, Num Lock", Csi("15;129~"), Extended(63)},
    {"F10, Caps Lock", Csi("21;65~"), Extended(68)},       {"F12, both locks", Csi("24;193~"), Extended(134)},
    {"Shift+F1, Num Lock", Csi("1;130P"), Extended(84)},   {"Ctrl+F5, Num Lock", Csi("15;133~"), Extended(98)},
    {"Alt+F1, Num Lock", Csi("1;131P"), Extended(104)},    {"Ctrl+Page Up, Num Lock", Csi("5;133~"), Extended(132)},
    {"Ctrl+Left, Num Lock", Csi("1;133D"), Extended(115)}, {"Ctrl+Up, Num Lock: none", Csi("1;133A"), ""},
    {"Alt+Page Up, Num Lock: none", Csi("5;131~"), ""},    {"Super+Page Up, Num Lock: none", Csi("5;137~"), ""},
    {"keypad centre, Num Lock: none", Csi("1;129E"), ""},  {"parameter beyond every modifier: none", Csi("5;257~"), ""},
    {"Ctrl+F1 SS3, Caps Lock", Ss3("69P"), Extended(94)},  {"Shift+F2 SS3, Caps Lock", Ss3("66Q"), Extended(85)},
};

TEST(KeyDecoder, LockStatesInTheModifierParameterChangeNoKey) {
  for (const KeyDecoderOptions& options : {kUtf8, kKitty}) {
    SCOPED_TRACE(options.KittyKeys ? "protocol on" : "protocol off");
    for (const KeyCase& c : kLegacyFormsWithLocks) {
      ExpectWholeKey(c, options);
      ExpectEveryPrefixWaits(c, options);
    }
  }
}

struct AnswerCase {
  std::string name;
  std::string bytes;
  TerminalAnswer reply;
};

// What real terminals answer to the device attributes and keyboard flags
// queries, and the other answers and reports a terminal may send: each is
// one whole answer without key string, whatever its length.
std::vector<AnswerCase> TerminalAnswerCases() {
  std::vector<AnswerCase> cases;
  for (const TerminalAnswers& terminal : RealTerminalAnswers()) {
    cases.push_back({terminal.Description, terminal.DeviceAttributes, TerminalAnswer::DeviceAttributes});
    if (!terminal.KeyboardFlags.empty())
      cases.push_back({std::string("keyboard flags: ") + terminal.Description, terminal.KeyboardFlags,
                       TerminalAnswer::KittyKeyboardFlags});
  }
  const std::vector<AnswerCase> others = {
      {"keyboard flags, all set", Csi("?31u"), TerminalAnswer::KittyKeyboardFlags},
      {"cursor position report", Csi("2;1R"), TerminalAnswer::CursorPosition},
      {"secondary device attributes", Csi(">41;379;0c"), TerminalAnswer::None},
      {"mode report", Csi("?2004;1$y"), TerminalAnswer::None},
      {"mode report, ANSI mode", Csi("4;2$y"), TerminalAnswer::None},
      {"parameter byte after an intermediate", Csi("?1$2y"), TerminalAnswer::None},
      {"intermediate with no parameter before it", Csi("$y"), TerminalAnswer::None},
      {"the last intermediate byte, a slash", Csi("1/z"), TerminalAnswer::None},
      {"mouse report, SGR form", Csi("<0;10;5M"), TerminalAnswer::None},
      {"colour answer ended by BEL", ControlString(kOsc, "11;rgb:0000/0000/0000", kBel), TerminalAnswer::None},
      {"colour answer ended by ST", ControlString(kOsc, "10;rgb:ffff/ffff/ffff", kSt), TerminalAnswer::None},
      {"title with UTF-8 text", ControlString(kOsc, "l\xc3\xa9t\xc3\xa9", kSt), TerminalAnswer::None},
      {"title with a space and a continuation byte 0x80", ControlString(kOsc, "l\xc3\x80 propos", kSt),
       TerminalAnswer::None},
      {"title with format effectors", ControlString(kOsc, "la\bb\tc\rd", kSt), TerminalAnswer::None},
      {"title with a tilde, the last graphic character", ControlString(kOsc, "2;~/notes", kSt), TerminalAnswer::None},
      {"long OSC (300 bytes)", ControlString(kOsc, std::string(297, 'x'), kBel), TerminalAnswer::None},
      {"version answer (DCS)", ControlString(kDcs, ">|XTerm(379)", kSt), TerminalAnswer::None},
      {"version answer of tmux (DCS)", ControlString(kDcs, ">|tmux 3.3a", kSt), TerminalAnswer::None},
      {"setting answer (DCS)", ControlString(kDcs, "1$r0m", kSt), TerminalAnswer::None},
      {"graphics answer (APC)", ControlString(kApc, "Gi=31;OK", kSt), TerminalAnswer::None},
      {"PM", ControlString(kPm, "note", kSt), TerminalAnswer::None},
      {"SOS", ControlString(kSos, "text", kSt), TerminalAnswer::None},
  };
  cases.insert(cases.end(), others.begin(), others.end());
  return cases;
}
const std::vector<AnswerCase> kTerminalAnswers = TerminalAnswerCases();

// Decodes bytes in one go, step by step, with no wait run out.
std::vector<DecodeStep> DecodeAll(std::string_view bytes, const KeyDecoderOptions& options) {
  std::vector<DecodeStep> steps;
  while (!bytes.empty()) {
    DecodeStep decoded = DecodeKey(bytes, false, options);
    if (decoded.NeedMore) break;
    steps.push_back(decoded);
    bytes.remove_prefix(decoded.Consumed);
  }
  return steps;
}

// Whole, and with a key after it that must survive; a byte at a time, every
// prefix waits for more.
TEST(KeyDecoder, TerminalAnswersAreTakenWholeWhateverTheirLength) {
  const std::string pageDown = Csi("6~");
  for (const KeyDecoderOptions& options : {kUtf8, kKitty}) {
    for (const AnswerCase& c : kTerminalAnswers) {
      SCOPED_TRACE(std::string(c.name) + (options.KittyKeys ? ", protocol on" : ", protocol off"));
      std::vector<DecodeStep> steps = DecodeAll(c.bytes + "q" + pageDown, options);
      ASSERT_EQ(steps.size(), 3u);
      EXPECT_EQ(steps[0].Consumed, c.bytes.size());
      EXPECT_EQ(steps[0].Key, "");
      EXPECT_EQ(steps[0].Answer, c.reply);
      EXPECT_EQ(steps[1].Key, "q");
      EXPECT_EQ(steps[2].Key, Extended(81));
      for (std::size_t cut = 1; cut < c.bytes.size(); ++cut) {
        ASSERT_TRUE(DecodeKey(std::string_view(c.bytes).substr(0, cut), false, options).NeedMore) << cut;
      }
    }
  }
}

// An Esc typed just before an answer came (tmux passes both on together):
// the ESC is the Esc key, then comes the whole answer.
TEST(KeyDecoder, EscTypedAheadOfAnAnswerStaysTheEscKey) {
  for (const AnswerCase& c : kTerminalAnswers) {
    SCOPED_TRACE(c.name);
    const std::string bytes = std::string(kEsc) + c.bytes;
    for (std::size_t cut = 1; cut < bytes.size(); ++cut) {
      ASSERT_TRUE(DecodeKey(std::string_view(bytes).substr(0, cut), false, kUtf8).NeedMore) << cut;
    }
    std::vector<DecodeStep> steps = DecodeAll(bytes + "q", kUtf8);
    ASSERT_EQ(steps.size(), 3u);
    EXPECT_EQ(steps[0].Consumed, 1u);
    EXPECT_EQ(steps[0].Key, std::string(kEsc));
    EXPECT_EQ(steps[1].Consumed, c.bytes.size());
    EXPECT_EQ(steps[1].Key, "");
    EXPECT_EQ(steps[1].Answer, c.reply);
    EXPECT_EQ(steps[2].Key, "q");
  }
}

// A cursor position report gives its row and column. Row 1 is also F3 with
// modifiers, so there it is a report only while one is awaited.
TEST(KeyDecoder, CursorPositionReports) {
  struct Case {
    const char* name;
    std::string bytes;
    bool awaited;
    TerminalAnswer reply;
    int row;
    int column;
    std::string key;
  };
  const Case cases[] = {
      {"row 2, column 1, not awaited", Csi("2;1R"), false, TerminalAnswer::CursorPosition, 2, 1, ""},
      {"row 25, column 80, awaited", Csi("25;80R"), true, TerminalAnswer::CursorPosition, 25, 80, ""},
      {"row 1 while awaited", Csi("1;5R"), true, TerminalAnswer::CursorPosition, 1, 5, ""},
      {"row 1 not awaited is Ctrl+F3", Csi("1;5R"), false, TerminalAnswer::None, 0, 0, Extended(96)},
      {"row 1 not awaited is Shift+F3", Csi("1;2R"), false, TerminalAnswer::None, 0, 0, Extended(86)},
      {"F3 as CSI R while awaited", Csi("R"), true, TerminalAnswer::None, 0, 0, Extended(61)},
      {"Ctrl+F3 behind an Alt prefix, not awaited", Alt(Csi("1;5R")), false, TerminalAnswer::None, 0, 0, ""},
      {"row 0 is no report", Csi("0;5R"), true, TerminalAnswer::None, 0, 0, ""},
      {"column 0 is no report", Csi("3;0R"), true, TerminalAnswer::None, 0, 0, ""},
      {"one number is no report", Csi("3R"), true, TerminalAnswer::None, 0, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KeyDecoderOptions options = kUtf8;
    options.CursorAnswerAwaited = c.awaited;
    DecodeStep decoded = DecodeKey(c.bytes, false, options);
    EXPECT_FALSE(decoded.NeedMore);
    EXPECT_EQ(decoded.Consumed, c.bytes.size());
    EXPECT_EQ(decoded.Answer, c.reply);
    EXPECT_EQ(decoded.AnswerRow, c.row);
    EXPECT_EQ(decoded.AnswerColumn, c.column);
    EXPECT_EQ(decoded.Key, c.key);
  }
}

}  // namespace

// --- The key strings table, whole ---------------------------------------------

// The xterm modifier columns, in the order of the modifier parameter 1 to 8.
enum ModifierColumn { kNone, kWithShift, kWithAlt, kWithShiftAlt, kWithCtrl, kWithCtrlShift, kWithCtrlAlt, kWithAll };
constexpr const char* kColumnNames[] = {"",      "Shift+",      "Alt+",      "Shift+Alt+",
                                        "Ctrl+", "Ctrl+Shift+", "Ctrl+Alt+", "Ctrl+Alt+Shift+"};

// A key of the grey block or a function key, and the second byte of its
// key string in each column; 0 where that keystroke has none. Shift leaves
// the grey keys as they are, as on the PC keyboard.
struct KeyRow {
  const char* Key;
  std::string Form;  // the final byte of ESC [ X, or the number of ESC [ n ~
  // Selects how a modifier is written: after the number, as in ESC [ 5 ; 5 ~, or behind a filler
  // 1, as in ESC [ 1 ; 5 A.
  bool Tilde;
  // Indexed by ModifierColumn, which puts Alt at index 2 and Ctrl at index 4. A function key's Alt
  // code therefore stands before its Ctrl code although it is the larger number.
  std::array<int, 8> Scan;
};

// F1 to F10 run without gaps in each column: plain from 59, Shift from 84, Ctrl from 94 and Alt
// from 104, so F10 has 68, 93, 103 and 113. F11 and F12 lie outside these runs. Home and End
// appear three times, once for each form that terminals send, with the same codes.
const KeyRow kKeyTable[] = {
    {"Up", "A", false, {72, 72, 0, 0, 0, 0, 0, 0}},
    {"Down", "B", false, {80, 80, 0, 0, 0, 0, 0, 0}},
    {"Right", "C", false, {77, 77, 0, 0, 116, 0, 0, 0}},
    {"Left", "D", false, {75, 75, 0, 0, 115, 0, 0, 0}},
    {"Home", "H", false, {71, 71, 0, 0, 119, 0, 0, 0}},
    {"End", "F", false, {79, 79, 0, 0, 117, 0, 0, 0}},
    {"keypad centre", "E", false, {0, 0, 0, 0, 0, 0, 0, 0}},
    {"F1", "P", false, {59, 84, 104, 0, 94, 0, 0, 0}},
    {"F2", "Q", false, {60, 85, 105, 0, 95, 0, 0, 0}},
    {"F3", "R", false, {61, 86, 106, 0, 96, 0, 0, 0}},
    {"F4", "S", false, {62, 87, 107, 0, 97, 0, 0, 0}},
    {"Home (Linux, tmux)", "1", true, {71, 71, 0, 0, 119, 0, 0, 0}},
    {"Insert", "2", true, {82, 82, 0, 0, 0, 0, 0, 0}},
    {"Delete", "3", true, {83, 83, 0, 0, 0, 0, 0, 0}},
    {"End (Linux, tmux)", "4", true, {79, 79, 0, 0, 117, 0, 0, 0}},
    {"Page Up", "5", true, {73, 73, 0, 0, 132, 0, 0, 0}},
    {"Page Down", "6", true, {81, 81, 0, 0, 118, 0, 0, 0}},
    {"Home (rxvt)", "7", true, {71, 71, 0, 0, 119, 0, 0, 0}},
    {"End (rxvt)", "8", true, {79, 79, 0, 0, 117, 0, 0, 0}},
    {"F1 (rxvt)", "11", true, {59, 84, 104, 0, 94, 0, 0, 0}},
    {"F2 (rxvt)", "12", true, {60, 85, 105, 0, 95, 0, 0, 0}},
    {"F3 (rxvt)", "13", true, {61, 86, 106, 0, 96, 0, 0, 0}},
    {"F4 (rxvt)", "14", true, {62, 87, 107, 0, 97, 0, 0, 0}},
    {"F5", "15", true, {63, 88, 108, 0, 98, 0, 0, 0}},
    {"F6", "17", true, {64, 89, 109, 0, 99, 0, 0, 0}},
    {"F7", "18", true, {65, 90, 110, 0, 100, 0, 0, 0}},
    {"F8", "19", true, {66, 91, 111, 0, 101, 0, 0, 0}},
    {"F9", "20", true, {67, 92, 112, 0, 102, 0, 0, 0}},
    {"F10", "21", true, {68, 93, 113, 0, 103, 0, 0, 0}},
    {"F11", "23", true, {133, 135, 139, 0, 137, 0, 0, 0}},
    {"F12", "24", true, {134, 136, 140, 0, 138, 0, 0, 0}},
};

// Zero stands for no key string and must become an empty string; Extended(0) would be a key of two
// zero bytes.
std::string KeyOfScan(int scan) { return scan == 0 ? std::string() : Extended(scan); }

// Every form of a row's key that a terminal sends, with the column it
// stands for: xterm's parameter forms in every column; the application
// mode's and Konsole's SS3 forms; rxvt's marks ($ Shift, ^ Ctrl, @
// Ctrl+Shift) and its ESC before the plain form for Alt.
std::vector<std::pair<std::string, ModifierColumn>> FormsOf(const KeyRow& row) {
  std::vector<std::pair<std::string, ModifierColumn>> forms;
  for (int column = kNone; column <= kWithAll; ++column) {
    const std::string parameter = std::to_string(column + 1);
    const std::string bytes = row.Tilde ? Csi(row.Form + (column == kNone ? "" : ";" + parameter) + "~")
                                        : Csi((column == kNone ? "" : "1;" + parameter) + row.Form);
    forms.emplace_back(bytes, static_cast<ModifierColumn>(column));
  }
  if (row.Tilde) {
    forms.emplace_back(Csi(row.Form + "$"), kWithShift);
    forms.emplace_back(Csi(row.Form + "^"), kWithCtrl);
    forms.emplace_back(Csi(row.Form + "@"), kWithCtrlShift);
    forms.emplace_back(Alt(Csi(row.Form + "~")), kWithAlt);
  } else {
    forms.emplace_back(Ss3(row.Form), kNone);
    forms.emplace_back(Alt(Csi(row.Form)), kWithAlt);
    forms.emplace_back(Alt(Ss3(row.Form)), kWithAlt);
    // The modifier right after SS3, as Konsole sends its function keys
    // (ESC O 5 P): read the same way whatever the final byte.
    for (int column = kWithShift; column <= kWithAll; ++column)
      forms.emplace_back(Ss3(std::to_string(column + 1) + row.Form), static_cast<ModifierColumn>(column));
  }
  return forms;
}

TEST(KeyStringTable, EveryKeyInEveryColumnAsEachTerminalSendsIt) {
  for (const KeyRow& row : kKeyTable) {
    for (const auto& [bytes, column] : FormsOf(row)) {
      const std::string name = std::string(kColumnNames[column]) + row.Key + " as " + ::testing::PrintToString(bytes);
      ExpectWholeKey({name.c_str(), bytes, KeyOfScan(row.Scan[column])});
    }
  }
  // The forms that only one family sends.
  const KeyCase others[] = {
      {"Shift+Up rxvt", Csi("a"), Extended(72)},
      {"Shift+Down rxvt", Csi("b"), Extended(80)},
      {"Shift+Right rxvt", Csi("c"), Extended(77)},
      {"Shift+Left rxvt", Csi("d"), Extended(75)},
      {"Ctrl+Up rxvt", Ss3("a"), ""},
      {"Ctrl+Down rxvt", Ss3("b"), ""},
      {"Ctrl+Right rxvt", Ss3("c"), Extended(116)},
      {"Ctrl+Left rxvt", Ss3("d"), Extended(115)},
      {"F1 Linux", Csi("[A"), Extended(59)},
      {"F2 Linux", Csi("[B"), Extended(60)},
      {"F3 Linux", Csi("[C"), Extended(61)},
      {"F4 Linux", Csi("[D"), Extended(62)},
      {"F5 Linux", Csi("[E"), Extended(63)},
      {"Shift+F3 Linux and rxvt", Csi("25~"), Extended(86)},
      {"Shift+F4 Linux and rxvt", Csi("26~"), Extended(87)},
      {"Shift+F5 Linux and rxvt", Csi("28~"), Extended(88)},
      {"Shift+F6 Linux and rxvt", Csi("29~"), Extended(89)},
      {"Shift+F7 Linux and rxvt", Csi("31~"), Extended(90)},
      {"Shift+F8 Linux and rxvt", Csi("32~"), Extended(91)},
      {"Shift+F9 Linux and rxvt", Csi("33~"), Extended(92)},
      {"Shift+F10 Linux and rxvt", Csi("34~"), Extended(93)},
      {"Shift+Tab", Csi("Z"), Extended(15)},
      {"Ctrl+2", Character(0), Extended(3)},
      {"Shift+Tab with its Shift in the parameter", Csi("1;2Z"), Extended(15)},
      {"Ctrl+Shift+Tab as the back tab with Ctrl", Csi("1;5Z"), ""},
      {"Alt+Shift+Tab as the back tab with Alt", Csi("1;3Z"), ""},
      {"Alt+Shift+Tab rxvt", Alt(Csi("Z")), ""},
  };
  for (const KeyCase& c : others) ExpectWholeKey(c);
}

// Alt with each character key: the rows of the table for letters and the
// top row, the same with Shift for letters, and none for every other
// printable character.
TEST(KeyStringTable, AltWithEveryPrintableCharacter) {
  const std::pair<std::string_view, int> rows[] = {
      {"qwertyuiop", 16}, {"asdfghjkl", 30}, {"zxcvbnm", 44}, {"1234567890-=", 120}};
  for (int character = 0x20; character < 0x7F; ++character) {
    // ESC [ and ESC O begin sequences; an Alt+[ or Alt+Shift+O settles
    // after the lone-Esc wait, as the timeout tests show.
    if (character == '[' || character == 'O') continue;
    int scan = 0;
    for (const auto& [keys, first] : rows) {
      const std::size_t at =
          keys.find(static_cast<char>(character >= 'A' && character <= 'Z' ? character + 32 : character));
      if (at != std::string_view::npos) scan = first + static_cast<int>(at);
    }
    const std::string name = "Alt+" + std::string(1, static_cast<char>(character));
    ExpectWholeKey({name.c_str(), Alt(Character(character)), KeyOfScan(scan)});
  }
}

// The keypad in the kitty protocol's form, ESC [ code ; m u, from KP_0
// (57399) to KP_BEGIN (57427): plain, with Shift, with Alt, with Ctrl.
TEST(KeyStringTable, KittyKeypadInEveryColumn) {
  struct KeypadRow {
    const char* Key;
    int Code;
    std::array<std::string, 4> Keys;
  };
  const std::string none;
  const KeypadRow rows[] = {
      {"0", 57399, {"0", "0", none, none}},
      {"1", 57400, {"1", "1", none, none}},
      {"2", 57401, {"2", "2", none, none}},
      {"3", 57402, {"3", "3", none, none}},
      {"4", 57403, {"4", "4", none, none}},
      {"5", 57404, {"5", "5", none, none}},
      {"6", 57405, {"6", "6", none, none}},
      {"7", 57406, {"7", "7", none, none}},
      {"8", 57407, {"8", "8", none, none}},
      {"9", 57408, {"9", "9", none, none}},
      {"decimal", 57409, {".", ".", none, none}},
      {"divide", 57410, {"/", "/", none, none}},
      {"multiply", 57411, {"*", "*", none, none}},
      {"subtract", 57412, {"-", "-", none, none}},
      {"add", 57413, {"+", "+", none, none}},
      {"Enter", 57414, {"\r", "\r", none, "\n"}},
      {"equal", 57415, {"=", "=", none, none}},
      {"separator", 57416, {",", ",", none, none}},
      {"Left", 57417, {Extended(75), Extended(75), none, Extended(115)}},
      {"Right", 57418, {Extended(77), Extended(77), none, Extended(116)}},
      {"Up", 57419, {Extended(72), Extended(72), none, none}},
      {"Down", 57420, {Extended(80), Extended(80), none, none}},
      {"Page Up", 57421, {Extended(73), Extended(73), none, Extended(132)}},
      {"Page Down", 57422, {Extended(81), Extended(81), none, Extended(118)}},
      {"Home", 57423, {Extended(71), Extended(71), none, Extended(119)}},
      {"End", 57424, {Extended(79), Extended(79), none, Extended(117)}},
      {"Insert", 57425, {Extended(82), Extended(82), none, none}},
      {"Delete", 57426, {Extended(83), Extended(83), none, none}},
      {"begin", 57427, {none, none, none, none}},
  };
  const std::pair<const char*, int> columns[] = {{"", 1}, {"Shift+", 2}, {"Alt+", 3}, {"Ctrl+", 5}};
  for (const KeypadRow& row : rows) {
    for (std::size_t column = 0; column < 4; ++column) {
      const std::string name = std::string(columns[column].first) + "keypad " + row.Key;
      const std::string bytes = Csi(std::to_string(row.Code) + ";" + std::to_string(columns[column].second) + "u");
      ExpectWholeKey({name.c_str(), bytes, row.Keys[column]}, kKitty);
    }
  }
}
