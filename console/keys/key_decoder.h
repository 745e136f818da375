#pragma once
// Terminal input bytes into key strings. Pure: no I/O and no state; the
// caller keeps the bytes of the key being decoded and says whether the wait
// for the rest of an escape sequence has run out.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/screen/character_set.h"

struct KeyDecoderOptions {
  // The terminal's erase character (termios VERASE): the byte its Backspace
  // key sends. With 127, 127 is Backspace (8) and 8 is Ctrl+Backspace (127).
  std::uint8_t EraseChar = 127;
  // The terminal's character set: how bytes from 128 up are typed
  // characters (never null).
  const CharacterSet* Charset = &Utf8CharacterSet();
  // Whether the terminal sends keys in the CSI u form of the kitty keyboard
  // protocol (turned on after the terminal said it has it).
  bool KittyKeys = false;
  // Whether a cursor position answer has been asked for and not yet come.
  // ESC [ 1 ; m R is also F3 with modifiers, so an answer of row 1 is taken
  // as one only while it is awaited; an answer of a lower row always is.
  bool CursorAnswerAwaited = false;
};

// A control sequence or string still without its end after this many bytes
// is dropped: far longer than any terminal's answer, it only bounds an
// endless one.
inline constexpr std::size_t kMaxSequenceLength = 512;

// A control sequence or string cut at kMaxSequenceLength: what ends the
// rest of it, which the caller goes on discarding.
enum class CutSequence {
  None,
  Control,       // ESC [ ...: its final byte
  String,        // DCS, SOS, PM, APC: ST
  StringOrBell,  // OSC: ST or BEL
};

// How long a lone ESC waits for the rest of a sequence before it is the Esc key.
inline constexpr int kLoneEscWaitMilliseconds = 25;

// Answers of the terminal to the queries the program writes. They are
// consumed whole and have no key string, like every other answer a terminal
// may send, and every unknown sequence.
enum class TerminalAnswer {
  None,
  KittyKeyboardFlags,  // ESC [ ? flags u: the kitty keyboard protocol is there
  DeviceAttributes,    // ESC [ ? ... c: the primary device attributes
  CursorPosition,      // ESC [ row ; column R
};

// One keystroke, or one answer of the terminal, as the bytes make it.
struct Keystroke {
  // Its key string: empty when the keystroke has none.
  std::string Key;
  // Which answer of the terminal the bytes were, instead of a keystroke.
  TerminalAnswer Answer = TerminalAnswer::None;
  // The position a cursor position answer gives, 1-based.
  int AnswerRow = 0;
  int AnswerColumn = 0;
};

// One step of decoding: the keystroke that the first bytes make, and how
// they were taken.
struct DecodeStep : Keystroke {
  // The bytes begin a key whose remaining bytes have not arrived yet.
  bool NeedMore = false;
  // Bytes taken by the key, at least 1 unless NeedMore.
  std::size_t Consumed = 0;
  // Set when the bytes were a sequence cut at kMaxSequenceLength: the rest
  // of it is still to come and is no key.
  CutSequence Cut = CutSequence::None;
};

// Decodes the first keystroke of bytes. With waitOver no more bytes are
// expected, so a prefix is settled: a lone ESC is the Esc key, a truncated
// sequence or character is consumed without key string. A keystroke with no
// key string is consumed whole; the bytes after it are left alone. An ESC
// followed by a terminal's answer is the Esc key of its own: typed ahead, it
// came just before the answer.
DecodeStep DecodeKey(std::string_view bytes, bool waitOver, const KeyDecoderOptions& options);

// The rest of a cut sequence at the start of bytes. Ended: its end is among
// them; Consumed: the bytes that belong to it (its end included). A byte
// that no such sequence holds ends it too and is left for the next key, as
// is an ESC that does not begin ST; an ESC as the last byte waits.
struct CutRest {
  std::size_t Consumed = 0;
  bool Ended = false;
};
CutRest SkipCutSequence(std::string_view bytes, CutSequence cut);
