#pragma once
// What real terminals answer to the program's start-up queries: the kitty
// keyboard flags query, which only the terminals with that protocol answer,
// then the primary device attributes, which every terminal answers.
//
// Where each answer comes from:
// - xterm 379 as Debian ships it (VT420 identity) and with -ti vt220:
//   measured under a virtual X server; its control sequences document.
// - VTE: vteseq.cc (DA1 with 65 and its extensions 1 and 9).
// - kitty: its screen code answers 62 with no extension, and the flags.
// - Konsole: Vt102Emulation.cpp; tmux: input.c, measured with 3.3a;
//   screen: ansi.c. All three answer as a VT100 with advanced video.
// - Windows Terminal 1.22 over ssh: its adapter's DA1 reply.
// - mintty: its wiki's "Device attributes" (VT420 class).
// - WezTerm: its terminal state's DA1; foot: csi.c; both answer the flags.
// - Alacritty: a VT102 (6), and the flags since it took the protocol.
// - the Linux console: VT102ID in vt.c.
// - artificial: 80 bytes, longer than any known answer.

#include <algorithm>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

struct TerminalAnswers {
  const char* Name;           // letters and digits only: a test's name
  const char* Description;    // for messages
  std::string KeyboardFlags;  // empty when the terminal has no kitty protocol
  std::string DeviceAttributes;
  // What the terminal sends back, in order.
  std::string Whole() const { return KeyboardFlags + DeviceAttributes; }
};

// Test parameters print as their description.
inline void PrintTo(const TerminalAnswers& terminal, std::ostream* out) { *out << terminal.Description; }

inline constexpr const char* kAnswerCsi = "\x1b[";
inline std::string AnswerCsi(const std::string& rest) { return kAnswerCsi + rest; }

// 65 then 37 times ";1": an answer of 80 bytes.
inline std::string ArtificialDeviceAttributes() {
  std::string body = "?65";
  for (int i = 0; i < 37; ++i) body += ";1";
  return AnswerCsi(body + "c");
}

inline const std::vector<TerminalAnswers>& RealTerminalAnswers() {
  static const std::string kFlags = AnswerCsi("?0u");
  static const std::vector<TerminalAnswers> answers = {
      {"XtermVt420", "xterm as shipped, VT420 identity (35 bytes)", "", AnswerCsi("?64;1;2;6;9;15;16;17;18;21;22;28c")},
      {"XtermVt220", "xterm -ti vt220 (26 bytes)", "", AnswerCsi("?62;1;2;6;9;15;16;22;28c")},
      {"Vte", "VTE terminals", "", AnswerCsi("?65;1;9c")},
      {"Kitty", "kitty", kFlags, AnswerCsi("?62;c")},
      {"Konsole", "Konsole", "", AnswerCsi("?1;2c")},
      {"WindowsTerminalOverSsh", "Windows Terminal 1.22 over ssh (36 bytes)", "",
       AnswerCsi("?61;4;6;7;14;21;22;23;24;28;32;42c")},
      {"Mintty", "mintty (31 bytes)", "", AnswerCsi("?64;1;2;4;6;9;15;21;22;28;29c")},
      {"WezTerm", "WezTerm", kFlags, AnswerCsi("?65;4;6;18;22c")},
      {"Foot", "foot", kFlags, AnswerCsi("?62;4;22c")},
      {"Alacritty", "Alacritty", kFlags, AnswerCsi("?6c")},
      {"LinuxConsole", "the Linux console", "", AnswerCsi("?6c")},
      {"Tmux", "tmux", "", AnswerCsi("?1;2c")},
      {"Screen", "screen", "", AnswerCsi("?1;2c")},
      {"Artificial80Bytes", "artificial (80 bytes)", "", ArtificialDeviceAttributes()},
  };
  return answers;
}

// The terminal a test plays unless it says otherwise: xterm as shipped.
inline const TerminalAnswers& LocalXterm() {
  static const TerminalAnswers& xterm =
      *std::find_if(RealTerminalAnswers().begin(), RealTerminalAnswers().end(),
                    [](const TerminalAnswers& t) { return t.Name == std::string_view("XtermVt420"); });
  return xterm;
}
