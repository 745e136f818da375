// Typed characters at the page wait of the real program in a UTF-8 locale:
// a character that code page 850 lacks is a key like any other and shows
// the next page; a keystroke without a key string shows nothing.
#include <filesystem>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "tests/support/files.h"
#include "tests/support/pty_session.h"
#include "tests/support/screen_texts.h"
#include "tests/support/terminal_model.h"
#include "tests/support/terminal_settings.h"

namespace {

constexpr std::string_view kEuroSign = "\xE2\x82\xAC";   // U+20AC, AltGr+E on a French keyboard
constexpr std::string_view kEmoji = "\xF0\x9F\x98\x80";  // U+1F600
constexpr std::string_view kCtrlUp = "\x1b[1;5A";        // xterm's Ctrl+Up: no key string
constexpr std::string_view kEscKey = "\x1b";

// Lines enough for three full pages.
std::string HundredLines() {
  std::string text;
  for (int line = 1; line <= 100; ++line) text += "Ligne " + std::to_string(line) + "\r\n";
  return text;
}

// parcourt FILE on the pseudo-terminal in C.UTF-8, started in the file's
// folder with the bare name; its standard output elsewhere.
PtySession Played(const std::string& file) {
  const std::filesystem::path path(file);
  return PtySession(PARCOURT_BINARY, {path.filename().string()},
                    {.StdoutPath = "/dev/null", .WorkingDirectory = path.parent_path().string()});
}

bool MarkerShows(const PtySession& terminal, int page) {
  return terminal_model::ScreenRows(terminal.Shown())[23] == ScreenTexts::Marker(page);
}

TEST(TypedCharacterTest, CharactersThatCodePage850LacksTurnThePage) {
  TemporaryTree tree;
  PtySession terminal = Played(tree.Write("lignes.txt", HundredLines()));
  ASSERT_TRUE(terminal.Started());
  ASSERT_TRUE(terminal.WaitUntil([&] { return MarkerShows(terminal, 1); }));
  ASSERT_TRUE(terminal.WaitUntilIdleOrEnded(-1));

  // The key table's keystroke without a key string leaves page 1 up.
  const long reads = terminal.ReadCalls();
  terminal.Type(kCtrlUp);
  ASSERT_TRUE(terminal.WaitUntilIdleOrEnded(reads));
  EXPECT_TRUE(MarkerShows(terminal, 1)) << ::testing::PrintToString(terminal_model::ScreenRows(terminal.Shown()));

  terminal.Type(kEuroSign);
  EXPECT_TRUE(terminal.WaitUntil([&] { return MarkerShows(terminal, 2); }))
      << ::testing::PrintToString(terminal_model::ScreenRows(terminal.Shown()));
  terminal.Type(kEmoji);
  EXPECT_TRUE(terminal.WaitUntil([&] { return MarkerShows(terminal, 3); }))
      << ::testing::PrintToString(terminal_model::ScreenRows(terminal.Shown()));
  EXPECT_EQ(terminal_model::ReadScreen(terminal.Shown()).Failure, "");

  terminal.Type(kEscKey);
  EXPECT_EQ(terminal.ExitStatus(), 0);
  EXPECT_TRUE(SameSettings(terminal.Settings(), terminal.Original()));
}

// Keys typed ahead are all taken before the screen is sent again: two page
// turns typed at once send page 3, and page 2 never reaches the terminal.
TEST(TypedCharacterTest, PagesTurnedByKeysTypedAheadAreNotSent) {
  TemporaryTree tree;
  PtySession terminal = Played(tree.Write("lignes.txt", HundredLines()));
  ASSERT_TRUE(terminal.Started());
  ASSERT_TRUE(terminal.WaitUntil([&] { return MarkerShows(terminal, 1); }));
  ASSERT_TRUE(terminal.WaitUntilIdleOrEnded(-1));

  terminal.Type("xy");
  ASSERT_TRUE(terminal.WaitUntil([&] { return MarkerShows(terminal, 3); }))
      << ::testing::PrintToString(terminal_model::ScreenRows(terminal.Shown()));
  EXPECT_FALSE(terminal_model::RowEverReads(terminal.Shown(), 24, ScreenTexts::Marker(2)))
      << ::testing::PrintToString(terminal.Shown());

  terminal.Type(kEscKey);
  EXPECT_EQ(terminal.ExitStatus(), 0);
  EXPECT_TRUE(SameSettings(terminal.Settings(), terminal.Original()));
}

}  // namespace
