/*
 * Checks the UTF-8 and ASCII glyph tables over all 256 screen bytes, and the character set chosen
 * from the locale variables. The expected UTF-8 glyphs are one string in byte order, decoded by a
 * strict decoder written here, so that an index into the result is a screen byte. The landmark
 * tests pin single bytes apart from that string. The locale test changes the process environment
 * and puts it back at its end.
 */
#include "console/glyphs.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Every screen byte's glyph, in byte order (byte 0 drawn as a blank).
constexpr char kExpectedGlyphs[] =
    " ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼"  // 0-31
    " !\"#$%&'()*+,-./0123456789:;<=>\?"  // 32-63
    "@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_"  // 64-95
    "`abcdefghijklmnopqrstuvwxyz{|}~⌂"  // 96-127
    "ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜø£Ø×ƒ"  // 128-159
    "áíóúñÑªº¿®¬½¼¡«»░▒▓│┤ÁÂÀ©╣║╗╝¢¥┐"  // 160-191
    "└┴┬├─┼ãÃ╚╔╩╦╠═╬¤ðÐÊËÈıÍÎÏ┘┌█▄¦Ì▀"  // 192-223
    "ÓßÔÒõÕµþÞÚÛÙýÝ¯´\u00AD±‗¾¶§÷¸°¨·¹³²■\u00A0"  // 224-255
    ;

// Decodes one well-formed UTF-8 character; the input must hold exactly one.
bool DecodeSingleUtf8(std::string_view bytes, char32_t& code) {
  if (bytes.empty()) return false;
  auto lead = static_cast<unsigned char>(bytes[0]);
  // The lead byte gives the length: E2, which starts E2 98 BA, matches the three-byte pattern. A
  // continuation byte such as 98 matches none, gives 0 and is refused.
  size_t length = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : (lead & 0xF8) == 0xF0 ? 4 : 0;
  if (length == 0 || bytes.size() != length) return false;
  code = length == 1 ? lead : length == 2 ? (lead & 0x1F) : length == 3 ? (lead & 0x0F) : (lead & 0x07);
  for (size_t i = 1; i < length; ++i) {
    auto next = static_cast<unsigned char>(bytes[i]);
    if ((next & 0xC0) != 0x80) return false;
    // Each continuation byte adds six bits: for E2 98 BA the code goes from 0x02 to 0x98 to
    // 0x263A.
    code = (code << 6) | (next & 0x3F);
  }
  // Indexed by length. An overlong form is refused here: C0 80 decodes to 0, below the 0x80 that
  // two bytes must reach.
  static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  return code >= kSmallest[length];
}

std::vector<char32_t> DecodeAll(std::string_view text) {
  std::vector<char32_t> codes;
  size_t i = 0;
  while (i < text.size()) {
    auto lead = static_cast<unsigned char>(text[i]);
    // A bad lead byte counts as four, so the loop still moves on; the decoder then refuses it and
    // the failure is recorded.
    size_t length = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : 4;
    char32_t code = 0;
    if (!DecodeSingleUtf8(text.substr(i, length), code)) ADD_FAILURE() << "bad UTF-8 at " << i;
    codes.push_back(code);
    i += length;
  }
  return codes;
}

// Covers 0-31, delete and 128-159. The no-break space expected for byte 255 is 0xA0, just past the
// range.
bool IsControl(char32_t code) { return code < 0x20 || (code >= 0x7F && code < 0xA0); }

TEST(GlyphTable, EveryByteIsOneValidNonControlCharacterOfTheExpectedGlyph) {
  std::vector<char32_t> expected = DecodeAll(kExpectedGlyphs);
  // Must stop the test on a mismatch, since the loop indexes expected by byte.
  ASSERT_EQ(expected.size(), 256u);
  for (int byte = 0; byte < 256; ++byte) {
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
    ASSERT_EQ(bytes.size(), 1u);
    // Where char is signed, a byte of 128 or more is negative and fails here; where it is
    // unsigned, it fails the next check.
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
      {"single line", 196, '-'}, {"double line", 205, '='},  {"e acute", 130, 'e'},
      {"C cedilla", 128, 'C'},   {"A grave", 183, 'A'},      {"single vertical", 179, '|'},
      {"corner", 218, '+'},      {"shade", 177, '#'},        {"one half has none", 171, '?'},
      {"byte 0", 0, ' '},        {"no-break space", 255, ' '},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(GlyphAsciiLookAlike(c.byte), c.ascii);
  }
}

}  // namespace

// The character set comes from the locale, or from the locale's name when
// that locale is not installed on the machine.
TEST(GlyphTable, CharacterSetOfTheLocale) {
  struct Case {
    const char* name;
    const char* lang;
    bool utf8;
  };
  const Case cases[] = {
      {"installed UTF-8 locale", "C.UTF-8", true},
      {"the C locale", "C", false},
      {"UTF-8 locale not installed", "xx_XX.UTF-8", true},
      {"utf8 spelling not installed", "xx_XX.utf8", true},
      {"8-bit locale not installed", "xx_XX.ISO-8859-1", false},
  };
  const char* savedAll = std::getenv("LC_ALL");
  const char* savedCtype = std::getenv("LC_CTYPE");
  const char* savedLang = std::getenv("LANG");
  // Copied before the environment changes, which may invalidate what getenv returned. Afterwards
  // the pointers only tell an unset variable from an empty one.
  std::string all = savedAll ? savedAll : "", ctype = savedCtype ? savedCtype : "",
              lang = savedLang ? savedLang : "";
  // LC_ALL and LC_CTYPE take precedence over LANG, so both must be gone for LANG to decide.
  unsetenv("LC_ALL");
  unsetenv("LC_CTYPE");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setenv("LANG", c.lang, 1);
    // Not an ASSERT: a failed case must not leave the test before the variables are restored.
    EXPECT_EQ(LocaleIsUtf8(), c.utf8);
  }
  auto restore = [](const char* variable, bool had, const std::string& value) {
    if (had) setenv(variable, value.c_str(), 1); else unsetenv(variable);
  };
  restore("LC_ALL", savedAll != nullptr, all);
  restore("LC_CTYPE", savedCtype != nullptr, ctype);
  restore("LANG", savedLang != nullptr, lang);
}
