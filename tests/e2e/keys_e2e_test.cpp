// Keys typed into a real terminal reach the program as their key strings.

#include <gtest/gtest.h>

#include "tests/e2e/tmux_session.h"

namespace {

struct TypedKey {
  const char* name;
  const char* sendKeysName;  // one send-keys name, or literal text
  bool literal;
  const char* shown;  // the key string as the probe shows it
};

constexpr TypedKey kTypedKeys[] = {
    {"PageUp", "PPage", false, "KEY 0,73"}, {"F1", "F1", false, "KEY 0,59"},       {"CtrlC", "C-c", false, "KEY 3"},
    {"LetterEAcute", "é", true, "KEY 130"}, {"Escape", "Escape", false, "KEY 27"},
};

TEST(KeysEndToEnd, TmuxKeysArriveAsTheirKeyStrings) {
  TmuxSession tmux;
  tmux.Start("exec " + ShellQuoted(PROBES_DIR "/key_echo"));
  ScreenRows expected = BlankScreen();
  PutText(expected, 1, 1, "KEY ECHO");
  ASSERT_TRUE(ShowsScreen(tmux, expected));

  int row = 2;
  for (const TypedKey& key : kTypedKeys) {
    SCOPED_TRACE(key.name);
    // Each key waits for the one before it to show, so no two share a read.
    if (key.literal)
      tmux.SendLiteral(key.sendKeysName);
    else
      tmux.SendKeys(key.sendKeysName);
    PutText(expected, row++, 1, key.shown);
    ASSERT_TRUE(ShowsScreen(tmux, expected));
  }
  EXPECT_TRUE(EndsCleanly(tmux));
}

}  // namespace
