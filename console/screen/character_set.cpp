#include "console/screen/character_set.h"

#include <iconv.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "console/base/ascii_case.h"

namespace {

// Cuts a name longer than 39 characters to fit Name; CharacterSetNamed compares the copy with the
// original to notice this.
CharacterSet NamedWith(const char* name, CharacterSetKind kind) {
  CharacterSet set;
  std::snprintf(set.Name, sizeof set.Name, "%s", name);
  set.Kind = kind;
  return set;
}

CharacterSet BuildAsciiSet() {
  CharacterSet set = NamedWith("ANSI_X3.4-1968", CharacterSetKind::Ascii);
  set.Glyphs = AsciiGlyphTable();
  set.NarrowedGlyphs = AsciiGlyphTable();
  return set;
}

CharacterSet BuildUtf8Set() {
  CharacterSet set = NamedWith("UTF-8", CharacterSetKind::Utf8);
  set.Glyphs = Utf8GlyphTable(AmbiguousWidth::OneCell);
  set.NarrowedGlyphs = Utf8GlyphTable(AmbiguousWidth::TwoCells);
  return set;
}

// Both directions between a character set and UTF-32. Transliteration is
// never asked for, and the round trip below refuses any inexact mapping.
class CharsetConverter {
 public:
  explicit CharsetConverter(const char* codeset)
      : to_(iconv_open(codeset, "UTF-32LE")), back_(iconv_open("UTF-32LE", codeset)) {}
  ~CharsetConverter() {
    if (to_ != kNone) iconv_close(to_);
    if (back_ != kNone) iconv_close(back_);
  }
  CharsetConverter(const CharsetConverter&) = delete;
  CharsetConverter& operator=(const CharsetConverter&) = delete;

  bool Usable() const { return to_ != kNone && back_ != kNone; }

  // The code point's bytes in the set: one character, no control byte, and
  // read back as exactly that code point. A stateful set's shifts hold
  // control bytes, so they never pass.
  std::optional<GlyphTable::Entry> Encode(char32_t code) {
    char in[4];
    for (int k = 0; k < 4; ++k) in[k] = static_cast<char>((code >> (8 * k)) & 0xFF);
    char out[16];
    std::size_t length = Convert(to_, in, sizeof in, out, sizeof out);
    if (length == 0 || length > sizeof(GlyphTable::Entry{}.Bytes)) return std::nullopt;
    for (std::size_t k = 0; k < length; ++k) {
      auto byte = static_cast<unsigned char>(out[k]);
      if (byte < 0x20 || byte == 0x7F) return std::nullopt;
    }
    char back[16];
    if (Convert(back_, out, length, back, sizeof back) != 4 || std::memcmp(back, in, 4) != 0) return std::nullopt;
    GlyphTable::Entry entry{};
    std::memcpy(entry.Bytes, out, length);
    entry.Length = static_cast<std::uint8_t>(length);
    entry.Exact = true;
    return entry;
  }

 private:
  static inline const iconv_t kNone = reinterpret_cast<iconv_t>(-1);

  // The whole input converted from the initial state and back to it; 0 when
  // any of it fails.
  static std::size_t Convert(iconv_t cd, char* in, std::size_t inLength, char* out, std::size_t outSize) {
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* inAt = in;
    char* outAt = out;
    std::size_t inLeft = inLength;
    std::size_t outLeft = outSize;
    if (iconv(cd, &inAt, &inLeft, &outAt, &outLeft) != 0 || inLeft != 0) return 0;
    if (iconv(cd, nullptr, nullptr, &outAt, &outLeft) == static_cast<std::size_t>(-1)) return 0;
    return outSize - outLeft;
  }

  iconv_t to_;
  iconv_t back_;
};

// The glyph table of the set for a terminal that draws ambiguous glyphs so
// wide: each glyph encoded exactly in the set, or its ASCII look-alike.
GlyphTable ConvertedGlyphTable(CharsetConverter& converter, AmbiguousWidth width) {
  GlyphTable table{};
  for (std::size_t byte = 0; byte < 256; ++byte) {
    const auto screenByte = static_cast<std::uint8_t>(byte);
    const char32_t code = DrawnCodePoint(screenByte, width);
    std::optional<GlyphTable::Entry> encoded = code == 0 ? std::nullopt : converter.Encode(code);
    table.Entries[byte] = encoded ? *encoded : AsciiLookAlike(screenByte);
    // A stand-in drawn exactly is still not the glyph itself.
    if (code != GlyphCodePoint(screenByte)) table.Entries[byte].Exact = false;
  }
  return table;
}

// What each byte from 128 up is on its own in the set, read through iconv;
// false when iconv does not know the set.
bool ReadUpperBytes(CharacterSet& set, const char* codeset) {
  const iconv_t decoder = iconv_open("UTF-32LE", codeset);
  if (decoder == reinterpret_cast<iconv_t>(-1)) return false;
  bool leads = false;
  for (int byte = 0x80; byte <= 0xFF; ++byte) {
    iconv(decoder, nullptr, nullptr, nullptr, nullptr);
    char in = static_cast<char>(byte);
    unsigned char out[8];
    char* inAt = &in;
    char* outAt = reinterpret_cast<char*>(out);
    std::size_t inLeft = 1;
    std::size_t outLeft = sizeof out;
    UpperByte& upper = set.Upper[static_cast<std::size_t>(byte - 0x80)];
    if (iconv(decoder, &inAt, &inLeft, &outAt, &outLeft) == static_cast<std::size_t>(-1)) {
      // EINVAL: the start of a longer character; EILSEQ: no character.
      upper.Leads = errno == EINVAL;
      leads = leads || upper.Leads;
      continue;
    }
    // A letter that a combining mark could follow is held back until the
    // next byte (TCVN, CP1258, CP1255): the flush writes it.
    if (iconv(decoder, nullptr, nullptr, &outAt, &outLeft) == static_cast<std::size_t>(-1)) continue;
    if (sizeof out - outLeft != 4) continue;  // a shift, or several characters
    const char32_t code = static_cast<char32_t>(out[0] | (out[1] << 8) | (out[2] << 16) | (out[3] << 24));
    upper.Valid = true;
    upper.Control = IsC1Control(code);
    const std::optional<std::uint8_t> cp850 = code >= 0x80 ? Cp850ByteOf(code) : std::nullopt;
    upper.Cp850 = cp850 ? *cp850 : 0;
  }
  iconv_close(decoder);
  if (leads) set.Kind = CharacterSetKind::Multibyte;
  return true;
}

// In a set of several bytes per character, the code page 850 character
// whose encoding starts bytes, or that bytes begin (cut). Other characters of
// such a set are not told apart here from bytes that are no character; a
// typed one is read through iconv (DecodeThroughIconv).
SetCharacter MatchGlyphEncoding(const CharacterSet& set, std::string_view bytes) {
  bool cut = false;
  for (int byte = 0x80; byte <= 0xFF; ++byte) {
    const GlyphTable::Entry& entry = set.Glyphs.Entries[static_cast<std::size_t>(byte)];
    const std::string_view encoded(entry.Bytes, entry.Length);
    if (!entry.Exact || entry.Length < 2) continue;
    if (bytes.starts_with(encoded)) return {entry.Length, true, static_cast<std::uint8_t>(byte), false, false};
    cut = cut || encoded.starts_with(bytes);
  }
  if (cut) return {bytes.size(), false, std::nullopt, true, false};
  return {1, false, std::nullopt, false, false};
}

// The longest character of the sets of several bytes per character that
// locales use (GB18030 and EUC-TW: four bytes).
constexpr std::size_t kLongestSetCharacter = 4;

// In a set of several bytes per character, the character that starts bytes
// read through iconv, for the characters that code page 850 lacks.
SetCharacter DecodeThroughIconv(const CharacterSet& set, std::string_view bytes) {
  const SetCharacter invalid{1, false, std::nullopt, false, false};
  const iconv_t decoder = iconv_open("UTF-32LE", set.Name);
  if (decoder == reinterpret_cast<iconv_t>(-1)) return invalid;
  const std::string_view window = bytes.substr(0, kLongestSetCharacter);
  char* inAt = const_cast<char*>(window.data());
  std::size_t inLeft = window.size();
  // Room for one character: iconv stops after it.
  unsigned char out[4];
  char* outAt = reinterpret_cast<char*>(out);
  std::size_t outLeft = sizeof out;
  const bool failed = iconv(decoder, &inAt, &inLeft, &outAt, &outLeft) == static_cast<std::size_t>(-1);
  const int error = errno;
  iconv_close(decoder);
  if (outLeft == 0 && inLeft < window.size()) {
    const char32_t code = static_cast<char32_t>(out[0] | (out[1] << 8) | (out[2] << 16) | (out[3] << 24));
    return {window.size() - inLeft, true, Cp850ByteOf(code), false, IsC1Control(code)};
  }
  // EINVAL: the bytes end inside a character.
  if (failed && error == EINVAL && window.size() == bytes.size())
    return {bytes.size(), false, std::nullopt, true, false};
  return invalid;
}

}  // namespace

const CharacterSet& AsciiCharacterSet() {
  // Built on the first call and kept until the program ends, so the reference stays good.
  static const CharacterSet set = BuildAsciiSet();
  return set;
}

const CharacterSet& Utf8CharacterSet() {
  static const CharacterSet set = BuildUtf8Set();
  return set;
}

CharacterSet CharacterSetNamed(const char* codeset) {
  if (codeset == nullptr || *codeset == '\0') return AsciiCharacterSet();
  if (NameSaysUtf8(codeset)) return Utf8CharacterSet();
  if (std::strcmp(codeset, "ANSI_X3.4-1968") == 0) return AsciiCharacterSet();
  CharacterSet set = NamedWith(codeset, CharacterSetKind::SingleByte);
  if (std::strcmp(set.Name, codeset) != 0 || !ReadUpperBytes(set, codeset)) return AsciiCharacterSet();
  CharsetConverter converter(codeset);
  if (!converter.Usable()) return AsciiCharacterSet();
  set.Glyphs = ConvertedGlyphTable(converter, AmbiguousWidth::OneCell);
  set.NarrowedGlyphs = ConvertedGlyphTable(converter, AmbiguousWidth::TwoCells);
  return set;
}

bool NameSaysUtf8(std::string_view name) {
  return ContainsIgnoringAsciiCase(name, "utf-8") || ContainsIgnoringAsciiCase(name, "utf8");
}

const GlyphTable& GlyphsFor(const CharacterSet& set, AmbiguousWidth width) {
  return width == AmbiguousWidth::TwoCells ? set.NarrowedGlyphs : set.Glyphs;
}

SetCharacter DecodeSetCharacter(const CharacterSet& set, std::string_view bytes) {
  if (bytes.empty()) return {};
  const auto first = static_cast<std::uint8_t>(bytes[0]);
  if (first < 0x80) return {1, true, first, false, false};
  switch (set.Kind) {
    case CharacterSetKind::Ascii: return {1, false, std::nullopt, false, false};
    case CharacterSetKind::Utf8: {
      const Utf8Character character = DecodeUtf8Character(bytes);
      const std::optional<std::uint8_t> cp850 = character.CodePoint ? Cp850ByteOf(*character.CodePoint) : std::nullopt;
      return {character.Length, character.CodePoint.has_value(), cp850, character.Cut,
              character.CodePoint && IsC1Control(*character.CodePoint)};
    }
    case CharacterSetKind::SingleByte:
    case CharacterSetKind::Multibyte: break;
  }
  const UpperByte& upper = set.Upper[first - 0x80u];
  if (upper.Leads) return MatchGlyphEncoding(set, bytes);
  if (!upper.Valid) return {1, false, std::nullopt, false, false};
  return {1, true, upper.Cp850 == 0 ? std::nullopt : std::optional<std::uint8_t>(upper.Cp850), false, upper.Control};
}

SetCharacter DecodeTypedCharacter(const CharacterSet& set, std::string_view bytes) {
  const std::uint8_t first = bytes.empty() ? std::uint8_t{0} : static_cast<std::uint8_t>(bytes[0]);
  if (set.Kind == CharacterSetKind::Ascii && first >= 0x80)
    return {1, true, Cp850ByteOf(char32_t{first}), false, IsC1Control(char32_t{first})};
  const SetCharacter character = DecodeSetCharacter(set, bytes);
  const bool leads = first >= 0x80 && set.Kind == CharacterSetKind::Multibyte && set.Upper[first - 0x80u].Leads;
  if (leads && !character.Valid && !character.Cut) return DecodeThroughIconv(set, bytes);
  return character;
}

std::string NameAsShown(const CharacterSet& set, std::string_view name) {
  std::string shown;
  shown.reserve(name.size());
  while (!name.empty()) {
    // In UTF-8, C3 A9 becomes byte 130, E2 82 AC (the euro sign) becomes '?', and a stray FF stays
    // FF.
    const SetCharacter character = DecodeSetCharacter(set, name);
    if (!character.Valid)
      shown += name.substr(0, character.Length);
    else
      shown += character.Cp850 ? static_cast<char>(*character.Cp850) : kNameStandIn;
    name.remove_prefix(character.Length);
  }
  return shown;
}

std::optional<std::uint8_t> Cp850ByteOf(char32_t codePoint) {
  if (codePoint < 0x80) return static_cast<std::uint8_t>(codePoint);
  // The upper half of the glyph table is code page 850 itself.
  for (int byte = 0x80; byte <= 0xFF; ++byte) {
    // Starting at 0x80 leaves out the graphic glyphs of bytes 1-31: U+263A gives nothing, and
    // U+00B6 gives 244, not 20.
    if (GlyphCodePoint(static_cast<std::uint8_t>(byte)) == codePoint) {
      return static_cast<std::uint8_t>(byte);
    }
  }
  return std::nullopt;
}

Utf8Character DecodeUtf8Character(std::string_view bytes) {
  const auto lead = static_cast<unsigned char>(bytes[0]);
  if (lead < 0x80) return {1, lead, false};
  std::size_t length = 0;
  char32_t codePoint = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    codePoint = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    codePoint = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    codePoint = lead & 0x07;
  } else
    return {1, std::nullopt, false};
  for (std::size_t i = 1; i < length; ++i) {
    if (i >= bytes.size()) return {bytes.size(), std::nullopt, true};
    const auto byte = static_cast<unsigned char>(bytes[i]);
    bool valid = byte >= 0x80 && byte <= 0xBF;
    // The second byte also rules out overlong forms, surrogates and code
    // points beyond U+10FFFF.
    if (i == 1 && lead == 0xE0) valid = byte >= 0xA0 && byte <= 0xBF;
    if (i == 1 && lead == 0xED) valid = byte >= 0x80 && byte <= 0x9F;
    if (i == 1 && lead == 0xF0) valid = byte >= 0x90 && byte <= 0xBF;
    if (i == 1 && lead == 0xF4) valid = byte >= 0x80 && byte <= 0x8F;
    if (!valid) return {i, std::nullopt, false};
    codePoint = (codePoint << 6) | (byte & 0x3F);
  }
  return {length, codePoint, false};
}

std::string Cp850TextOf(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  while (!utf8.empty()) {
    const Utf8Character character = DecodeUtf8Character(utf8);
    const std::optional<std::uint8_t> byte = character.CodePoint ? Cp850ByteOf(*character.CodePoint) : std::nullopt;
    out += byte ? static_cast<char>(*byte) : '?';
    utf8.remove_prefix(character.Length);
  }
  return out;
}
