#pragma once
// The terminal's character set as one value: its name, the glyph tables that
// draw code page 850 in it, and the way back from its characters (typed keys,
// the file name of the command line) to code page 850. Built once per run;
// everything that writes text or reads typed characters takes it. A new
// character set is one more branch in CharacterSetNamed.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "console/screen/glyphs.h"

// How the set is read back, byte by byte.
enum class CharacterSetKind {
  Ascii,  // 7 bits; bytes from 128 up are no characters of it
  Utf8,
  SingleByte,  // each byte from 128 up a character of its own, or none
  Multibyte,   // a legacy set of several bytes per character (GB18030, EUC-JP...)
};

// What one byte from 128 up is in a set that is not UTF-8.
struct UpperByte {
  bool Valid = false;      // a character of the set on its own
  bool Leads = false;      // (Multibyte) begins a character of several bytes
  std::uint8_t Cp850 = 0;  // its code page 850 byte; 0 when code page 850 lacks it
  bool Control = false;    // a C1 control character (U+0080 to U+009F)
};

struct CharacterSet {
  // The name as iconv knows it ("UTF-8", "ISO-8859-15", "ANSI_X3.4-1968").
  char Name[40] = "ANSI_X3.4-1968";
  CharacterSetKind Kind = CharacterSetKind::Ascii;
  // Code page 850 drawn in the set, ambiguous glyphs as they are, for a
  // terminal that draws them one cell wide...
  GlyphTable Glyphs;
  // ... and narrowed, the ambiguous glyphs as one-cell look-alikes, for a
  // terminal that draws them two cells wide.
  GlyphTable NarrowedGlyphs;
  // Bytes 128-255, for the sets that are read byte by byte.
  std::array<UpperByte, 128> Upper{};
};

// The sets that need no converter: made by the compiler.
const CharacterSet& AsciiCharacterSet();
const CharacterSet& Utf8CharacterSet();

// Whether a character set's name (as nl_langinfo(CODESET) gives it), or a
// locale's (LANG=fr_FR.UTF-8), says UTF-8: "UTF-8" or "utf8" in it, in any
// letter case.
bool NameSaysUtf8(std::string_view name);

// The set of a name as nl_langinfo(CODESET) gives it ("UTF-8",
// "ISO-8859-15", "KOI8-R", ...), with its glyph tables. A name that says
// UTF-8 gives the UTF-8 set; any other name goes through iconv, and an
// unknown or empty name (or none) gives the ASCII set. Through iconv, a
// glyph that the set cannot encode, whose encoding holds a byte below 32 or
// 127 (a shift of a stateful set among them), or whose encoding does not
// read back as exactly that glyph, is drawn as its ASCII look-alike. Does
// not allocate beyond iconv's own needs.
CharacterSet CharacterSetNamed(const char* codeset);

// The glyph table for a terminal that draws ambiguous glyphs so wide.
const GlyphTable& GlyphsFor(const CharacterSet& set, AmbiguousWidth width);

// The character of the set that starts bytes. Length: the bytes it takes,
// at least 1; Valid: a character of the set (an invalid or cut sequence ends
// at its first wrong byte); Cp850: its code page 850 byte, nothing when
// code page 850 lacks it or it is not valid; Cut: bytes end before it does;
// Control: a valid C1 control character (U+0080 to U+009F).
struct SetCharacter {
  std::size_t Length = 0;
  bool Valid = false;
  std::optional<std::uint8_t> Cp850;
  bool Cut = false;
  bool Control = false;
};
SetCharacter DecodeSetCharacter(const CharacterSet& set, std::string_view bytes);

// A typed character: as above, except that in the ASCII set (the C locale)
// a byte from 128 up is read as Latin-1, which is what terminals without a
// locale send for such keys, and that in a set of several bytes per
// character the characters that code page 850 lacks are told apart too
// (through iconv), so that each such key is one valid character.
SetCharacter DecodeTypedCharacter(const CharacterSet& set, std::string_view bytes);

// What stands in a shown name for a character that code page 850 lacks.
inline constexpr char kNameStandIn = '?';

// A name in the set's bytes (the command line's) as the screen shows it, in
// code page 850: each character that code page 850 has as its byte, each
// other character of the set as kNameStandIn, each byte that is no
// character of the set as itself. One byte per cell.
std::string NameAsShown(const CharacterSet& set, std::string_view name);

// The code page 850 byte that shows codePoint, or nothing when the code page
// has no such character (emoji, the euro sign, C1 controls). Code points
// below 128 are their own byte.
std::optional<std::uint8_t> Cp850ByteOf(char32_t codePoint);

// U+0080 to U+009F, the C1 control characters.
constexpr bool IsC1Control(char32_t codePoint) { return codePoint >= 0x80 && codePoint <= 0x9F; }

// The UTF-8 character that starts bytes. Length: the bytes it takes, at
// least 1 (an invalid sequence ends at its first wrong byte); CodePoint:
// nothing for an invalid or cut sequence; Cut: bytes end before it does.
// Overlong forms, surrogates and code points beyond U+10FFFF are invalid.
struct Utf8Character {
  std::size_t Length = 0;
  std::optional<char32_t> CodePoint;
  bool Cut = false;
};
Utf8Character DecodeUtf8Character(std::string_view bytes);

// UTF-8 text in code page 850; a character that the code page lacks, or a
// broken sequence, is '?'.
std::string Cp850TextOf(std::string_view utf8);
