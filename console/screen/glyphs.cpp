#include "console/screen/glyphs.h"

#include <array>

namespace {

// Bytes 1-31 as the classic graphic glyphs, 127 as the house, 128-255 as
// code page 850. Byte 0 is a blank.
// clang-format off: a table, laid out as one
constexpr char32_t kCodePoints[256] = {
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 0-7
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 8-15
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 16-23
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 24-31
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,  // 32-39
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,  // 40-47
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,  // 48-55
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,  // 56-63
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,  // 64-71
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,  // 72-79
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,  // 80-87
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,  // 88-95
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,  // 96-103
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,  // 104-111
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,  // 112-119
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,  // 120-127
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 128-135
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 136-143
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 144-151
    0x00FF, 0x00D6, 0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x00D7, 0x0192,  // 152-159
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // 160-167
    0x00BF, 0x00AE, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // 168-175
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x00C1, 0x00C2, 0x00C0,  // 176-183
    0x00A9, 0x2563, 0x2551, 0x2557, 0x255D, 0x00A2, 0x00A5, 0x2510,  // 184-191
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x00E3, 0x00C3,  // 192-199
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x00A4,  // 200-207
    0x00F0, 0x00D0, 0x00CA, 0x00CB, 0x00C8, 0x0131, 0x00CD, 0x00CE,  // 208-215
    0x00CF, 0x2518, 0x250C, 0x2588, 0x2584, 0x00A6, 0x00CC, 0x2580,  // 216-223
    0x00D3, 0x00DF, 0x00D4, 0x00D2, 0x00F5, 0x00D5, 0x00B5, 0x00FE,  // 224-231
    0x00DE, 0x00DA, 0x00DB, 0x00D9, 0x00FD, 0x00DD, 0x00AF, 0x00B4,  // 232-239
    0x00AD, 0x00B1, 0x2017, 0x00BE, 0x00B6, 0x00A7, 0x00F7, 0x00B8,  // 240-247
    0x00B0, 0x00A8, 0x00B7, 0x00B9, 0x00B3, 0x00B2, 0x25A0, 0x00A0,  // 248-255
};
// clang-format on

// What a terminal without UTF-8 shows: accented letters as their base letter,
// single lines as '-' '|' '+', double lines as '=' '|' '+', shades as '#'.
// clang-format off: a table, laid out as one
constexpr char kAsciiLookAlikes[256] = {
    ' ', '?', '?', '?', '?', '?', '?', '*',  '#', 'o', '#', '?', '?',  '?', '?', '*',   // 0-15
    '>', '<', '|', '!', 'P', 'S', '-', '|',  '^', 'v', '>', '<', 'L',  '-', '^', 'v',   // 16-31
    ' ', '!', '"', '#', '$', '%', '&', '\'', '(', ')', '*', '+', ',',  '-', '.', '/',   // 32-47
    '0', '1', '2', '3', '4', '5', '6', '7',  '8', '9', ':', ';', '<',  '=', '>', '?',   // 48-63
    '@', 'A', 'B', 'C', 'D', 'E', 'F', 'G',  'H', 'I', 'J', 'K', 'L',  'M', 'N', 'O',   // 64-79
    'P', 'Q', 'R', 'S', 'T', 'U', 'V', 'W',  'X', 'Y', 'Z', '[', '\\', ']', '^', '_',   // 80-95
    '`', 'a', 'b', 'c', 'd', 'e', 'f', 'g',  'h', 'i', 'j', 'k', 'l',  'm', 'n', 'o',   // 96-111
    'p', 'q', 'r', 's', 't', 'u', 'v', 'w',  'x', 'y', 'z', '{', '|',  '}', '~', '^',   // 112-127
    'C', 'u', 'e', 'a', 'a', 'a', 'a', 'c',  'e', 'e', 'e', 'i', 'i',  'i', 'A', 'A',   // 128-143
    'E', 'a', 'A', 'o', 'o', 'o', 'u', 'u',  'y', 'O', 'U', 'o', 'L',  'O', 'x', 'f',   // 144-159
    'a', 'i', 'o', 'u', 'n', 'N', 'a', 'o',  '?', 'R', '-', '?', '?',  '!', '<', '>',   // 160-175
    '#', '#', '#', '|', '+', 'A', 'A', 'A',  'c', '+', '|', '+', '+',  'c', 'Y', '+',   // 176-191
    '+', '+', '+', '+', '-', '+', 'a', 'A',  '+', '+', '+', '+', '+',  '=', '+', '?',   // 192-207
    'd', 'D', 'E', 'E', 'E', 'i', 'I', 'I',  'I', '+', '+', '#', '#',  '|', 'I', '#',   // 208-223
    'O', 's', 'O', 'O', 'o', 'O', 'u', '?',  '?', 'U', 'U', 'U', 'y',  'Y', '-', '\'',  // 224-239
    '-', '?', '_', '?', 'P', 'S', '/', ',',  'o', '"', '.', '1', '3',  '2', '#', ' ',   // 240-255
};
// clang-format on

// The screen bytes whose glyph has East Asian Width "A" (ambiguous) in the
// Unicode data: suits, notes and arrows below 32, most accented letters and
// signs, the shades, lines and blocks.
// clang-format off: a table, laid out as one
constexpr std::uint8_t kAmbiguousBytes[] = {
    3,   5,   6,   7,   9,   11,  12,  13,  18,  20,  21,  24,  25,  26,  27,  28,  29,  30,  31,  129, 130, 133, 136,
    138, 141, 145, 146, 149, 151, 155, 157, 158, 160, 161, 162, 163, 166, 167, 168, 169, 171, 172, 173, 177, 178, 179,
    180, 185, 186, 187, 188, 191, 192, 193, 194, 195, 196, 197, 200, 201, 202, 203, 204, 205, 206, 207, 208, 209, 213,
    217, 218, 219, 220, 223, 225, 231, 232, 239, 240, 241, 243, 244, 245, 246, 247, 248, 249, 250, 251, 252, 253, 254,
};
// clang-format on

constexpr std::array<bool, 256> AmbiguousByByte() {
  std::array<bool, 256> ambiguous{};
  for (std::uint8_t byte : kAmbiguousBytes) ambiguous[byte] = true;
  return ambiguous;
}

constexpr std::array<bool, 256> kAmbiguous = AmbiguousByByte();

// Stand-ins, in place of an ambiguous glyph, that always take one cell (East
// Asian Width N) and look like it; 0 where only ASCII looks alike. Each is
// in the fonts that terminals commonly fall back on (DejaVu, Noto), and none
// is drawn as an emoji: the halfwidth forms (U+FFE8 and the like) are in
// hardly any font, and show as empty boxes.
constexpr char32_t OneCellLookAlike(std::uint8_t byte) {
  switch (byte) {
    case 7: return 0x2219;   // bullet operator for the bullet
    case 9: return 0x25E6;   // white bullet for the white circle
    case 24: return 0x21E1;  // the dashed arrows for the arrows
    case 25: return 0x21E3;
    case 26: return 0x21E2;
    case 27: return 0x21E0;
    case 30: return 0x25B4;  // small triangles
    case 31: return 0x25BE;
    case 177:  // the light shade for the two darker ones
    case 178: return 0x2591;
    case 179: return 0x23AA;  // curly bracket extension: a full-height line in the middle of the cell
    case 250: return 0x22C5;  // dot operator for the middle dot
    case 254: return 0x25AE;  // black vertical rectangle for the black square
    default: return 0;
  }
}

using Entry = GlyphTable::Entry;

constexpr Entry AsciiEntry(std::uint8_t byte) {
  Entry entry{{kAsciiLookAlikes[byte]}, 1, byte >= 32 && byte < 127};
  return entry;
}

constexpr Entry EncodeUtf8(char32_t code) {
  Entry entry{};
  entry.Exact = true;
  if (code < 0x80) {
    entry.Bytes[0] = static_cast<char>(code);
    entry.Length = 1;
  } else if (code < 0x800) {
    entry.Bytes[0] = static_cast<char>(0xC0 | (code >> 6));
    entry.Bytes[1] = static_cast<char>(0x80 | (code & 0x3F));
    entry.Length = 2;
  } else {
    entry.Bytes[0] = static_cast<char>(0xE0 | (code >> 12));
    entry.Bytes[1] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    entry.Bytes[2] = static_cast<char>(0x80 | (code & 0x3F));
    entry.Length = 3;
  }
  return entry;
}

// The code point a screen byte is drawn as, 0 when only its ASCII look-alike
// will do.
constexpr char32_t CodePointDrawn(std::uint8_t byte, AmbiguousWidth width) {
  if (byte == 0) return U' ';
  if (width == AmbiguousWidth::TwoCells && kAmbiguous[byte]) return OneCellLookAlike(byte);
  return kCodePoints[byte];
}

// A stand-in drawn exactly is still not the glyph itself.
constexpr void KeepExactOnlyForTheGlyph(Entry& entry, char32_t drawn, std::uint8_t byte) {
  if (drawn != kCodePoints[byte]) entry.Exact = false;
}

constexpr GlyphTable BuildUtf8Table(AmbiguousWidth width) {
  GlyphTable table{};
  for (std::size_t byte = 0; byte < 256; ++byte) {
    char32_t code = CodePointDrawn(static_cast<std::uint8_t>(byte), width);
    table.Entries[byte] = code == 0 ? AsciiEntry(static_cast<std::uint8_t>(byte)) : EncodeUtf8(code);
    KeepExactOnlyForTheGlyph(table.Entries[byte], code, static_cast<std::uint8_t>(byte));
  }
  return table;
}

constexpr GlyphTable BuildAsciiTable() {
  GlyphTable table{};
  for (std::size_t byte = 0; byte < 256; ++byte) table.Entries[byte] = AsciiEntry(static_cast<std::uint8_t>(byte));
  return table;
}

// The tables that need no converter, made by the compiler: no start-up
// builds them.
constexpr GlyphTable kUtf8Table = BuildUtf8Table(AmbiguousWidth::OneCell);
constexpr GlyphTable kUtf8NarrowedTable = BuildUtf8Table(AmbiguousWidth::TwoCells);
constexpr GlyphTable kAsciiTable = BuildAsciiTable();

}  // namespace

char32_t GlyphCodePoint(std::uint8_t byte) { return kCodePoints[byte]; }

const GlyphTable& Utf8GlyphTable(AmbiguousWidth width) {
  return width == AmbiguousWidth::OneCell ? kUtf8Table : kUtf8NarrowedTable;
}

const GlyphTable& AsciiGlyphTable() { return kAsciiTable; }

char32_t DrawnCodePoint(std::uint8_t byte, AmbiguousWidth width) { return CodePointDrawn(byte, width); }

GlyphTable::Entry AsciiLookAlike(std::uint8_t byte) { return AsciiEntry(byte); }

std::string_view GlyphBytes(const GlyphTable& glyphs, std::uint8_t byte) {
  const Entry& entry = glyphs.Entries[byte];
  return std::string_view(entry.Bytes, entry.Length);
}

void AppendGlyph(std::string& out, const GlyphTable& glyphs, std::uint8_t byte) { out += GlyphBytes(glyphs, byte); }

std::string GlyphText(const GlyphTable& glyphs, std::string_view cp850) {
  std::string out;
  out.reserve(cp850.size() * 2);
  for (char c : cp850) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (byte < 32)
      out += c;
    else
      AppendGlyph(out, glyphs, byte);
  }
  return out;
}

bool GlyphIsAmbiguousWidth(std::uint8_t byte) { return kAmbiguous[byte]; }

std::optional<std::uint8_t> WidthProbeByte(const GlyphTable& glyphs) {
  constexpr std::uint8_t kRule = 196;
  if (glyphs.Entries[kRule].Exact) return kRule;
  for (std::size_t byte = 0; byte < 256; ++byte)
    if (GlyphIsAmbiguousWidth(static_cast<std::uint8_t>(byte)) && glyphs.Entries[byte].Exact)
      return static_cast<std::uint8_t>(byte);
  return std::nullopt;
}

AmbiguousWidth AmbiguousWidthFromCursorColumn(int column) {
  return column == 3 ? AmbiguousWidth::TwoCells : AmbiguousWidth::OneCell;
}
