/*
 * Checks the tables that give each of the 256 screen bytes the bytes a terminal is sent for it, in
 * UTF-8, ASCII and other character sets looked up by name. Expected values come from elsewhere
 * than the tables: literal glyphs, iconv's decoding, the Unicode width data and fontconfig's list
 * of fonts. Each set has two tables, the usual one and a narrowed one for terminals that draw
 * ambiguous-width characters in two cells. The last tests cover the width probe and running text.
 * Checks that need installed data are skipped when it is absent.
 */
#include "console/screen/glyphs.h"
#include "console/screen/character_set.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/east_asian_width.h"
#include "tests/support/utf8.h"

namespace {

// The look-alike of a screen byte, as the ASCII table draws it.
char AsciiLookAlike(std::uint8_t byte) { return GlyphBytes(AsciiGlyphTable(), byte)[0]; }

// Every screen byte's glyph, in byte order (byte 0 drawn as a blank).
constexpr char kExpectedGlyphs[] =
    " ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼"            // 0-31
    " !\"#$%&'()*+,-./0123456789:;<=>\?"          // 32-63
    "@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_"           // 64-95
    "`abcdefghijklmnopqrstuvwxyz{|}~⌂"            // 96-127
    "ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜø£Ø×ƒ"            // 128-159
    "áíóúñÑªº¿®¬½¼¡«»░▒▓│┤ÁÂÀ©╣║╗╝¢¥┐"            // 160-191
    "└┴┬├─┼ãÃ╚╔╩╦╠═╬¤ðÐÊËÈıÍÎÏ┘┌█▄¦Ì▀"            // 192-223
    "ÓßÔÒõÕµþÞÚÛÙýÝ¯´\u00AD±‗¾¶§÷¸°¨·¹³²■\u00A0"  // 224-255
    ;

// Decodes one well-formed UTF-8 character; the input must hold exactly one.
bool DecodeSingleUtf8(std::string_view bytes, char32_t& code) {
  // NextUtf8 moves at past the character it reads, so at equals the size only when nothing
  // follows: "ab" stops at 1 of 2 and is refused. On failure code keeps the value the caller gave
  // it.
  std::size_t at = 0;
  const std::optional<char32_t> decoded = NextUtf8(bytes, at);
  if (!decoded || at != bytes.size()) return false;
  code = *decoded;
  return true;
}

// The loop has no step of its own because NextUtf8 advances i. Malformed input records a failure
// but does not end the test, since ADD_FAILURE is not fatal; the caller gets the characters read
// so far and has to check their number.
std::vector<char32_t> DecodeAll(std::string_view text) {
  std::vector<char32_t> codes;
  for (std::size_t i = 0; i < text.size();) {
    const std::optional<char32_t> code = NextUtf8(text, i);
    if (!code) {
      ADD_FAILURE() << "bad UTF-8 at " << i;
      return codes;
    }
    codes.push_back(*code);
  }
  return codes;
}

// Covers C0 (below 0x20), delete (0x7F) and C1 (0x80 to 0x9F). The neighbours 0x20, 0x7E and 0xA0
// are not controls, so the no-break space of byte 255 passes.
bool IsControl(char32_t code) { return code < 0x20 || (code >= 0x7F && code < 0xA0); }

TEST(GlyphTable, EveryByteIsOneValidNonControlCharacterOfTheExpectedGlyph) {
  std::vector<char32_t> expected = DecodeAll(kExpectedGlyphs);
  // The literal holds more bytes than glyphs, so it is counted after decoding. The check has to be
  // fatal, because the loop below indexes expected with every byte up to 255.
  ASSERT_EQ(expected.size(), 256u);
  for (std::size_t byte = 0; byte < 256; ++byte) {
    SCOPED_TRACE("byte " + std::to_string(byte));
    char32_t code = 0;
    ASSERT_TRUE(DecodeSingleUtf8(GlyphBytes(Utf8GlyphTable(), static_cast<std::uint8_t>(byte)), code));
    EXPECT_EQ(code, expected[byte]);
    EXPECT_FALSE(IsControl(code));
  }
}

TEST(GlyphTable, Landmarks) {
  struct Case {
    const char* name;
    std::uint8_t byte;
    std::string_view utf8;
  };
  // These rows spell some glyphs as escapes, so a slip in the long literal above cannot hide the
  // same slip in the table. Bytes 27 and 155 matter most: sent raw, they are ESC and the 8-bit
  // CSI, which start control sequences.
  const Case cases[] = {
      {"blank for byte 0", 0, " "},
      {"smiling face", 1, "\u263A"},
      {"escape byte is an arrow", 27, "\u2190"},
      {"space", 32, " "},
      {"tilde", 126, "~"},
      {"house for delete", 127, "\u2302"},
      {"C1 start is C cedilla", 128, "\u00C7"},
      {"CSI byte is a letter", 155, "\u00F8"},
      {"e acute", 130, "\u00E9"},
      {"single horizontal line", 196, "\u2500"},
      {"double horizontal line", 205, "\u2550"},
      {"dotless i", 213, "\u0131"},
      {"no-break space", 255, "\u00A0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(GlyphBytes(Utf8GlyphTable(), c.byte), c.utf8);
  }
}

TEST(GlyphTable, AsciiLookAlikesArePrintableAscii) {
  for (int byte = 0; byte < 256; ++byte) {
    SCOPED_TRACE("byte " + std::to_string(byte));
    std::string_view bytes = GlyphBytes(AsciiGlyphTable(), static_cast<std::uint8_t>(byte));
    // AsciiLookAlike reads only the first byte of an entry, so the tests that use it rely on each
    // entry being exactly one byte long.
    ASSERT_EQ(bytes.size(), 1u);
    // A byte of 0x80 or more fails one of the two bounds whether char is signed or not: 0xE9 is
    // either -23, below the lower one, or 233, above the upper one.
    EXPECT_GE(bytes[0], 32);
    EXPECT_LT(bytes[0], 127);
    if (byte >= 32 && byte < 127) {
      EXPECT_EQ(bytes[0], byte);
    }
  }
}

TEST(GlyphTable, AsciiLookAlikeLandmarks) {
  struct Case {
    const char* name;
    std::uint8_t byte;
    char ascii;
  };
  const Case cases[] = {
      {"single line", 196, '-'}, {"double line", 205, '='},    {"e acute", 130, 'e'},
      {"C cedilla", 128, 'C'},   {"A grave", 183, 'A'},        {"single vertical", 179, '|'},
      {"corner", 218, '+'},      {"shade", 177, '#'},          {"one half has none", 171, '?'},
      {"byte 0", 0, ' '},        {"no-break space", 255, ' '},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(AsciiLookAlike(c.byte), c.ascii);
  }
}

// The families of the installed fonts that match a fontconfig pattern, one
// a line, as fc-list names them; nothing when fc-list cannot be run.
// What fontconfig lists of the installed fonts: one line a font, its
// family, a tab, and the characters it has as hexadecimal ranges
// ("20-7e a0-17f 2500"); nothing when fc-list cannot be run.
std::optional<std::string> InstalledFonts() {
  // The doubled backslashes reach fc-list as \t and \n, which it expands itself, and the single
  // quotes keep the shell off the format. popen succeeds even when fc-list is missing, as it only
  // starts the shell; the shell then exits with a non-zero status, which pclose reports below.
  FILE* list = popen("fc-list --format '%{family}\\t%{charset}\\n' 2>/dev/null", "r");
  if (list == nullptr) return std::nullopt;
  std::string fonts;
  char buffer[4096];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, list)) > 0;) fonts.append(buffer, got);
  if (pclose(list) != 0) return std::nullopt;
  return fonts;
}

bool NamesACommonFont(std::string_view family) {
  return family.find("DejaVu") != std::string_view::npos || family.find("Noto") != std::string_view::npos;
}

// The characters that the DejaVu and Noto fonts of that list have between
// them.
std::set<char32_t> CharactersOfCommonFonts(const std::string& fonts) {
  std::set<char32_t> characters;
  std::istringstream lines(fonts);
  std::string line;
  while (std::getline(lines, line)) {
    const std::size_t tab = line.find('\t');
    if (tab == std::string::npos || !NamesACommonFont(std::string_view(line).substr(0, tab))) continue;
    std::istringstream ranges(line.substr(tab + 1));
    std::string range;
    while (ranges >> range) {
      // For "20-7e" dash is 2, which gives 0x20 to 0x7E, both ends included. For "2500" dash is
      // npos: substr(0, npos) is the whole token and last is set to first, so the loop inserts one
      // character.
      const std::size_t dash = range.find('-');
      const auto first = static_cast<char32_t>(std::stoul(range.substr(0, dash), nullptr, 16));
      const auto last =
          dash == std::string::npos ? first : static_cast<char32_t>(std::stoul(range.substr(dash + 1), nullptr, 16));
      for (char32_t code = first; code <= last; ++code) characters.insert(code);
    }
  }
  return characters;
}

// A character that no font has shows as an empty box: every character
// outside ASCII that a UTF-8 terminal is sent, glyph or one-cell look-alike,
// is in the fonts that terminals commonly fall back on.
TEST(GlyphTable, EveryCharacterSentIsInACommonFont) {
  const std::optional<std::string> installed = InstalledFonts();
  if (!installed) GTEST_SKIP() << "fc-list cannot be run: install fontconfig";
  const std::set<char32_t> common = CharactersOfCommonFonts(*installed);
  // Without this skip an empty set would report every character sent as missing, on a machine that
  // merely has other fonts.
  if (common.empty()) GTEST_SKIP() << "no DejaVu or Noto font is installed: install fonts-dejavu-core";
  std::set<char32_t> sent;
  // Both tables count, since the narrowed one sends characters that the usual one does not, such
  // as U+23AA for byte 179.
  for (const GlyphTable& glyphs : {Utf8GlyphTable(), CharacterSetNamed("UTF-8").NarrowedGlyphs}) {
    for (int byte = 0; byte < 256; ++byte) {
      char32_t code = 0;
      ASSERT_TRUE(DecodeSingleUtf8(GlyphBytes(glyphs, static_cast<std::uint8_t>(byte)), code));
      if (code >= 0x80) sent.insert(code);
    }
  }
  for (char32_t code : sent) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "%x", static_cast<unsigned>(code));
    EXPECT_TRUE(common.count(code) == 1) << "U+" << hex << " is in no DejaVu or Noto font";
  }
}

// The code points that bytes in a character set read as (iconv's own
// reading, independent of the table); nothing when they are not valid there.
std::optional<std::vector<char32_t>> Decode(const char* codeset, std::string_view bytes) {
  // iconv_open takes the target first. Naming the byte order in UTF-32LE keeps a byte order mark
  // out of the output and fixes the layout that the loop at the end reads. Failure is the value
  // -1, not null.
  iconv_t cd = iconv_open("UTF-32LE", codeset);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  std::string in(bytes);
  // Room for 16 code points of four bytes each; a longer reading makes iconv fail, and the result
  // is then nothing.
  char out[64];
  char* inAt = in.data();
  char* outAt = out;
  std::size_t inLeft = in.size(), outLeft = sizeof out;
  // Flushed at the end: a set that combines characters (TCVN) holds the last
  // one back until it knows that no combining mark follows.
  const bool ok = iconv(cd, &inAt, &inLeft, &outAt, &outLeft) != static_cast<std::size_t>(-1) && inLeft == 0 &&
                  iconv(cd, nullptr, nullptr, &outAt, &outLeft) != static_cast<std::size_t>(-1);
  iconv_close(cd);
  if (!ok) return std::nullopt;
  std::vector<char32_t> codes;
  for (const char* at = out; at < outAt; at += 4) {
    char32_t code = 0;
    // Joins four little-endian bytes from the highest down: 00 25 00 00 gives 0x2500. The cast to
    // unsigned char stops a byte such as 0xE9 from being sign-extended over the higher bits.
    for (int k = 3; k >= 0; --k) code = code << 8 | static_cast<unsigned char>(at[k]);
    codes.push_back(code);
  }
  return codes;
}

std::string AsString(std::string_view bytes) { return std::string(bytes); }

bool SameTable(const GlyphTable& a, const GlyphTable& b) {
  for (int byte = 0; byte < 256; ++byte)
    if (GlyphBytes(a, static_cast<std::uint8_t>(byte)) != GlyphBytes(b, static_cast<std::uint8_t>(byte))) return false;
  return true;
}

// Mixes two spellings of UTF-8, one-byte sets, multi-byte sets and sets whose encoding needs
// shifts or zero bytes. For a name that iconv does not know, Decode returns nothing, and the test
// that walks this list then accepts only look-alikes.
const char* const kCodesets[] = {"UTF-8",       "utf-8",  "ISO-8859-1", "ISO-8859-15",    "IBM850",
                                 "IBM437",      "KOI8-R", "CP1252",     "ANSI_X3.4-1968", "EUC-JP",
                                 "ISO-2022-JP", "UTF-16", "SHIFT_JIS",  "TCVN5712-1"};

// What a terminal in each character set is sent for some glyphs: the set's
// own encoding where it has the glyph, the ASCII look-alike where it has not.
TEST(GlyphTableOfCharset, Landmarks) {
  struct Case {
    const char* name;
    const char* codeset;
    std::uint8_t byte;
    std::string_view bytes;
  };
  // Three outcomes recur: one byte of the set, a sequence of up to four bytes, and the ASCII
  // look-alike. The look-alike serves for a missing glyph and also where the set's encoding does
  // not suit a single cell: ISO-2022-JP would need shift sequences, UTF-16 has zero bytes, and
  // UTF-7 takes five bytes for e acute.
  const Case cases[] = {
      {"Latin-1 e acute", "ISO-8859-1", 0x82, "\xE9"},
      {"Latin-1 C cedilla", "ISO-8859-1", 0x80, "\xC7"},
      {"Latin-1 no-break space", "ISO-8859-1", 255, "\xA0"},
      {"Latin-1 has no single line", "ISO-8859-1", 196, "-"},
      {"Latin-1 has no double line", "ISO-8859-1", 205, "="},
      {"Latin-1 has no dotless i", "ISO-8859-1", 213, "i"},
      {"Latin-1 has no smiling face", "ISO-8859-1", 1, "?"},
      {"Latin-9 e acute", "ISO-8859-15", 0x82, "\xE9"},
      {"Latin-9 replaced the currency sign", "ISO-8859-15", 207, "?"},
      {"code page 850 rule", "IBM850", 196, "\xC4"},
      {"code page 850 has no house glyph at 127", "IBM850", 127, "^"},
      {"code page 850 has no smiling face", "IBM850", 1, "?"},
      {"code page 437 e acute", "IBM437", 0x82, "\x82"},
      {"code page 437 rule", "IBM437", 196, "\xC4"},
      {"code page 437 double line", "IBM437", 205, "\xCD"},
      {"code page 437 has no A acute", "IBM437", 181, "A"},
      {"KOI8-R single line", "KOI8-R", 196, "\x80"},
      {"KOI8-R double line", "KOI8-R", 205, "\xA0"},
      {"KOI8-R has no e acute", "KOI8-R", 0x82, "e"},
      {"ASCII has no e acute", "ANSI_X3.4-1968", 0x82, "e"},
      {"ASCII letter", "ANSI_X3.4-1968", 'A', "A"},
      {"EUC-JP single line", "EUC-JP", 196, "\xA8\xA1"},
      {"GB18030 e acute, two bytes", "GB18030", 0x82, "\xA8\xA6"},
      {"GB18030 C cedilla, four bytes", "GB18030", 0x80, "\x81\x30\x87\x35"},
      {"GB18030 light shade, four bytes", "GB18030", 176, "\x81\x37\x99\x34"},
      {"GB18030 f with hook, four bytes", "GB18030", 159, "\x81\x30\x99\x36"},
      {"TCVN5712-1 has U acute only as control byte 1: look-alike", "TCVN5712-1", 233, "U"},
      {"TCVN5712-1 u acute", "TCVN5712-1", 163, "\xF3"},
      {"ISO 6937 macron: the accent before a space, two bytes", "ISO_6937", 238, "\xC5 "},
      {"ISO-2022-JP needs shifts: look-alike", "ISO-2022-JP", 196, "-"},
      {"UTF-16 holds zero bytes: look-alike", "UTF-16", 'A', "A"},
      {"UTF-7 writes e acute in five bytes, more than an entry holds: look-alike", "UTF-7", 0x82, "e"},
      {"unknown character set: ASCII", "NO-SUCH-CHARSET", 0x82, "e"},
      {"UTF-8 rule", "UTF-8", 196, "\u2500"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(AsString(GlyphBytes(CharacterSetNamed(c.codeset).Glyphs, c.byte)), c.bytes);
  }
}

TEST(GlyphTableOfCharset, WholeTables) {
  EXPECT_TRUE(SameTable(CharacterSetNamed("UTF-8").Glyphs, Utf8GlyphTable()));
  EXPECT_TRUE(SameTable(CharacterSetNamed("utf-8").Glyphs, Utf8GlyphTable())) << "through iconv, as by the fast path";
  EXPECT_TRUE(SameTable(CharacterSetNamed("ANSI_X3.4-1968").Glyphs, AsciiGlyphTable()));
  EXPECT_TRUE(SameTable(CharacterSetNamed("NO-SUCH-CHARSET").Glyphs, AsciiGlyphTable()));
  const GlyphTable ibm850 = CharacterSetNamed("IBM850").Glyphs;
  const GlyphTable latin1 = CharacterSetNamed("ISO-8859-1").Glyphs;
  for (int byte = 0; byte < 256; ++byte) {
    SCOPED_TRACE("byte " + std::to_string(byte));
    const auto b = static_cast<std::uint8_t>(byte);
    const std::string look(1, AsciiLookAlike(b));
    // Code page 850 is the screen's own: its upper half is sent unchanged.
    if (byte >= 128) {
      EXPECT_EQ(AsString(GlyphBytes(ibm850, b)), std::string(1, static_cast<char>(byte)));
    }
    if (byte >= 32 && byte < 127) {
      EXPECT_EQ(AsString(GlyphBytes(ibm850, b)), look);
    }
    // Latin-1 is the first 256 code points.
    const char32_t code = GlyphCodePoint(b);
    // Leaves out 0x7F to 0x9F, which Latin-1 reads as controls. Byte 0x82 has code point 0xE9 and
    // is sent as that one byte; byte 196 has 0x2500, lies outside and is sent as "-".
    const bool inLatin1 = (code >= 0x20 && code < 0x7F) || (code >= 0xA0 && code <= 0xFF);
    EXPECT_EQ(AsString(GlyphBytes(latin1, b)), inLatin1 ? std::string(1, static_cast<char>(code)) : look);
  }
}

// Whatever the character set, every entry is the glyph itself, read back
// exactly, or its look-alike: never a transliteration, never a character that
// the set reads as a control, never a C0 byte.
TEST(GlyphTableOfCharset, ExactGlyphOrLookAlikeAndNeverAControl) {
  for (const char* codeset : kCodesets) {
    for (AmbiguousWidth width : {AmbiguousWidth::OneCell, AmbiguousWidth::TwoCells}) {
      const GlyphTable glyphs = GlyphsFor(CharacterSetNamed(codeset), width);
      for (int byte = 0; byte < 256; ++byte) {
        const auto b = static_cast<std::uint8_t>(byte);
        SCOPED_TRACE(std::string(codeset) + " byte " + std::to_string(byte));
        std::string_view bytes = GlyphBytes(glyphs, b);
        ASSERT_FALSE(bytes.empty());
        for (char c : bytes) {
          auto u = static_cast<unsigned char>(c);
          // Looks at the raw bytes before decoding: a zero byte of UTF-16 or an ESC of ISO-2022-JP
          // would show here. Bytes from 0x80 up pass, as their meaning depends on the set; the
          // decoded character is checked for controls further down.
          ASSERT_TRUE(u >= 0x20 && u != 0x7F);
        }
        const bool lookAlike = bytes.size() == 1 && bytes[0] == AsciiLookAlike(b);
        std::optional<std::vector<char32_t>> read = Decode(codeset, bytes);
        // A look-alike need not be complete text in the set: the single byte of "A" is only half a
        // UTF-16 unit, so Decode gives nothing. Such an entry has to be the look-alike, and there
        // is no decoded character left to compare.
        if (!read) {
          ASSERT_TRUE(lookAlike) << "not valid in the character set";
          continue;
        }
        ASSERT_EQ(read->size(), 1u);
        EXPECT_FALSE(IsControl((*read)[0]));
        const char32_t glyph = byte == 0 ? U' ' : GlyphCodePoint(b);
        // In the two-cell case an ambiguous glyph may be replaced by a third character, neither
        // glyph nor look-alike: byte 179 is sent as U+23AA in UTF-8. The else branch therefore
        // only demands that the glyph itself is gone.
        if (width == AmbiguousWidth::OneCell || !GlyphIsAmbiguousWidth(b))
          EXPECT_TRUE((*read)[0] == glyph || lookAlike);
        else
          EXPECT_NE((*read)[0], glyph) << "an ambiguous glyph in the one-cell table";
      }
    }
  }
  // Where a byte in 128-159 is a control, as in Latin-1, none is ever sent.
  const GlyphTable latin1 = CharacterSetNamed("ISO-8859-1").Glyphs;
  for (int byte = 0; byte < 256; ++byte)
    for (char c : GlyphBytes(latin1, static_cast<std::uint8_t>(byte)))
      EXPECT_FALSE(static_cast<unsigned char>(c) >= 0x80 && static_cast<unsigned char>(c) < 0xA0) << byte;
}

TEST(AmbiguousWidth, SetMatchesTheUnicodeData) {
  std::optional<EastAsianWidths> widths = LoadEastAsianWidths();
  if (!widths) GTEST_SKIP() << kEastAsianWidthFile << " is absent: install the unicode-data package";
  for (int byte = 0; byte < 256; ++byte) {
    const auto b = static_cast<std::uint8_t>(byte);
    SCOPED_TRACE("byte " + std::to_string(byte));
    // Equality tests both directions: a glyph wrongly taken as ambiguous fails just as one left
    // out does.
    EXPECT_EQ(GlyphIsAmbiguousWidth(b), widths->IsAmbiguous(GlyphCodePoint(b)));
    EXPECT_FALSE(widths->IsWide(GlyphCodePoint(b), false)) << "no glyph is wide everywhere";
  }
}

// For a terminal that draws ambiguous characters two cells wide, exactly the
// ambiguous glyphs change, each to a character that takes one cell anywhere.
TEST(AmbiguousWidth, TwoCellTablesReplaceExactlyTheAmbiguousGlyphs) {
  std::optional<EastAsianWidths> widths = LoadEastAsianWidths();
  if (!widths) GTEST_SKIP() << kEastAsianWidthFile << " is absent: install the unicode-data package";
  for (const char* codeset : {"UTF-8", "ISO-8859-1", "KOI8-R", "EUC-JP", "IBM850"}) {
    const GlyphTable wide = CharacterSetNamed(codeset).Glyphs;
    const GlyphTable narrow = CharacterSetNamed(codeset).NarrowedGlyphs;
    for (int byte = 0; byte < 256; ++byte) {
      const auto b = static_cast<std::uint8_t>(byte);
      SCOPED_TRACE(std::string(codeset) + " byte " + std::to_string(byte));
      // An unambiguous glyph keeps its very bytes, look-alikes included, so the two tables differ
      // only where the width does.
      if (!GlyphIsAmbiguousWidth(b)) {
        EXPECT_EQ(GlyphBytes(narrow, b), GlyphBytes(wide, b));
        continue;
      }
      std::optional<std::vector<char32_t>> read = Decode(codeset, GlyphBytes(narrow, b));
      ASSERT_TRUE(read && read->size() == 1);
      EXPECT_FALSE(widths->IsWide((*read)[0], true)) << std::hex << static_cast<std::uint32_t>((*read)[0]);
    }
  }
  struct Case {
    const char* name;
    std::uint8_t byte;
    std::string_view utf8;
  };
  const Case cases[] = {
      {"rule", 196, "-"},
      {"double line", 205, "="},
      {"single vertical", 179, "\u23AA"},
      {"bullet", 7, "\u2219"},
      {"white circle", 9, "\u25E6"},
      {"up arrow", 24, "\u21E1"},
      {"down arrow", 25, "\u21E3"},
      {"right arrow", 26, "\u21E2"},
      {"left arrow", 27, "\u21E0"},
      {"down triangle", 31, "\u25BE"},
      {"medium shade as the light one", 177, "\u2591"},
      {"dark shade as the light one", 178, "\u2591"},
      {"middle dot", 250, "\u22C5"},
      {"black square", 254, "\u25AE"},
      {"e acute", 130, "e"},
      {"up triangle", 30, "\u25B4"},
      {"light shade stays", 176, "\u2591"},
      {"C cedilla stays", 128, "\u00C7"},
  };
  const GlyphTable narrow = CharacterSetNamed("UTF-8").NarrowedGlyphs;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(AsString(GlyphBytes(narrow, c.byte)), c.utf8);
  }
}

TEST(AmbiguousWidth, ProbeDrawsAnAmbiguousGlyphTheTableHas) {
  struct Case {
    const char* name;
    GlyphTable glyphs;
    std::optional<std::uint8_t> byte;
  };
  // The rule, byte 196, is preferred where the table draws it, although the ambiguous pilcrow at
  // byte 20 comes earlier; Latin-1 lacks the rule and falls back to the pilcrow. A table without
  // ambiguous glyphs has nothing to measure, hence no byte.
  const Case cases[] = {
      {"UTF-8: the rule", Utf8GlyphTable(), 196},
      {"KOI8-R: the rule", CharacterSetNamed("KOI8-R").Glyphs, 196},
      {"Latin-1: the pilcrow, its first ambiguous glyph", CharacterSetNamed("ISO-8859-1").Glyphs, 20},
      {"ASCII: nothing ambiguous is drawn", AsciiGlyphTable(), std::nullopt},
      {"two-cell table: nothing ambiguous is drawn", CharacterSetNamed("UTF-8").NarrowedGlyphs, std::nullopt},
      {"KOI8-R two-cell table: its one-cell stand-ins are no ambiguous glyph",
       CharacterSetNamed("KOI8-R").NarrowedGlyphs, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<std::uint8_t> byte = WidthProbeByte(c.glyphs);
    EXPECT_EQ(byte, c.byte);
    if (byte) {
      EXPECT_TRUE(GlyphIsAmbiguousWidth(*byte));
    }
  }
  // With the probe drawn from column 1, a one-cell glyph leaves the cursor in column 2 and a
  // two-cell glyph in column 3.
  EXPECT_EQ(AmbiguousWidthFromCursorColumn(2), AmbiguousWidth::OneCell);
  EXPECT_EQ(AmbiguousWidthFromCursorColumn(3), AmbiguousWidth::TwoCells);
}

// Running text as the screen draws it: every control byte left for the
// terminal to act on, every other byte its glyph in the set, or its ASCII
// look-alike where the set lacks it.
TEST(GlyphText, KeepsControlBytesAndDrawsEveryOtherByte) {
  static const CharacterSet kEbcdic = CharacterSetNamed("IBM037");
  struct Case {
    const char* name;
    const GlyphTable& glyphs;
    std::string cp850;
    std::string shown;
  };
  // Byte 0x1F has a glyph in the table but is kept as it is, while 0x7F is drawn, as the house or
  // "^". In IBM037 even plain letters change, 'A' to C1 and the space to 40, so ASCII text has to
  // go through the table as well.
  const Case cases[] = {
      {"UTF-8: line ends and controls kept", Utf8GlyphTable(), "a\r\n\x01\x1b\x1f", "a\r\n\x01\x1b\x1f"},
      {"UTF-8: e-acute, the rule, the house", Utf8GlyphTable(), "M\x82moire \xC4\x7F", "M\u00E9moire \u2500\u2302"},
      {"ASCII: look-alikes", AsciiGlyphTable(), "M\x82moire \xC4\x7F\r\n", "Memoire -^\r\n"},
      {"EBCDIC: letters and the space in its own bytes", kEbcdic.Glyphs, "A B", "\xC1\x40\xC2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(GlyphText(c.glyphs, c.cp850), c.shown);
  }
}

}  // namespace
