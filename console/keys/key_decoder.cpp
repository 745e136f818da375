#include "console/keys/key_decoder.h"

#include <array>
#include <cstddef>
#include <optional>

#include "console/base/ascii_case.h"
#include "console/keys/key_strings.h"
#include "console/screen/character_set.h"

namespace {

constexpr unsigned char kEsc = 0x1B;
constexpr unsigned char kDel = 0x7F;
constexpr unsigned char kBackspace = 0x08;
constexpr unsigned char kBel = 0x07;

// Modifier bits as in the xterm parameter, which is 1 + these bits.
constexpr int kShift = 1;
constexpr int kAlt = 2;
constexpr int kCtrl = 4;
constexpr int kMeta = 8;
// Lock states: the kitty keyboard protocol, once on, adds them to the
// modifier parameter of every form (Page Up with Num Lock is ESC [5;129~).
// No terminal gives these bits another meaning, so they are dropped always.
constexpr int kCapsLock = 64;
constexpr int kNumLock = 128;
// The largest parameter: 1 + every modifier bit up to Num Lock.
constexpr int kMaxModifierParameter = 1 + 255;

// clang-format off: a table, laid out as one
enum class NamedKey {
  None,
  Up,
  Down,
  Left,
  Right,
  Home,
  End,
  Insert,
  Delete,
  PageUp,
  PageDown,
  BackTab,
  KeypadCentre,
  F1,
  F2,
  F3,
  F4,
  F5,
  F6,
  F7,
  F8,
  F9,
  F10,
  F11,
  F12,
};
// clang-format on

NamedKey FunctionKey(int number) {  // 1..12
  return static_cast<NamedKey>(static_cast<int>(NamedKey::F1) + number - 1);
}

// What a sequence stands for: a named key or a character, with modifiers.
struct KeyAndModifiers {
  NamedKey Key = NamedKey::None;
  int Character = -1;
  int Modifiers = 0;
};

enum class Step { Found, NeedMore };

struct ParseStep {
  Step Result = Step::Found;
  std::size_t Length = 0;
  KeyAndModifiers Event;  // nothing when the sequence has no key string
  // The key string itself, for the forms that do not go through Event.
  std::optional<std::string> Key;
  TerminalAnswer Answer = TerminalAnswer::None;
  // The bytes were an answer of the terminal, not a keystroke.
  bool IsAnswer = false;
  int Row = 0;
  int Column = 0;
  CutSequence Cut = CutSequence::None;
};

ParseStep NeedMore() {
  ParseStep parsed;
  parsed.Result = Step::NeedMore;
  return parsed;
}
ParseStep Found(std::size_t length, KeyAndModifiers event = {}) {
  ParseStep parsed;
  parsed.Length = length;
  parsed.Event = event;
  return parsed;
}
ParseStep FoundKey(std::size_t length, std::string key) {
  ParseStep parsed = Found(length);
  parsed.Key = std::move(key);
  return parsed;
}
// A sequence that reached kMaxSequenceLength at length without its end.
ParseStep FoundCut(std::size_t length, CutSequence cut) {
  ParseStep parsed = Found(length);
  parsed.Cut = cut;
  return parsed;
}
ParseStep FoundAnswer(std::size_t length, TerminalAnswer answer = TerminalAnswer::None) {
  ParseStep parsed = Found(length);
  parsed.IsAnswer = true;
  parsed.Answer = answer;
  return parsed;
}

// Scan codes of the named keys: plain, with Shift, with Ctrl, with Alt;
// 0 where that combination has no key string. Shift leaves the grey keys
// as they are, as on the PC keyboard.
struct ScanCodes {
  NamedKey Key;
  std::uint8_t Plain, Shifted, Control, Alternate;
};

// clang-format off: a table, laid out as one
constexpr auto kScanCodes = std::to_array<ScanCodes>({
    {NamedKey::Up, 72, 72, 0, 0},         {NamedKey::Down, 80, 80, 0, 0},      {NamedKey::Left, 75, 75, 115, 0},
    {NamedKey::Right, 77, 77, 116, 0},    {NamedKey::Home, 71, 71, 119, 0},    {NamedKey::End, 79, 79, 117, 0},
    {NamedKey::Insert, 82, 82, 0, 0},     {NamedKey::Delete, 83, 83, 0, 0},    {NamedKey::PageUp, 73, 73, 132, 0},
    {NamedKey::PageDown, 81, 81, 118, 0}, {NamedKey::BackTab, 15, 15, 0, 0},   {NamedKey::KeypadCentre, 0, 0, 0, 0},
    {NamedKey::F1, 59, 84, 94, 104},      {NamedKey::F2, 60, 85, 95, 105},     {NamedKey::F3, 61, 86, 96, 106},
    {NamedKey::F4, 62, 87, 97, 107},      {NamedKey::F5, 63, 88, 98, 108},     {NamedKey::F6, 64, 89, 99, 109},
    {NamedKey::F7, 65, 90, 100, 110},     {NamedKey::F8, 66, 91, 101, 111},    {NamedKey::F9, 67, 92, 102, 112},
    {NamedKey::F10, 68, 93, 103, 113},    {NamedKey::F11, 133, 135, 137, 139}, {NamedKey::F12, 134, 136, 138, 140},
});
// clang-format on

// VT220 tilde codes (ESC [ n ~), with the Linux console's and rxvt's extras.
struct TildeCode {
  int Number;
  NamedKey Key;
  int Modifiers;
};

// clang-format off: a table, laid out as one
constexpr auto kTildeCodes = std::to_array<TildeCode>({
    {1, NamedKey::Home, 0},
    {2, NamedKey::Insert, 0},
    {3, NamedKey::Delete, 0},
    {4, NamedKey::End, 0},
    {5, NamedKey::PageUp, 0},
    {6, NamedKey::PageDown, 0},
    {7, NamedKey::Home, 0},
    {8, NamedKey::End, 0},
    {11, NamedKey::F1, 0},
    {12, NamedKey::F2, 0},
    {13, NamedKey::F3, 0},
    {14, NamedKey::F4, 0},
    {15, NamedKey::F5, 0},
    {17, NamedKey::F6, 0},
    {18, NamedKey::F7, 0},
    {19, NamedKey::F8, 0},
    {20, NamedKey::F9, 0},
    {21, NamedKey::F10, 0},
    {23, NamedKey::F11, 0},
    {24, NamedKey::F12, 0},
    // Shift+F3 to Shift+F10 of the Linux console and rxvt (their Shift+F1
    // and Shift+F2 send 23 and 24, the same as F11 and F12).
    {25, NamedKey::F3, kShift},
    {26, NamedKey::F4, kShift},
    {28, NamedKey::F5, kShift},
    {29, NamedKey::F6, kShift},
    {31, NamedKey::F7, kShift},
    {32, NamedKey::F8, kShift},
    {33, NamedKey::F9, kShift},
    {34, NamedKey::F10, kShift},
});
// clang-format on

// Final bytes of CSI sequences that name a key (ESC [ X, ESC [ 1 ; m X).
struct FinalCode {
  char Final;
  NamedKey Key;
  int Modifiers;
};

// clang-format off: a table, laid out as one
constexpr auto kCsiFinals = std::to_array<FinalCode>({
    {'A', NamedKey::Up, 0},
    {'B', NamedKey::Down, 0},
    {'C', NamedKey::Right, 0},
    {'D', NamedKey::Left, 0},
    {'H', NamedKey::Home, 0},
    {'F', NamedKey::End, 0},
    {'E', NamedKey::KeypadCentre, 0},
    {'G', NamedKey::KeypadCentre, 0},
    {'Z', NamedKey::BackTab, 0},
    {'P', NamedKey::F1, 0},
    {'Q', NamedKey::F2, 0},
    {'R', NamedKey::F3, 0},
    {'S', NamedKey::F4, 0},
    // rxvt's Shift+arrows.
    {'a', NamedKey::Up, kShift},
    {'b', NamedKey::Down, kShift},
    {'c', NamedKey::Right, kShift},
    {'d', NamedKey::Left, kShift},
});
// clang-format on

// Final bytes after SS3 (ESC O X): application cursor keys, F1-F4, rxvt's
// Ctrl+arrows.
// clang-format off: a table, laid out as one
constexpr auto kSs3Finals = std::to_array<FinalCode>({
    {'A', NamedKey::Up, 0},
    {'B', NamedKey::Down, 0},
    {'C', NamedKey::Right, 0},
    {'D', NamedKey::Left, 0},
    {'H', NamedKey::Home, 0},
    {'F', NamedKey::End, 0},
    {'E', NamedKey::KeypadCentre, 0},
    {'P', NamedKey::F1, 0},
    {'Q', NamedKey::F2, 0},
    {'R', NamedKey::F3, 0},
    {'S', NamedKey::F4, 0},
    {'a', NamedKey::Up, kCtrl},
    {'b', NamedKey::Down, kCtrl},
    {'c', NamedKey::Right, kCtrl},
    {'d', NamedKey::Left, kCtrl},
});
// clang-format on

// The application keypad (ESC O X) as the characters of the numeric keypad.
// The Linux console sends 'l' for its keypad plus.
struct KeypadCode {
  char Final;
  char Character;
};

// clang-format off: a table, laid out as one
constexpr auto kKeypadFinals = std::to_array<KeypadCode>({
    {'M', '\r'},
    {'X', '='},
    {'j', '*'},
    {'k', '+'},
    {'l', '+'},
    {'m', '-'},
    {'n', '.'},
    {'o', '/'},
    {'p', '0'},
    {'q', '1'},
    {'r', '2'},
    {'s', '3'},
    {'t', '4'},
    {'u', '5'},
    {'v', '6'},
    {'w', '7'},
    {'x', '8'},
    {'y', '9'},
});
// clang-format on

std::string ExtendedKey(std::uint8_t scanCode) { return std::string{'\0', static_cast<char>(scanCode)}; }

std::optional<std::uint8_t> AltCharacterScanCode(int character) {
  constexpr auto kRows = std::to_array<std::pair<std::string_view, std::uint8_t>>(
      {{"qwertyuiop", 16}, {"asdfghjkl", 30}, {"zxcvbnm", 44}, {"1234567890-=", 120}});
  character = LowerAscii(character);
  for (const auto& [keys, first] : kRows) {
    std::size_t at = keys.find(static_cast<char>(character));
    if (at != std::string_view::npos) return static_cast<std::uint8_t>(first + at);
  }
  return std::nullopt;
}

std::string KeyStringOf(const KeyAndModifiers& event) {
  if (event.Character >= 0) {
    if (event.Modifiers == 0 || event.Modifiers == kShift) return std::string(1, static_cast<char>(event.Character));
    if (event.Modifiers == kCtrl && event.Character == '\r') return "\n";
    if (event.Modifiers == kAlt) {
      if (auto scan = AltCharacterScanCode(event.Character)) return ExtendedKey(*scan);
    }
    return {};
  }
  for (const ScanCodes& codes : kScanCodes) {
    if (codes.Key != event.Key) continue;
    std::uint8_t scan = 0;
    switch (event.Modifiers) {
      case 0: scan = codes.Plain; break;
      case kShift: scan = codes.Shifted; break;
      case kCtrl: scan = codes.Control; break;
      case kAlt: scan = codes.Alternate; break;
      default: break;
    }
    return scan == 0 ? std::string() : ExtendedKey(scan);
  }
  return {};
}

// The modifier bits of an xterm parameter without the lock states, or -1
// for a value out of range. Bits beyond Shift, Alt and Ctrl (Meta, and the
// kitty protocol's Super, Hyper, Meta) stay, so such keys have no key string.
int ModifiersOfParameter(int parameter) {
  if (parameter < 1 || parameter > kMaxModifierParameter) return -1;
  return (parameter - 1) & ~(kCapsLock | kNumLock);
}

// The character key of a typed character, by its code page 850 byte. Code
// page 850's 224 and 240 are the grey-key markers of the PC keyboard and 253
// is refused there too, so those three characters cannot be typed. A
// character that code page 850 lacks (the euro sign, an emoji) is a key all
// the same: the stand-in that a shown name uses for it.
std::string CharacterKeyOf(std::optional<std::uint8_t> cp850) {
  if (!cp850) return std::string(1, kNameStandIn);
  if (*cp850 == 224 || *cp850 == 240 || *cp850 == 253) return {};
  return std::string(1, static_cast<char>(*cp850));
}

// An invalid or cut sequence and a C1 control character are no key.
std::string CharacterKeyOf(const SetCharacter& character) {
  if (!character.Valid || character.Control) return {};
  return CharacterKeyOf(character.Cp850);
}

// The kitty protocol gives its functional keys (Caps Lock, the media keys,
// F13 and up) code points of the private use area of plane 0: none of them
// is a character.
constexpr char32_t kFirstFunctionalCode = 0xE000;
constexpr char32_t kLastFunctionalCode = 0xF8FF;

// A text key of the kitty protocol, by its code point.
std::string CharacterKeyOf(char32_t codePoint) {
  const bool scalar = codePoint <= 0x10FFFF && (codePoint < 0xD800 || codePoint > 0xDFFF);
  const bool functional = codePoint >= kFirstFunctionalCode && codePoint <= kLastFunctionalCode;
  if (!scalar || functional || IsC1Control(codePoint)) return {};
  return CharacterKeyOf(Cp850ByteOf(codePoint));
}

struct Parameters {
  bool Valid = true;
  std::size_t Count = 0;
  std::array<int, 2> Values = {0, 0};
  std::array<bool, 2> Given = {false, false};
};

// "n;m" with at most two numbers; anything else (private markers, colons,
// intermediates, a third number) is not a key of ours.
Parameters ParseParameters(std::string_view text) {
  Parameters parameters;
  std::size_t index = 0;
  for (char c : text) {
    if (c == ';') {
      if (++index >= 2) {
        parameters.Valid = false;
        return parameters;
      }
    } else if (c >= '0' && c <= '9') {
      int& value = parameters.Values[index];
      // Bounded beyond the last code point, which a kitty text key gives.
      value = value > 0x10FFFF ? value : value * 10 + (c - '0');
      parameters.Given[index] = true;
    } else {
      parameters.Valid = false;
      return parameters;
    }
  }
  parameters.Count = index + 1;
  return parameters;
}

KeyAndModifiers TildeKey(const Parameters& parameters, char final) {
  if (!parameters.Given[0]) return {};
  int modifiers = parameters.Given[1] ? ModifiersOfParameter(parameters.Values[1]) : 0;
  if (modifiers < 0) return {};
  // rxvt marks modifiers with the final byte.
  if (final == '$') modifiers |= kShift;
  if (final == '^') modifiers |= kCtrl;
  if (final == '@') modifiers |= kCtrl | kShift;
  for (const TildeCode& code : kTildeCodes) {
    if (code.Number == parameters.Values[0]) {
      return {code.Key, -1, modifiers | code.Modifiers};
    }
  }
  return {};
}

KeyAndModifiers LetterKey(const Parameters& parameters, char final) {
  // ESC [ X or ESC [ 1 ; m X.
  if (parameters.Given[0] && parameters.Values[0] != 1) return {};
  int modifiers = parameters.Given[1] ? ModifiersOfParameter(parameters.Values[1]) : 0;
  if (modifiers < 0) return {};
  for (const FinalCode& code : kCsiFinals) {
    if (code.Final == final) return {code.Key, -1, modifiers | code.Modifiers};
  }
  return {};
}

bool IsFinalByte(unsigned char byte) { return byte >= 0x40 && byte <= 0x7E; }
bool IsParameterByte(unsigned char byte) { return byte >= 0x30 && byte <= 0x3F; }
bool IsIntermediateByte(unsigned char byte) { return byte >= 0x20 && byte <= 0x2F; }
bool IsDigit(unsigned char byte) { return byte >= '0' && byte <= '9'; }

// The answers to the start-up queries: ESC [ ? flags u and ESC [ ? ... c.
TerminalAnswer AnswerOf(std::string_view body, char final) {
  if (body.empty() || body[0] != '?') return TerminalAnswer::None;
  std::string_view rest = body.substr(1);
  bool digitsOnly = !rest.empty() && rest.find_first_not_of("0123456789") == std::string_view::npos;
  if (final == 'u' && digitsOnly) return TerminalAnswer::KittyKeyboardFlags;
  if (final == 'c' && rest.find_first_not_of("0123456789;") == std::string_view::npos)
    return TerminalAnswer::DeviceAttributes;
  return TerminalAnswer::None;
}

// The kitty protocol's keypad codes, from KP_0 (57399) to KP_BEGIN (57427).
constexpr int kFirstKeypadCode = 57399;
// Each key as a named key or a character; the modifiers come with the key.
struct KittyKeypadKey {
  NamedKey Key;
  int Character;
};
// clang-format off: a table, laid out as one
constexpr auto kKittyKeypad = std::to_array<KittyKeypadKey>({
    {NamedKey::None, '0'},        {NamedKey::None, '1'}, {NamedKey::None, '2'},  {NamedKey::None, '3'},
    {NamedKey::None, '4'},        {NamedKey::None, '5'}, {NamedKey::None, '6'},  {NamedKey::None, '7'},
    {NamedKey::None, '8'},        {NamedKey::None, '9'}, {NamedKey::None, '.'},  {NamedKey::None, '/'},
    {NamedKey::None, '*'},        {NamedKey::None, '-'}, {NamedKey::None, '+'},  {NamedKey::None, '\r'},
    {NamedKey::None, '='},        {NamedKey::None, ','}, {NamedKey::Left, -1},   {NamedKey::Right, -1},
    {NamedKey::Up, -1},           {NamedKey::Down, -1},  {NamedKey::PageUp, -1}, {NamedKey::PageDown, -1},
    {NamedKey::Home, -1},         {NamedKey::End, -1},   {NamedKey::Insert, -1}, {NamedKey::Delete, -1},
    {NamedKey::KeypadCentre, -1},
});
// clang-format on

// The protocol's Print Screen key, and the scan code of Ctrl+Print Screen.
constexpr int kPrintScreenCode = 57361;
constexpr std::uint8_t kCtrlPrintScreenScanCode = 114;

bool IsLetter(int code) { return (code >= 'a' && code <= 'z') || (code >= 'A' && code <= 'Z'); }

// ESC [ code ; modifiers u with the protocol's "disambiguate" flag: keys whose
// legacy bytes are ambiguous (Esc, Alt and Ctrl combinations, the keypad).
std::string KittyKeyString(const Parameters& parameters) {
  if (!parameters.Given[0]) return {};
  const int code = parameters.Values[0];
  const int modifiers = ModifiersOfParameter(parameters.Given[1] ? parameters.Values[1] : 1);
  if (modifiers < 0) return {};
  constexpr int kSuperHyperMeta = kMeta | 16 | 32;
  if (modifiers & kSuperHyperMeta) return {};
  if (code >= kFirstKeypadCode && code < kFirstKeypadCode + static_cast<int>(kKittyKeypad.size())) {
    const KittyKeypadKey& key = kKittyKeypad[static_cast<std::size_t>(code - kFirstKeypadCode)];
    if (key.Character >= 0 && (modifiers & kAlt)) return {};  // as Alt with a keypad character
    return KeyStringOf({key.Key, key.Character, modifiers});
  }
  // Print Screen has no legacy form: only Ctrl+Print Screen has a key string.
  if (code == kPrintScreenCode) return modifiers == kCtrl ? ExtendedKey(kCtrlPrintScreenScanCode) : "";
  const bool shifted = modifiers == kShift;
  switch (code) {
    case 27: return modifiers == 0 || shifted ? std::string(kEscKey) : "";
    case 13: return modifiers == 0 || shifted ? "\r" : modifiers == kCtrl ? "\n" : "";
    case 9: return modifiers == 0 ? "\t" : shifted ? ExtendedKey(15) : "";
    case 127: return modifiers == 0 || shifted ? "\b" : modifiers == kCtrl ? "\x7f" : "";
    default: break;
  }
  if (modifiers == kCtrl || (modifiers == (kCtrl | kShift) && IsLetter(code))) {
    if (code == ' ' || code == '2' || code == '@') return ExtendedKey(3);
    if (IsLetter(code) || code == '[' || code == '\\' || code == ']')
      return std::string(1, static_cast<char>(code & 0x1F));
    return {};
  }
  if (modifiers == kAlt || (modifiers == (kAlt | kShift) && IsLetter(code))) {
    if (code < 0x80) {
      if (auto scan = AltCharacterScanCode(code)) return ExtendedKey(*scan);
    }
    return {};
  }
  if (modifiers == 0 && code >= 0x20 && code != 0x7F) return CharacterKeyOf(static_cast<char32_t>(code));
  return {};
}

// An answer of the cursor position: ESC [ row ; column R. Row 1 is also
// F3 with modifiers (ESC [ 1 ; m R), so it counts only while awaited.
bool IsCursorPositionAnswer(const Parameters& parameters, char final, const KeyDecoderOptions& options) {
  if (final != 'R' || !parameters.Valid || parameters.Count != 2) return false;
  // An absent number is 0, which is no row and no column.
  if (parameters.Values[1] < 1) return false;
  const int row = parameters.Values[0];
  return row >= 2 || (row == 1 && options.CursorAnswerAwaited);
}

// A whole control sequence: body is what lies between ESC [ and the final
// byte. Private markers (< = > ?) and intermediate bytes belong to reports
// only: no key has them.
ParseStep ControlSequence(std::string_view body, char final, std::size_t length, bool intermediates,
                          const KeyDecoderOptions& options) {
  TerminalAnswer answer = AnswerOf(body, final);
  if (answer != TerminalAnswer::None) return FoundAnswer(length, answer);
  Parameters parameters = ParseParameters(body);
  if (IsCursorPositionAnswer(parameters, final, options)) {
    ParseStep parsed = FoundAnswer(length, TerminalAnswer::CursorPosition);
    parsed.Row = parameters.Values[0];
    parsed.Column = parameters.Values[1];
    return parsed;
  }
  const bool privateMarker = !body.empty() && static_cast<unsigned char>(body[0]) >= 0x3C;
  if (intermediates || privateMarker) return FoundAnswer(length);
  if (!parameters.Valid) return Found(length);
  if (final == 'u' && options.KittyKeys) return FoundKey(length, KittyKeyString(parameters));
  bool tilde = final == '~' || final == '$' || final == '^' || final == '@';
  return Found(length, tilde ? TildeKey(parameters, final) : LetterKey(parameters, final));
}

// ESC [ ... : bytes[0..1] are ESC [. The sequence runs, as ECMA-48 builds
// it, over parameter bytes, then intermediate bytes, up to one final byte,
// however long it is. A byte that no control sequence holds (a control, DEL,
// a byte from 0x80 up) ends it there without key string and is left for the
// next key. Bytes out of order (a parameter byte after an intermediate) leave
// the sequence broken but still running to its final byte, so none of its
// bytes turns into a key.
ParseStep ParseCsi(std::string_view bytes, bool waitOver, const KeyDecoderOptions& options) {
  if (bytes.size() == 2) return waitOver ? Found(2) : NeedMore();  // Alt+[
  if (bytes[2] == '[') {
    // The Linux console's F1-F5: ESC [ [ A..E.
    if (bytes.size() == 3) return waitOver ? Found(3) : NeedMore();
    unsigned char final = static_cast<unsigned char>(bytes[3]);
    if (final >= 'A' && final <= 'E') return Found(4, {FunctionKey(final - 'A' + 1)});
    return IsFinalByte(final) ? Found(4) : Found(3);
  }
  bool intermediates = false;
  bool digitsOnly = true;
  for (std::size_t i = 2; i < bytes.size(); ++i) {
    if (i >= kMaxSequenceLength) return FoundCut(i, CutSequence::Control);
    unsigned char byte = static_cast<unsigned char>(bytes[i]);
    // rxvt ends Shift keys with '$' (ESC [ 2 3 $), which is otherwise an
    // intermediate byte (the mode report ESC [ ? 1 ; 2 $ y).
    const bool rxvtFinal = byte == '$' && i > 2 && digitsOnly && !intermediates;
    if (IsFinalByte(byte) || rxvtFinal) {
      return ControlSequence(bytes.substr(2, i - 2), static_cast<char>(byte), i + 1, intermediates, options);
    }
    if (IsParameterByte(byte)) {
      digitsOnly = digitsOnly && IsDigit(byte);
    } else if (IsIntermediateByte(byte)) {
      intermediates = true;
    } else {
      return Found(i);
    }
  }
  return waitOver ? Found(bytes.size()) : NeedMore();
}

// The introducers of the control strings: DCS (P), SOS (X), OSC (]), PM (^)
// and APC (_).
bool IsStringIntroducer(unsigned char byte) {
  return byte == 'P' || byte == 'X' || byte == ']' || byte == '^' || byte == '_';
}

// The bytes of a control string: format effectors and graphic characters,
// and bytes from 0x80 up (UTF-8 text, as in a window title).
bool IsStringByte(unsigned char byte) {
  return (byte >= 0x08 && byte <= 0x0D) || (byte >= 0x20 && byte <= 0x7E) || byte >= 0x80;
}

// ESC and a string introducer: the string runs up to ST (ESC \), an OSC
// also up to BEL. A byte that no string holds, or an ESC that does not begin
// ST, ends it there without key string and is left for the next key. Alone,
// or broken at once, the two bytes are Alt with the introducer's key.
ParseStep ParseControlString(std::string_view bytes, bool waitOver) {
  const KeyAndModifiers alt{NamedKey::None, static_cast<unsigned char>(bytes[1]), kAlt};
  if (bytes.size() == 2) return waitOver ? Found(2, alt) : NeedMore();
  const bool bellEnds = bytes[1] == ']';
  for (std::size_t i = 2; i < bytes.size(); ++i) {
    if (i >= kMaxSequenceLength) return FoundCut(i, bellEnds ? CutSequence::StringOrBell : CutSequence::String);
    unsigned char byte = static_cast<unsigned char>(bytes[i]);
    if (byte == kEsc) {
      if (i + 1 == bytes.size()) break;  // the start of ST, or of a key
      if (bytes[i + 1] == '\\') return FoundAnswer(i + 2);
    } else if (byte == kBel && bellEnds) {
      return FoundAnswer(i + 1);
    } else if (IsStringByte(byte)) {
      continue;
    }
    return i == 2 ? Found(2, alt) : Found(i);
  }
  return waitOver ? Found(bytes.size()) : NeedMore();
}

// ESC O ... : bytes[0..1] are ESC O.
ParseStep ParseSs3(std::string_view bytes, bool waitOver) {
  const KeyAndModifiers altO{NamedKey::None, 'o', kAlt};
  if (bytes.size() == 2) return waitOver ? Found(2, altO) : NeedMore();
  std::size_t i = 2;
  int parameter = 0;
  // Konsole puts the modifier parameter after SS3: ESC O 5 P.
  while (i < bytes.size() && bytes[i] >= '0' && bytes[i] <= '9') {
    if (i >= 4) return Found(i);  // no key has a longer parameter
    parameter = parameter * 10 + (bytes[i] - '0');
    ++i;
  }
  if (i == bytes.size()) return waitOver ? Found(i) : NeedMore();
  unsigned char final = static_cast<unsigned char>(bytes[i]);
  if (!IsFinalByte(final)) return i == 2 ? Found(2, altO) : Found(i);
  int modifiers = i == 2 ? 0 : ModifiersOfParameter(parameter);
  if (modifiers < 0) return Found(i + 1);
  for (const FinalCode& code : kSs3Finals) {
    if (code.Final == static_cast<char>(final)) return Found(i + 1, {code.Key, -1, modifiers | code.Modifiers});
  }
  for (const KeypadCode& code : kKeypadFinals) {
    if (code.Final == static_cast<char>(final)) return Found(i + 1, {NamedKey::None, code.Character, modifiers});
  }
  return Found(i + 1);
}

// Alt with a special key; Alt with a keypad character has no key string.
KeyAndModifiers WithAlt(KeyAndModifiers event) {
  if (event.Key == NamedKey::None || (event.Modifiers & kAlt)) return {};
  event.Modifiers |= kAlt;
  return event;
}

const KeyAndModifiers kLoneEsc{NamedKey::None, kEsc, 0};

// bytes[0] is ESC.
ParseStep ParseEscape(std::string_view bytes, bool waitOver, const KeyDecoderOptions& options) {
  if (bytes.size() == 1) return waitOver ? Found(1, kLoneEsc) : NeedMore();
  unsigned char next = static_cast<unsigned char>(bytes[1]);
  if (next == '[') return ParseCsi(bytes, waitOver, options);
  if (next == 'O') return ParseSs3(bytes, waitOver);
  if (IsStringIntroducer(next)) return ParseControlString(bytes, waitOver);
  if (next == kEsc) {
    // ESC ESC [ ... and ESC ESC O ...: Alt with a special key (rxvt, the
    // Linux console, tmux). An answer of the terminal after the first ESC
    // makes that ESC the Esc key, typed ahead of the answer (tmux passes
    // both on together). Otherwise ESC ESC is Alt+Esc, which has no key
    // string; what follows it is the next key. (Esc pressed twice comes as
    // two lone ESCs, the first settled by its wait before the second came.)
    if (bytes.size() == 2) return waitOver ? Found(2) : NeedMore();
    const unsigned char third = static_cast<unsigned char>(bytes[2]);
    const bool specialKey = third == '[' || third == 'O';
    if (!specialKey && !IsStringIntroducer(third)) return Found(2);
    ParseStep inner = ParseEscape(bytes.substr(1), waitOver, options);
    if (inner.Result == Step::NeedMore) return inner;
    if (inner.IsAnswer) return Found(1, kLoneEsc);
    if (inner.Cut != CutSequence::None) return FoundCut(inner.Length + 1, inner.Cut);
    if (!specialKey) return Found(2);
    return Found(inner.Length + 1, WithAlt(inner.Event));
  }
  if (next < 0x20 || next == kDel) return Found(2);  // Alt+Enter, Alt+Tab, Alt+Backspace
  if (next < 0x80) return Found(2, {NamedKey::None, next, kAlt});
  // Alt with a non-ASCII character: consume the whole character.
  const SetCharacter character = DecodeTypedCharacter(*options.Charset, bytes.substr(1));
  if (character.Cut && !waitOver) return NeedMore();
  return Found(character.Length + 1);
}

std::string ControlOrAsciiKey(unsigned char byte, const KeyDecoderOptions& options) {
  if (byte == 0) return ExtendedKey(3);  // Ctrl+2, Ctrl+Space
  // Backspace by role: the erase character is Backspace, the other one of
  // 8 and 127 is Ctrl+Backspace.
  if (options.EraseChar == kDel) {
    if (byte == kDel) return std::string(1, static_cast<char>(kBackspace));
    if (byte == kBackspace) return std::string(1, static_cast<char>(kDel));
  }
  return std::string(1, static_cast<char>(byte));
}

DecodeStep Settled(const ParseStep& parsed, std::string key) {
  DecodeStep step;
  step.Key = std::move(key);
  step.Answer = parsed.Answer;
  step.AnswerRow = parsed.Row;
  step.AnswerColumn = parsed.Column;
  step.NeedMore = parsed.Result == Step::NeedMore;
  step.Consumed = parsed.Length;
  step.Cut = parsed.Cut;
  return step;
}

DecodeStep NeedsMoreBytes() {
  DecodeStep step;
  step.NeedMore = true;
  return step;
}

DecodeStep CharacterStep(std::size_t length, std::string key) {
  DecodeStep step;
  step.Key = std::move(key);
  step.Consumed = length;
  return step;
}

}  // namespace

DecodeStep DecodeKey(std::string_view bytes, bool waitOver, const KeyDecoderOptions& options) {
  if (bytes.empty()) return NeedsMoreBytes();
  unsigned char first = static_cast<unsigned char>(bytes[0]);
  if (first == kEsc) {
    ParseStep parsed = ParseEscape(bytes, waitOver, options);
    if (parsed.Result == Step::NeedMore) return Settled(parsed, {});
    return Settled(parsed, parsed.Key ? *parsed.Key : KeyStringOf(parsed.Event));
  }
  if (first < 0x80) return CharacterStep(1, ControlOrAsciiKey(first, options));
  // A character of the terminal's set, through code page 850.
  const SetCharacter character = DecodeTypedCharacter(*options.Charset, bytes);
  if (character.Cut && !waitOver) return NeedsMoreBytes();
  return CharacterStep(character.Length, CharacterKeyOf(character));
}

CutRest SkipCutSequence(std::string_view bytes, CutSequence cut) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const unsigned char byte = static_cast<unsigned char>(bytes[i]);
    if (cut == CutSequence::Control) {
      if (IsFinalByte(byte)) return {i + 1, true};
      if (IsParameterByte(byte) || IsIntermediateByte(byte)) continue;
      return {i, true};
    }
    if (byte == kEsc) {
      if (i + 1 == bytes.size()) return {i, false};  // the start of ST, or of a key
      return bytes[i + 1] == '\\' ? CutRest{i + 2, true} : CutRest{i, true};
    }
    if (byte == kBel && cut == CutSequence::StringOrBell) return {i + 1, true};
    if (!IsStringByte(byte)) return {i, true};
  }
  return {bytes.size(), false};
}
