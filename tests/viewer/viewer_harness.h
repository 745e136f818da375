#pragma once
// Runs the viewer in-process against the screen model, a scripted key source
// and real files in a scratch directory, and renders screens as text.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/screen/text_screen.h"
#include "console/tty/console.h"
#include "console/tty/key_input.h"
#include "tests/support/fresh_run.h"
#include "viewer/viewer.h"

namespace viewer_test {

inline constexpr std::string_view kEsc = "\x1b";
inline const std::string kPageUp("\0I", 2);
inline const std::string kPageDown("\0Q", 2);
inline constexpr std::string_view kNoKey = "";

// A screen as 25 lines joined by '\n', trailing blanks trimmed, the rule
// bytes 196 and 205 shown as '-' and '='.
std::string ScreenText(const TextScreen& screen);
// The same layout from the rows given (row 1 first); missing rows are blank.
std::string Rows(const std::vector<std::string>& rows);

struct Shot {
  std::string Text;
  int Row;
  int Column;
};
Shot ShotOf(const TextScreen& screen);

// Rows 1 and 2 of the pager for a name short enough to fit row 1.
std::vector<std::string> TitleRows(std::string_view name);
std::string Rule();

// A name of exactly `length` bytes (at least 6) for A.TXT or AB.TXT in the
// current directory, padded in front with "./".
std::string PaddedName(std::size_t length);

// The scratch directory is the current directory during each test.
class ViewerRun : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  void WriteFile(const std::string& name, std::string_view bytes);
  // A fresh run in that character set instead of ASCII, before the run.
  void UseCharacterSet(const CharacterSet& set);
  // A fresh run in which a device keeps only its latest `bytes` bytes, before
  // the run.
  void KeepOfADevice(std::size_t bytes);
  // The entry with FileName = name instead of the command tail, under the
  // program's trap (a failure runs the error screen) until the program ends.
  // Keys come from the script; the screen is kept at every key read.
  void Show(const std::string& name, std::vector<std::string> keys);
  // The same with keys from `reader` (which must end the run itself).
  void ShowWith(const std::string& name, KeyReader reader);
  // Show on a FIFO made as name that holds bytes (no more than a FIFO
  // holds) until the pager opens it; its writer leaves at the first key, so
  // that the FIFO ends after them.
  void ShowFifo(const std::string& name, std::string_view bytes, std::vector<std::string> keys);
  // Runs `body` in place of the entry, with keys from the script.
  void RunTrapped(const std::function<void()>& body, std::vector<std::string> keys);
  void RunTrapped(const std::function<void()>& body, KeyReader reader);

  std::vector<Shot> Waits;    // the screen at each key read, in order
  Shot Final{};               // the screen once the program has ended
  bool RanOutOfKeys = false;  // ended because the script had no key left

 private:
  std::optional<FreshRun> run_;
  std::optional<Viewer> viewer_;
  std::filesystem::path previous_;
  std::filesystem::path scratch_;
};

}  // namespace viewer_test
