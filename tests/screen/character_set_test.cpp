// The terminal's character set as one value: the file name as the screen
// shows it, by locale.
#include "console/screen/character_set.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "tests/support/heap.h"

namespace {

// A name's bytes mean nothing without the codeset, so a case carries both: C3 A9 is one character
// in UTF-8 but two kept bytes in the C locale.
struct NameCase {
  const char* label;
  const char* codeset;
  std::string name;   // the command line's bytes
  std::string shown;  // code page 850, one byte per cell
  std::size_t cells;  // the length the layout counts
};

// Three results are possible. A character with a code page 850 glyph gives that byte, a character
// without one gives a single "?", and bytes that form no character stay as they are, one cell per
// byte. The UTF-8 rows sit on both sides of each limit: E0 A0 80 is U+0800 and gives "?", while E0
// 9F BF would be an overlong U+07FF and keeps its three bytes. When adding a row, remember that a
// hex escape swallows any hex digits after it, so split the literal before a letter from a to f.
const NameCase kNames[] = {
    {"UTF-8 e acute", "UTF-8", "\xC3\xA9", "\x82", 1},
    {"UTF-8 E acute", "UTF-8", "\xC3\x89", "\x90", 1},
    {"UTF-8 sharp s", "UTF-8", "\xC3\x9F", "\xE1", 1},
    {"UTF-8 euro: not in code page 850", "UTF-8", "\xE2\x82\xAC", "?", 1},
    {"UTF-8 CJK letter: not in code page 850", "UTF-8", "\xE4\xB8\xAD", "?", 1},
    {"UTF-8 invalid byte: itself", "UTF-8", "a\xE9z", "a\xE9z", 3},
    {"UTF-8 cut sequence at the end: itself", "UTF-8", "a\xE4\xB8", "a\xE4\xB8", 3},
    {"UTF-8 the first character of three bytes", "UTF-8", "\xE0\xA0\x80", "?", 1},
    {"UTF-8 the last character led by E0", "UTF-8", "\xE0\xBF\xBF", "?", 1},
    {"UTF-8 overlong in three bytes: its bytes", "UTF-8", "\xE0\x9F\xBF", "\xE0\x9F\xBF", 3},
    {"UTF-8 the first character led by ED", "UTF-8", "\xED\x80\x80", "?", 1},
    {"UTF-8 the last character before the surrogates", "UTF-8", "\xED\x9F\xBF", "?", 1},
    {"UTF-8 a surrogate: its bytes", "UTF-8", "\xED\xA0\x80", "\xED\xA0\x80", 3},
    {"UTF-8 the first character of four bytes", "UTF-8", "\xF0\x90\x80\x80", "?", 1},
    {"UTF-8 the last character led by F0", "UTF-8", "\xF0\xBF\xBF\xBF", "?", 1},
    {"UTF-8 overlong in four bytes: its bytes", "UTF-8", "\xF0\x8F\xBF\xBF", "\xF0\x8F\xBF\xBF", 4},
    {"UTF-8 the first character led by F4", "UTF-8", "\xF4\x80\x80\x80", "?", 1},
    {"UTF-8 the last character", "UTF-8", "\xF4\x8F\xBF\xBF", "?", 1},
    {"UTF-8 past the last character: its bytes", "UTF-8", "\xF4\x90\x80\x80", "\xF4\x90\x80\x80", 4},
    {"UTF-8 the accented name", "UTF-8", "\xC3\xA9T\xC3\xA9.TXT", "\x82T\x82.TXT", 7},
    {"Latin-1 e acute", "ISO-8859-1", "\xE9", "\x82", 1},
    {"Latin-1 E acute", "ISO-8859-1", "\xC9", "\x90", 1},
    {"Latin-1 sharp s", "ISO-8859-1", "\xDF", "\xE1", 1},
    {"Latin-1 y diaeresis, the last byte", "ISO-8859-1", "\xFF", "\x98", 1},
    {"Latin-1 the euro's UTF-8 bytes: a circumflex, a C1 control, a not sign", "ISO-8859-1", "\xE2\x82\xAC",
     "\x83?\xAA", 3},
    {"Latin-1 the CJK letter's UTF-8 bytes: three Latin-1 characters", "ISO-8859-1", "\xE4\xB8\xAD", "\x84\xF7\xF0", 3},
    {"Latin-1 a C1 control: no code page 850 glyph", "ISO-8859-1", "\x81", "?", 1},
    {"Windows-1252 an unassigned byte: itself, the next character still read", "CP1252", "\x81\xE9", "\x81\x82", 2},
    {"TCVN5712-1 A with hook above, each byte read on its own: not in code page 850", "TCVN5712-1", "\x81", "?", 1},
    {"TCVN5712-1 a circumflex, a letter a mark could follow", "TCVN5712-1", "t\xA9m", "t\x83m", 3},
    {"CP1258 a circumflex, a letter a mark could follow", "CP1258", "\xE2", "\x83", 1},
    {"EUC-JP a lead byte before the next character's lead: itself, the next character still read", "EUC-JP",
     "\xA1\x8F\xAB\xB1", "\xA1\x82", 2},
    {"GB18030 e acute, two bytes", "GB18030", "\xA8\xA6", "\x82", 1},
    {"GB18030 no-break space, the last glyph, four bytes", "GB18030", "\x81\x30\x84\x32", "\xFF", 1},
    {"C e acute in UTF-8: its bytes", "ANSI_X3.4-1968", "\xC3\xA9", "\xC3\xA9", 2},
    {"C E acute in UTF-8: its bytes", "ANSI_X3.4-1968", "\xC3\x89", "\xC3\x89", 2},
    {"C sharp s in UTF-8: its bytes", "ANSI_X3.4-1968", "\xC3\x9F", "\xC3\x9F", 2},
    {"C euro in UTF-8: its bytes", "ANSI_X3.4-1968", "\xE2\x82\xAC", "\xE2\x82\xAC", 3},
    {"C CJK letter in UTF-8: its bytes", "ANSI_X3.4-1968", "\xE4\xB8\xAD", "\xE4\xB8\xAD", 3},
    {"C Latin-1 e acute: its byte", "ANSI_X3.4-1968", "\xE9", "\xE9", 1},
    {"C plain name", "ANSI_X3.4-1968", "README.TXT", "README.TXT", 10},
};

// The fixture holds no state; it exists to turn each row of the table into a test of its own, so
// one failing name does not hide the others.
class ShownName : public ::testing::TestWithParam<NameCase> {};

// The result has one byte per cell, so its size is the width: E2 82 AC comes out as one "?" in
// UTF-8, but as three cells in ISO-8859-1, where each byte is a character.
TEST_P(ShownName, EachCharacterInCodePage850OneCellEach) {
  const NameCase& c = GetParam();
  const std::string shown = NameAsShown(CharacterSetNamed(c.codeset), c.name);
  EXPECT_EQ(shown, c.shown);
  EXPECT_EQ(shown.size(), c.cells);
}

INSTANTIATE_TEST_SUITE_P(ByLocale, ShownName, ::testing::ValuesIn(kNames),
                         [](const ::testing::TestParamInfo<NameCase>& caseInfo) {
                           // GoogleTest accepts only letters, digits and underscores in a test
                           // name, so any other character of the label becomes an underscore. The
                           // first row is named "0_UTF_8_e_acute".
                           std::string label;
                           for (const char* p = caseInfo.param.label; *p != '\0'; ++p)
                             label += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           // The index keeps names unique even when two labels differ in
                           // punctuation alone and so become the same text.
                           return std::to_string(caseInfo.index) + "_" + label;
                         });

// The set of a locale's codeset name: how its bytes are read back, and the
// name iconv is given.
TEST(CharacterSetNamed, KindAndNameBySet) {
  struct Case {
    const char* codeset;
    CharacterSetKind kind;
    const char* name;
  };
  // The name expected back can differ from the one given: "utf8" comes back as "UTF-8". An
  // unknown, empty or null codeset is no error but falls back to the ASCII set, whose name is then
  // a real one.
  const Case cases[] = {
      {"UTF-8", CharacterSetKind::Utf8, "UTF-8"},
      {"utf8", CharacterSetKind::Utf8, "UTF-8"},
      {"ISO-8859-1", CharacterSetKind::SingleByte, "ISO-8859-1"},
      {"KOI8-R", CharacterSetKind::SingleByte, "KOI8-R"},
      {"IBM850", CharacterSetKind::SingleByte, "IBM850"},
      {"GB18030", CharacterSetKind::Multibyte, "GB18030"},
      {"EUC-JP", CharacterSetKind::Multibyte, "EUC-JP"},
      {"ANSI_X3.4-1968", CharacterSetKind::Ascii, "ANSI_X3.4-1968"},
      {"NO-SUCH-SET", CharacterSetKind::Ascii, "ANSI_X3.4-1968"},
      {"", CharacterSetKind::Ascii, "ANSI_X3.4-1968"},
      {nullptr, CharacterSetKind::Ascii, "ANSI_X3.4-1968"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.codeset ? c.codeset : "no name");
    const CharacterSet set = CharacterSetNamed(c.codeset);
    EXPECT_EQ(set.Kind, c.kind);
    // Compares the text, since EXPECT_EQ on two character pointers would compare their addresses.
    EXPECT_STREQ(set.Name, c.name);
  }
}

// A typed character as the key reader gets it: the bytes it takes, whether
// it is a character of the set, its code page 850 byte, and whether it is a
// C1 control (which no key stands for).
TEST(TypedCharacter, LengthGlyphAndControlBySet) {
  struct Case {
    const char* name;
    const char* codeset;
    std::string bytes;
    // How many bytes the reader uses up. Bytes that form no character count as 1, so 81 before a
    // space leaves the space to be read as the next key.
    std::size_t length;
    bool valid;
    // Empty both for a valid character that has no glyph and for bytes that are no character;
    // valid tells the two apart.
    std::optional<std::uint8_t> cp850;
    bool control;
    // True when the bytes are a good beginning that ends too soon. It comes last with a default so
    // that the other rows can leave it out.
    bool cut = false;
  };
  // The C1 rows test both ends of U+0080 to U+009F and the no-break space just past them, which
  // has a glyph, FF. The C locale rows differ from the file names above: a typed E9 is read as
  // Latin-1 and gives 82, whereas in a name it stays E9.
  const Case cases[] = {
      {"UTF-8 a letter", "UTF-8", "A", 1, true, 'A', false},
      {"GB18030 a letter", "GB18030", "A", 1, true, 'A', false},
      {"Latin-1 a letter", "ISO-8859-1", "A", 1, true, 'A', false},
      {"UTF-8 the first C1 control", "UTF-8", "\xC2\x80", 2, true, std::nullopt, true},
      {"UTF-8 the last C1 control", "UTF-8", "\xC2\x9F", 2, true, std::nullopt, true},
      {"UTF-8 the no-break space after them", "UTF-8", "\xC2\xA0", 2, true, 0xFF, false},
      {"UTF-8 a CJK letter", "UTF-8", "\xE4\xB8\xAD", 3, true, std::nullopt, false},
      {"Latin-1 the first C1 control", "ISO-8859-1", "\x80", 1, true, std::nullopt, true},
      {"Latin-1 the last C1 control", "ISO-8859-1", "\x9F", 1, true, std::nullopt, true},
      {"Latin-1 e acute", "ISO-8859-1", "\xE9", 1, true, 0x82, false},
      {"GB18030 the first C1 control, four bytes", "GB18030", "\x81\x30\x81\x30", 4, true, std::nullopt, true},
      {"GB18030 C cedilla, four bytes", "GB18030", "\x81\x30\x87\x35", 4, true, 0x80, false},
      {"GB18030 a CJK letter, two bytes", "GB18030", "\xD6\xD0", 2, true, std::nullopt, false},
      {"GB18030 a CJK letter before the next key, two bytes", "GB18030", "\xD6\xD0q", 2, true, std::nullopt, false},
      {"Big5 the double line's second encoding, read through iconv", "BIG5", "\xF9\xF9", 2, true, 0xCD, false},
      {"GB18030 a lead byte before a space: no character", "GB18030", "\x81 ", 1, false, std::nullopt, false},
      {"CP949 two bytes iconv takes without writing a character: no character", "CP949", "\xA2\xE8", 1, false,
       std::nullopt, false},
      {"Windows-1252 an unassigned byte: no character", "CP1252", "\x81", 1, false, std::nullopt, false},
      {"GB18030 the first half of C cedilla: cut", "GB18030", "\x81\x30", 2, false, std::nullopt, false, true},
      {"GB18030 the first byte of a CJK letter: cut", "GB18030", "\xD6", 1, false, std::nullopt, false, true},
      {"UTF-8 the first byte of a C1 control: cut", "UTF-8", "\xC2", 1, false, std::nullopt, false, true},
      {"C locale the first C1 control as Latin-1", "ANSI_X3.4-1968", "\x80", 1, true, std::nullopt, true},
      {"C locale e acute as Latin-1", "ANSI_X3.4-1968", "\xE9", 1, true, 0x82, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The bytes may run on past the first character: D6 D0 followed by "q" must give length 2,
    // with the "q" left for the next call.
    const SetCharacter typed = DecodeTypedCharacter(CharacterSetNamed(c.codeset), c.bytes);
    EXPECT_EQ(typed.Length, c.length);
    EXPECT_EQ(typed.Valid, c.valid);
    // Compares optionals, so a missing glyph has to be reported as no value, not as the "?" that
    // NameAsShown puts in a name.
    EXPECT_EQ(typed.Cp850, c.cp850);
    // Valid is false for cut and for bad bytes alike, so this flag alone separates D6 on its own,
    // which more input could complete, from 81 before a space, which nothing can.
    EXPECT_EQ(typed.Cut, c.cut);
    EXPECT_EQ(typed.Control, c.control);
  }
}

// Keys typed in a set of several bytes per character that code page 850
// lacks are read through iconv one by one; a long session of them keeps no
// memory.
TEST(TypedCharacter, CharactersReadThroughIconvKeepNoMemory) {
  // GTEST_SKIP returns from the test, so neither heap reading is taken where the count cannot be
  // used.
  if (!kHeapIsCounted) GTEST_SKIP() << "the sanitizer's allocator keeps the heap's count";
  constexpr int kKeys = 1000;
  const CharacterSet set = CharacterSetNamed("GB18030");
  const std::string cjkLetter = "\xD6\xD0";
  // Decoding once before the first reading keeps memory that is allocated on first use, and then
  // held, out of the difference. It also stops the test early if the letter cannot be read at all.
  ASSERT_TRUE(DecodeTypedCharacter(set, cjkLetter).Valid);
  const long long before = HeapBytesInUse();
  int letters = 0;
  for (int i = 0; i < kKeys; ++i) {
    const SetCharacter typed = DecodeTypedCharacter(set, cjkLetter);
    // Counts the good results, so the memory check cannot pass merely because decoding failed
    // early. A plain counter also keeps test assertions out of the measured stretch.
    if (typed.Valid && typed.Length == 2) ++letters;
  }
  // Read before the checks below, so that nothing they allocate is counted.
  const long long after = HeapBytesInUse();
  EXPECT_EQ(letters, kKeys);
  // The limit is 65536 bytes for 1000 keys, so 66 bytes kept per key would already fail, while
  // small changes unrelated to the keys pass. The readings are signed, so a heap that shrank gives
  // a negative difference and passes too.
  EXPECT_LT(after - before, 64LL << 10) << "bytes kept after " << kKeys << " typed CJK letters";
}

}  // namespace
