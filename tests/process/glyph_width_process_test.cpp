// The real program on a pseudo-terminal whose side the test plays: what it
// writes at start-up to learn how wide ambiguous glyphs are drawn, how the
// answer changes its frames, and its frames in a locale that is not UTF-8.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/east_asian_width.h"
#include "tests/support/escape_codes.h"
#include "tests/support/io.h"
#include "tests/support/pty_session.h"
#include "tests/support/screen_texts.h"
#include "tests/support/temporary.h"
#include "tests/support/terminal_model.h"

namespace {

using escape_codes::kCsi;
using escape_codes::kCursorQuery;
using escape_codes::kDeviceAttributesQuery;
using escape_codes::kEraseScreen;
using escape_codes::kKittyFlagsQuery;
constexpr std::string_view kProbeStart = escape_codes::kProbeRowStart;
const std::string kKittyQuery = std::string(kKittyFlagsQuery) + std::string(kDeviceAttributesQuery);
constexpr std::string_view kDeviceAttributes = "\x1b[?62c";
constexpr std::string_view kSingleLine = "\xE2\x94\x80";  // U+2500 in UTF-8
constexpr std::string_view kEscKey = "\x1b";

std::string CursorReport(int row, int column) { return escape_codes::CursorPositionAnswer(row, column); }

std::string Repeated(std::string_view part, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += part;
  return out;
}

// A small file to show, removed with its directory at the end.
class ShownFile {
 public:
  explicit ShownFile(std::string_view bytes) {
    std::string pattern = TemporaryFolder() + "/parcourt-glyphs-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) return;
    directory_ = pattern;
    std::ofstream(directory_ + "/F.TXT", std::ios::binary) << bytes;
  }
  ~ShownFile() {
    if (!directory_.empty()) std::filesystem::remove_all(directory_);
  }
  std::string Path() const { return directory_ + "/F.TXT"; }

 private:
  std::string directory_;
};

// parcourt FILE with the pty as its controlling terminal and its keys, in
// locale; the test reads what it writes from the master side.
// It starts in the file's folder and is given the bare name, so that the
// banner shows whatever folder TMPDIR names.
// With keysFile, the keys come from that file instead. The test sends the
// terminal's answers itself.
PtySession Played(const std::string& file, const std::string& locale, const std::string& keysFile = {}) {
  const std::filesystem::path path(file);
  return PtySession(PARCOURT_BINARY, {path.filename().string()},
                    {.StdoutPath = "/dev/null",
                     .StdinPath = keysFile,
                     .WorkingDirectory = path.parent_path().string(),
                     .Environment = {"LC_ALL=" + locale, "TERM=xterm"},
                     .AnswerQueries = false});
}

bool WaitUntilShown(PtySession& terminal, std::string_view part) {
  return terminal.WaitUntil([&] { return terminal.Shown().find(part) != std::string::npos; });
}

// Whether the screen shows the end banner of F.TXT on row 6, after the
// file's row and two line ends, at column INT((72 - 5) / 2) = 33.
bool ShowsBanner(const PtySession& terminal, terminal_model::Charset charset = terminal_model::Charset::Utf8) {
  return terminal_model::ScreenRows(terminal.Shown(), charset)[5] ==
         std::string(32, ' ') + ScreenTexts::Banner("F.TXT");
}

struct WidthCase {
  const char* Label;
  std::string Answers;  // what the terminal sends back, before any key
  std::string Rule;     // how row 2's rule is drawn once the answers are in
  // Whole-screen redraws from the answers to the end: only the one in
  // one-cell look-alikes; every frame after it sends only its changes.
  std::size_t Redraws = 0;
};

TEST(AmbiguousWidthTest, TheProbesAnswerDecidesTheGlyphsAndNoAnswerKeepsThem) {
  const std::string oneCellRule = Repeated("-", 80);
  const std::string wideRule = Repeated(kSingleLine, 80);
  const std::vector<WidthCase> cases = {
      {"two cells", CursorReport(2, 3) + std::string(kDeviceAttributes), oneCellRule, 1},
      {"one cell", CursorReport(2, 2) + std::string(kDeviceAttributes), wideRule, 0},
      {"no answer", "", wideRule, 0},
  };
  const ShownFile file("Bonjour\r\n");
  for (const WidthCase& c : cases) {
    SCOPED_TRACE(c.Label);
    PtySession terminal = Played(file.Path(), "C.UTF-8");
    ASSERT_TRUE(terminal.Started());
    const std::string probe = std::string(kProbeStart) + std::string(kSingleLine) + std::string(kCursorQuery);
    ASSERT_TRUE(WaitUntilShown(terminal, probe)) << ::testing::PrintToString(terminal.Shown());
    ASSERT_TRUE(WaitUntilShown(terminal, kEraseScreen));
    const std::string& shown = terminal.Shown();
    // The probe, then the other queries, then the first frame erases it.
    EXPECT_LT(shown.find(probe), shown.find(kKittyQuery));
    EXPECT_LT(shown.find(kKittyQuery), shown.find(kEraseScreen));

    const std::size_t answered = terminal.Shown().size();
    terminal.Type(c.Answers);
    terminal.Type("x");  // the end of the file: the banner comes
    ASSERT_TRUE(terminal.WaitUntil([&] { return ShowsBanner(terminal); }))
        << ::testing::PrintToString(terminal_model::ScreenRows(terminal.Shown()));
    EXPECT_TRUE(!terminal.Ended()) << "an answer was taken as a key";
    // Row 2 as the terminal shows it: every cell of the rule redrawn.
    EXPECT_EQ(terminal_model::ScreenRows(terminal.Shown())[1], c.Rule);

    terminal.Type("x");
    EXPECT_EQ(terminal.ExitStatus(), 0);
    std::size_t redraws = 0;
    for (std::size_t at = terminal.Shown().find(kEraseScreen, answered); at != std::string::npos;
         at = terminal.Shown().find(kEraseScreen, at + 1))
      ++redraws;
    EXPECT_EQ(redraws, c.Redraws) << ::testing::PrintToString(terminal.Shown().substr(answered));
  }
}

// Keys from a file: the grid is still drawn on the terminal, so it is
// probed there and its answer read from it; nothing of the answers is left
// for the shell, and a terminal that does not answer holds nothing up.
TEST(AmbiguousWidthTest, KeysFromAFileStillProbeTheTerminalDrawnOn) {
  const std::string oneCellRule = Repeated("-", 80);
  const std::string wideRule = Repeated(kSingleLine, 80);
  const std::vector<WidthCase> cases = {
      {"two cells", CursorReport(2, 3) + std::string(kDeviceAttributes), oneCellRule},
      {"no answer", "", wideRule},
  };
  const ShownFile file("Bonjour\r\n");
  // One key for the wait before the banner, one for the end.
  const std::string keys = (std::filesystem::path(file.Path()).parent_path() / "KEYS").string();
  std::ofstream(keys, std::ios::binary) << "xx";
  for (const WidthCase& c : cases) {
    SCOPED_TRACE(c.Label);
    PtySession terminal = Played(file.Path(), "C.UTF-8", keys);
    ASSERT_TRUE(terminal.Started());
    const std::string probe = std::string(kProbeStart) + std::string(kSingleLine) + std::string(kCursorQuery) +
                              std::string(kDeviceAttributesQuery);
    ASSERT_TRUE(WaitUntilShown(terminal, probe)) << ::testing::PrintToString(terminal.Shown());
    terminal.Type(c.Answers);
    EXPECT_EQ(terminal.ExitStatus(), 0);
    EXPECT_EQ(terminal.Shown().find(kKittyFlagsQuery), std::string::npos) << "keys from a file are not the terminal's";
    EXPECT_TRUE(ShowsBanner(terminal)) << ::testing::PrintToString(terminal_model::ScreenRows(terminal.Shown()));
    // Row 2 as the terminal shows it: every cell of the rule redrawn.
    EXPECT_EQ(terminal_model::ScreenRows(terminal.Shown())[1], c.Rule);
    EXPECT_TRUE(SameSettings(terminal.Settings(), terminal.Original()));
    EXPECT_EQ(terminal.UnreadInput(), 0) << "answers left for the shell";
  }
}

// Return and Esc typed before the program started, on a terminal that
// draws ambiguous glyphs two cells wide: its answer to the probe comes after
// the Esc, and is read only while the terminal is given back. The frame left
// on the screen is still the one in one-cell look-alikes.
TEST(AmbiguousWidthTest, TheLastFrameIsNarrowWhenTheAnswerCameWithTheEsc) {
  const std::optional<EastAsianWidths> widths = LoadEastAsianWidths();
  if (!widths) GTEST_SKIP() << kEastAsianWidthFile << " is not installed";
  const ShownFile file("Bonjour\r\n");
  PtySession terminal = Played(file.Path(), "C.UTF-8");
  ASSERT_TRUE(terminal.Started());
  ASSERT_TRUE(WaitUntilShown(terminal, kKittyQuery));
  terminal.Type("\r" + std::string(kEscKey) + CursorReport(2, 3) + std::string(kDeviceAttributes));
  EXPECT_EQ(terminal.ExitStatus(), 0);

  // The last frame drawn whole, on a terminal that draws like this one.
  terminal_model::TerminalModel screen(25, 80);
  screen.Widths = &*widths;
  screen.AmbiguousWide = true;
  screen.WholeRun = true;
  // From the last erase: the frames before it were wider than the terminal.
  const std::string& shown = terminal.Shown();
  screen.Feed(std::string_view(shown).substr(std::min(shown.rfind(kEraseScreen), shown.size())));
  ASSERT_FALSE(screen.Failed()) << screen.Failure << ": " << ::testing::PrintToString(terminal.Shown());
  std::u32string rule;
  for (int column = 1; column <= 80; ++column) rule += screen.At(2, column).Glyph;
  EXPECT_EQ(rule, std::u32string(80, U'-'));
  // The cursor left at the grid's cursor again, where it was put before
  // that frame.
  const std::size_t lastFrame = shown.rfind(std::string(escape_codes::kResetColours) +
                                            std::string(escape_codes::kHome) + std::string(kEraseScreen));
  ASSERT_NE(lastFrame, std::string::npos);
  const terminal_model::TerminalModel before = terminal_model::ReadScreen(std::string_view(shown).substr(0, lastFrame));
  EXPECT_EQ(screen.Row, before.Row);
  EXPECT_EQ(screen.Column, before.Column);
}

constexpr const char* kLatin1Locale = "fr_FR.ISO-8859-1";

// Whether the locale can be used, generated first when it is missing.
bool Latin1LocaleReady() {
  const auto installed = [] { return std::system("locale -a 2>/dev/null | grep -qix 'fr_FR.iso88591'") == 0; };
  if (installed()) return true;
  // Its status is no guide: localedef warns with status 1 and still writes.
  [[maybe_unused]] const int status = std::system("localedef -i fr_FR -f ISO-8859-1 fr_FR.ISO-8859-1 >/dev/null 2>&1");
  return installed();
}

// Whether bytes hold a UTF-8 sequence of two or more bytes.
bool HoldsUtf8Sequence(std::string_view bytes) {
  for (std::size_t i = 0; i + 1 < bytes.size(); ++i) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    const auto next = static_cast<unsigned char>(bytes[i + 1]);
    if (lead >= 0xC2 && lead <= 0xF4 && (next & 0xC0) == 0x80) return true;
  }
  return false;
}

TEST(Latin1LocaleTest, FramesAreWrittenInTheLocalesCharacterSet) {
  if (!Latin1LocaleReady())
    GTEST_SKIP() << kLatin1Locale << " is not installed and cannot be generated here (localedef needs root)";
  // é in code page 850, then two single horizontal lines.
  const ShownFile file("caf\x82 \xC4\xC4\r\n");
  PtySession terminal = Played(file.Path(), kLatin1Locale);
  ASSERT_TRUE(terminal.Started());
  ASSERT_TRUE(WaitUntilShown(terminal, kEraseScreen));
  terminal.Type(CursorReport(2, 2) + std::string(kDeviceAttributes));
  terminal.Type("x");
  ASSERT_TRUE(terminal.WaitUntil([&] { return ShowsBanner(terminal, terminal_model::Charset::Latin1); }))
      << ::testing::PrintToString(terminal_model::ScreenRows(terminal.Shown(), terminal_model::Charset::Latin1));
  terminal.Type("x");
  EXPECT_EQ(terminal.ExitStatus(), 0);

  const std::string& shown = terminal.Shown();
  const std::vector<std::string> rows = terminal_model::ScreenRows(shown, terminal_model::Charset::Latin1);
  EXPECT_EQ(rows[2], " caf\xC3\xA9 --") << ::testing::PrintToString(rows);
  EXPECT_EQ(rows[1], Repeated("-", 80)) << "the rule of row 2";
  EXPECT_FALSE(HoldsUtf8Sequence(shown)) << ::testing::PrintToString(shown);
}

// Standard output is a terminal, but the run has no controlling terminal
// (a service started it, say) and its keys come from a file: the terminal
// cannot be read for answers, so nothing is asked of it, and no answer is
// left on it for whoever reads it next. The file is still shown.
TEST(AmbiguousWidthTest, ATerminalThatIsOnlyTheOutputIsNotAsked) {
  const ShownFile file("Bonjour\r\n");
  const std::filesystem::path folder = std::filesystem::path(file.Path()).parent_path();
  const std::string keys = (folder / "KEYS").string();
  std::ofstream(keys, std::ios::binary) << "xx";
  const Pty pty = OpenPty();
  ASSERT_FALSE(pty.SlaveName.empty());
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    setsid();
    const int output = open(pty.SlaveName.c_str(), O_WRONLY | O_NOCTTY);
    const int input = open(keys.c_str(), O_RDONLY);
    if (output < 0 || input < 0 || chdir(folder.c_str()) != 0) _exit(127);
    dup2(input, STDIN_FILENO);
    dup2(output, STDOUT_FILENO);
    ExecProgram(PARCOURT_BINARY, {"F.TXT"}, {"LC_ALL=C.UTF-8", "TERM=xterm"});
  }
  int status = 0;
  const std::string shown = ReadUntilChildEnds(pty.Master, child, status);
  close(pty.Master);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(terminal_model::ScreenRows(shown)[5], std::string(32, ' ') + ScreenTexts::Banner("F.TXT"))
      << ::testing::PrintToString(shown);
  EXPECT_EQ(shown.find(kCursorQuery), std::string::npos) << ::testing::PrintToString(shown);
  EXPECT_EQ(shown.find(kDeviceAttributesQuery), std::string::npos) << ::testing::PrintToString(shown);
}

}  // namespace
