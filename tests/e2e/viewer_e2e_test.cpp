// The viewer as a user meets it, in an 80x25 tmux pane.

#include <gtest/gtest.h>

#include <array>
#include <filesystem>

#include "tests/e2e/tmux_session.h"
#include "tests/support/screen_texts.h"
#include "tests/support/side_by_side.h"

namespace {

ScreenRows FirstPage(std::string_view fileName) { return NumberedLinesPage(fileName, 1, 1000); }

ScreenRows LaterPage(std::string_view fileName, int page, int lineCount) {
  return NumberedLinesPage(fileName, page, lineCount);
}

class ViewerEndToEnd : public ::testing::Test {
 protected:
  TmuxSession tmux;
};

TEST_F(ViewerEndToEnd, HarnessRecordsScreenStatusAndTerminalSettings) {
  tmux.Start("printf 'hello from the pane'; exit 3");
  ScreenRows expected = BlankScreen();
  PutText(expected, 1, 1, "hello from the pane");
  EXPECT_TRUE(ShowsScreen(tmux, expected));
  ASSERT_TRUE(tmux.WaitForExit());
  EXPECT_EQ(tmux.ExitStatus(), 3);
  EXPECT_FALSE(tmux.SttyBefore().empty());
  EXPECT_EQ(tmux.SttyAfter(), tmux.SttyBefore());
  EXPECT_EQ(tmux.PaneTitle(), "parcourt-e2e");
}

// A file of 30 CR LF lines opened by its name in lower case.
TEST_F(ViewerEndToEnd, TypicalRunShowsPagesThenTheEndBanner) {
  std::string path = tmux.InWorkDir("readme.txt");
  WriteFile(path, NumberedLines(30));
  FileState before = StateOf(path);
  tmux.Start(ExecParcourt("readme.txt"));

  EXPECT_TRUE(ShowsScreen(tmux, FirstPage("README.TXT")));
  EXPECT_FALSE(tmux.Cursor().visible) << "the cursor shows while the program runs";

  tmux.SendKeys("Space");
  ScreenRows rest = LaterPage("README.TXT", 2, 30);
  EXPECT_TRUE(ShowsScreen(tmux, rest));
  EXPECT_FALSE(tmux.Cursor().visible);

  // Page Up at the end wait is an ordinary key.
  tmux.SendKeys("PPage");
  ScreenRows banner = rest;
  PutText(banner, 14, 31, ScreenTexts::Banner("README.TXT"));
  EXPECT_TRUE(ShowsScreen(tmux, banner));

  tmux.SendKeys("Space");
  EXPECT_TRUE(EndsCleanly(tmux));
  EXPECT_TRUE(ShowsScreen(tmux, banner));
  EXPECT_TRUE(ShowsCursor(tmux, (CursorState{0, 15, true})));
  EXPECT_EQ(StateOf(path), before);
}

TEST_F(ViewerEndToEnd, PageUpWalksBackToTheFirstPageWithoutItsLeadingSpace) {
  std::string path = tmux.InWorkDir("long.txt");
  WriteFile(path, NumberedLines(70));
  FileState before = StateOf(path);
  tmux.Start(ExecParcourt("long.txt"));

  EXPECT_TRUE(ShowsScreen(tmux, FirstPage("LONG.TXT")));
  EXPECT_FALSE(tmux.Cursor().visible) << "the cursor shows while the program runs";
  tmux.SendKeys("Space");
  EXPECT_TRUE(ShowsScreen(tmux, LaterPage("LONG.TXT", 2, 70)));
  tmux.SendKeys("Space");
  EXPECT_TRUE(ShowsScreen(tmux, LaterPage("LONG.TXT", 3, 70)));

  tmux.SendKeys("PPage");
  EXPECT_TRUE(ShowsScreen(tmux, LaterPage("LONG.TXT", 2, 70)));

  tmux.SendKeys("PPage");
  ScreenRows firstAgain = FirstPage("LONG.TXT");
  firstAgain[2] = NumberedLine(1);
  EXPECT_TRUE(ShowsScreen(tmux, firstAgain));
  EXPECT_FALSE(tmux.Cursor().visible);

  tmux.SendKeys("Space");
  EXPECT_TRUE(ShowsScreen(tmux, LaterPage("LONG.TXT", 2, 70)));

  tmux.SendKeys("Escape");
  EXPECT_TRUE(EndsCleanly(tmux));
  EXPECT_TRUE(ShowsCursor(tmux, (CursorState{0, 2, true})));
  EXPECT_EQ(StateOf(path), before);
}

// A command's output through <(...): the pipe cannot seek, yet Page Up
// shows the pages a stored file of the same bytes shows, and paging on
// afterwards reaches the end.
TEST_F(ViewerEndToEnd, PageUpOnAProcessSubstitutionShowsThePagesOfTheStoredFile) {
  WriteFile(tmux.InWorkDir("long.txt"), NumberedLines(70));
  tmux.Start(ExecParcourt("<(cat long.txt)"));
  // The shell picks the descriptor's number: the name is read off the title.
  const std::string prefix(ScreenTexts::kTitlePrefix);
  std::string name;
  ASSERT_TRUE(tmux.WaitForScreen([&](const ScreenRows& screen) {
    const std::size_t end = screen[0].find(" - [");
    if (screen[0].rfind(prefix + "/DEV/FD/", 0) != 0 || end == std::string::npos) return false;
    name = screen[0].substr(prefix.size(), end - prefix.size());
    return true;
  })) << ScreenText(tmux.Capture());

  ScreenRows firstAgain = FirstPage(name);
  firstAgain[2] = NumberedLine(1);
  struct Step {
    const char* key;
    ScreenRows screen;
  };
  const Step steps[] = {
      {nullptr, FirstPage(name)},
      {"Space", LaterPage(name, 2, 70)},
      {"Space", LaterPage(name, 3, 70)},
      {"PPage", LaterPage(name, 2, 70)},
      {"PPage", firstAgain},
      {"Space", LaterPage(name, 2, 70)},
      {"Space", LaterPage(name, 3, 70)},
      {"Space", LaterPage(name, 4, 70)},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.key == nullptr ? "start" : step.key);
    if (step.key != nullptr) tmux.SendKeys(step.key);
    EXPECT_TRUE(ShowsScreen(tmux, step.screen));
    EXPECT_FALSE(tmux.Cursor().visible);
  }
  tmux.SendKeys("Space");
  ScreenRows banner = LaterPage(name, 4, 70);
  PutText(banner, 12, 31, ScreenTexts::Banner(name));
  EXPECT_TRUE(ShowsScreen(tmux, banner));
  tmux.SendKeys("Space");
  EXPECT_TRUE(EndsCleanly(tmux));
  EXPECT_TRUE(ShowsScreen(tmux, banner));
}

TEST_F(ViewerEndToEnd, EscapeAtAPageWaitClearsThePrintAreaAndEnds) {
  std::string path = tmux.InWorkDir("readme.txt");
  WriteFile(path, NumberedLines(30));
  FileState before = StateOf(path);
  tmux.Start(ExecParcourt("readme.txt"));

  EXPECT_TRUE(ShowsScreen(tmux, FirstPage("README.TXT")));
  EXPECT_FALSE(tmux.Cursor().visible) << "the cursor shows while the program runs";
  tmux.SendKeys("Escape");
  EXPECT_TRUE(EndsCleanly(tmux));
  EXPECT_TRUE(ShowsScreen(tmux, TitledScreen("README.TXT")));
  EXPECT_TRUE(ShowsCursor(tmux, (CursorState{0, 2, true})));
  EXPECT_EQ(StateOf(path), before);
}

// The command, Enter and Esc typed in one go at a shell: the Esc is queued
// before the program asks the terminal anything, and tmux's answer comes
// right behind it. The Esc still ends the run at page 1, and nothing of the
// answer is left for the shell. Three runs, each in a new pane.
TEST(ViewerEscTypedAhead, EscTypedWithTheCommandEndsTheRun) {
  // What is left in the terminal's input after the run, counted with line
  // editing off for a moment (with it on, a partial line counts as nothing).
  const std::string countLeft =
      "import array, fcntl, sys, termios\n"
      "saved = termios.tcgetattr(0)\n"
      "raw = termios.tcgetattr(0)\n"
      "raw[3] &= ~termios.ICANON\n"
      "termios.tcsetattr(0, termios.TCSANOW, raw)\n"
      "count = array.array('i', [0])\n"
      "fcntl.ioctl(0, termios.FIONREAD, count)\n"
      "termios.tcsetattr(0, termios.TCSANOW, saved)\n"
      "open(sys.argv[1], 'w').write(str(count[0]))\n";
  RunSideBySide(std::array{1, 2, 3}, [&](int run) {
    SCOPED_TRACE("run " + std::to_string(run));
    TmuxSession tmux;
    WriteFile(tmux.InWorkDir("exemple.txt"), NumberedLines(30));
    WriteFile(tmux.InWorkDir("count_left.py"), countLeft);
    // A shell reading one command line from the terminal, as typed.
    tmux.Start("read -r line && eval \"$line\"; status=$?; python3 count_left.py left; exit $status");
    tmux.Tmux({"send-keys", "-t", "e2e", ShellQuoted(PARCOURT_BINARY) + " exemple.txt", "Enter", "Escape"});
    EXPECT_TRUE(EndsCleanly(tmux));
    EXPECT_TRUE(ShowsScreen(tmux, TitledScreen("EXEMPLE.TXT")));
    bool counted = false;
    EXPECT_TRUE(TmuxSession::WaitFor([&] {
      counted = !ReadWholeFile(tmux.InWorkDir("left")).empty();
      return counted;
    }));
    EXPECT_EQ(ReadWholeFile(tmux.InWorkDir("left")), "0") << "bytes left for the shell";
  });
}

TEST_F(ViewerEndToEnd, NameInAMissingDirectoryShowsTheErrorScreen) {
  tmux.Start(ExecParcourt("absent/fichier.txt"));
  EXPECT_TRUE(ShowsScreen(tmux, ErrorScreenRows(BlankScreen())));
  EXPECT_FALSE(tmux.Cursor().visible);

  tmux.SendKeys("F5");  // any key, an extended one too
  EXPECT_TRUE(EndsCleanly(tmux));
  EXPECT_TRUE(ShowsScreen(tmux, ErrorScreenRows(BlankScreen())));
  EXPECT_TRUE(ShowsCursor(tmux, (CursorState{0, 14, true})));
  EXPECT_TRUE(std::filesystem::is_empty(tmux.WorkDir())) << "something was created";
}

TEST_F(ViewerEndToEnd, MissingFileIsCreatedEmptyAndStays) {
  tmux.Start(ExecParcourt("nouveau.txt"));
  ScreenRows empty = TitledScreen("NOUVEAU.TXT");
  EXPECT_TRUE(ShowsScreen(tmux, empty));
  EXPECT_FALSE(tmux.Cursor().visible) << "the cursor shows while the program runs";

  tmux.SendKeys("Space");
  ScreenRows banner = empty;
  PutText(banner, 5, 30, ScreenTexts::Banner("NOUVEAU.TXT"));
  EXPECT_TRUE(ShowsScreen(tmux, banner));
  EXPECT_FALSE(tmux.Cursor().visible);

  tmux.SendKeys("Space");
  EXPECT_TRUE(EndsCleanly(tmux));
  EXPECT_TRUE(ShowsCursor(tmux, (CursorState{0, 6, true})));
  FileState created = StateOf(tmux.InWorkDir("NOUVEAU.TXT"));
  EXPECT_TRUE(created.exists);
  EXPECT_EQ(created.size, 0);
}

// An accented name typed in a UTF-8 locale is shown as its letters, one
// cell each: the banner is centred on 7 letters, not on 9 bytes.
TEST_F(ViewerEndToEnd, AccentedNameIsShownAsItsLetters) {
  const std::string path = tmux.InWorkDir("\xC3\xA9t\xC3\xA9.txt");
  WriteFile(path, "x");
  const FileState before = StateOf(path);
  tmux.Start(ExecParcourt(ShellQuoted("\xC3\xA9t\xC3\xA9.txt")));
  ScreenRows page = TitledScreen("\xC3\xA9T\xC3\xA9.TXT");
  PutText(page, 3, 1, " x");
  EXPECT_TRUE(ShowsScreen(tmux, page));

  tmux.SendKeys("Space");
  ScreenRows banner = page;
  PutText(banner, 5, 32, ScreenTexts::Banner("\xC3\xA9T\xC3\xA9.TXT"));
  ASSERT_EQ(banner[4].find('<'), 35u) << "the banner's < in column 36";
  EXPECT_TRUE(ShowsScreen(tmux, banner));

  tmux.SendKeys("Space");
  EXPECT_TRUE(EndsCleanly(tmux));
  EXPECT_EQ(StateOf(path), before);
}

// The letter I is an ordinary key, not Page Up; then the keys run out at the
// end wait, which ends the program there.
TEST_F(ViewerEndToEnd, KeysFromARedirectedFileRunningOutEndTheProgram) {
  std::string path = tmux.InWorkDir("readme.txt");
  WriteFile(path, NumberedLines(30));
  WriteFile(tmux.InWorkDir("keys"), "I");
  FileState before = StateOf(path);
  tmux.Start(ExecParcourt("readme.txt < keys"));

  EXPECT_TRUE(EndsCleanly(tmux));
  EXPECT_TRUE(ShowsScreen(tmux, LaterPage("README.TXT", 2, 30)));
  EXPECT_TRUE(ShowsCursor(tmux, (CursorState{2, 11, true})));
  EXPECT_EQ(StateOf(path), before);
}

}  // namespace
