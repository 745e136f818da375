/*
 * Gives each test a fresh run, a fresh viewer and a scratch directory, and takes them down
 * afterwards. Show, ShowWith and ShowFifo wrap ViewFile in a closure and pass it with a key source
 * to RunTrapped, which installs the keys, runs the closure under the trap and then copies the last
 * screen into Final. With scripted keys, a callback at each key read copies the screen into Waits,
 * so a test can compare every stop. A different character set or device limit replaces the run, so
 * it must be chosen before the viewer is shown.
 */
#include "viewer_harness.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "console/files/binary_file.h"
#include "console/run/error_trap.h"
#include "console/run/program_end.h"
#include "console/tty/console.h"
#include "console/tty/key_input.h"
#include "tests/support/screen_texts.h"
#include "tests/support/scripted_keys.h"
#include "tests/support/temporary.h"
#include "viewer/viewer.h"

namespace viewer_test {

namespace {

char Readable(std::uint8_t byte) {
  if (byte == 196) return '-';
  if (byte == 205) return '=';
  return static_cast<char>(byte);
}

std::string Trimmed(std::string row) {
  const auto last = row.find_last_not_of(' ');
  // A row of blanks gives npos and is erased from 0, leaving it empty; for "AB  " the last index
  // is 1 and the erasing starts at 2.
  row.erase(last == std::string::npos ? 0 : last + 1);
  return row;
}

}  // namespace

std::string ScreenText(const TextScreen& screen) {
  std::string text;
  for (int row = 1; row <= TextScreen::Height; ++row) {
    std::string line;
    for (int column = 1; column <= TextScreen::Width; ++column) line += Readable(screen.At(row, column).Char);
    text += Trimmed(line);
    if (row < TextScreen::Height) text += '\n';
  }
  return text;
}

std::string Rows(const std::vector<std::string>& rows) {
  std::string text;
  for (std::size_t row = 1; row <= TextScreen::Height; ++row) {
    // Rows past the screen's height are dropped without a word, so a test that passes too many is
    // not told.
    if (row <= rows.size()) text += Trimmed(rows[row - 1]);
    if (row < TextScreen::Height) text += '\n';
  }
  return text;
}

Shot ShotOf(const TextScreen& screen) { return {ScreenText(screen), screen.Row, screen.Column}; }

std::string Rule() { return std::string(80, '-'); }

std::vector<std::string> TitleRows(std::string_view name) { return {ScreenTexts::Title(name, "="), Rule()}; }

// Each "./" adds two bytes, so the base name must have the parity of the length. For 71 the base
// is A.TXT with 5 bytes, and 33 prefixes add the other 66.
std::string PaddedName(std::size_t length) {
  const std::string base = length % 2 == 0 ? "AB.TXT" : "A.TXT";
  std::string name;
  while (name.size() + base.size() < length) name += "./";
  return name + base;
}

void ViewerRun::SetUp() {
  // The viewer is made after the run and destroyed before it; every place that replaces them keeps
  // this order.
  run_.emplace();
  viewer_.emplace();
  previous_ = std::filesystem::current_path();
  // Short upper-case directory names suit every rule of file names.
  for (int attempt = 0;; ++attempt) {
    char name[16];
    // The remainder keeps the number within six digits. A process id of 40000 gives 1240000 and so
    // /PV240000 at first, then /PV240001 if that name is taken.
    std::snprintf(name, sizeof name, "/PV%06d", (getpid() * 31 + attempt) % 1000000);
    // The result is false when the directory already exists, so the loop moves on and the test
    // never shares, or later deletes, a directory that it did not make.
    if (std::filesystem::create_directory(TemporaryFolder() + name)) {
      scratch_ = TemporaryFolder() + name;
      break;
    }
  }
  std::filesystem::current_path(scratch_);
}

void ViewerRun::TearDown() {
  viewer_.reset();
  run_.reset();
  // Leave the scratch directory before removing it, so that the process is not left in a directory
  // that no longer exists.
  std::filesystem::current_path(previous_);
  std::filesystem::remove_all(scratch_);
}

void ViewerRun::UseCharacterSet(const CharacterSet& set) {
  // Both are reset first because emplace on run_ alone would destroy the old run while its viewer
  // was still alive. Whatever the old viewer held is lost.
  viewer_.reset();
  run_.reset();
  run_.emplace(set);
  viewer_.emplace();
}

void ViewerRun::KeepOfADevice(std::size_t bytes) {
  viewer_.reset();
  run_.reset();
  // The run is back to ASCII here, so this undoes an earlier UseCharacterSet.
  run_.emplace(AsciiCharacterSet(), bytes);
  viewer_.emplace();
}

void ViewerRun::WriteFile(const std::string& name, std::string_view bytes) {
  std::ofstream out(name, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(out.good()) << name;
}

void ViewerRun::RunTrapped(const std::function<void()>& body, std::vector<std::string> keys) {
  // Cleared at the start, so that one test can show several files and see only the latest run's
  // screens.
  Waits.clear();
  RanOutOfKeys = false;
  RunTrapped(body,
             ScriptedKeys(
                 std::move(keys), [this] { Waits.push_back(ShotOf(Screen())); }, [this] { RanOutOfKeys = true; }));
}

void ViewerRun::RunTrapped(const std::function<void()>& body, KeyReader reader) {
  // The key source has to be in place before the body runs, since the body's first wait already
  // reads from it.
  InstallKeySource(std::move(reader));
  RunUnderTrap(body);
  Final = ShotOf(Screen());
}

namespace {

// The program's own entry, with the name given instead of the command tail.
std::function<void()> EntryFor(const std::string& name) {
  return [name] { ViewFile(name); };
}

}  // namespace

void ViewerRun::Show(const std::string& name, std::vector<std::string> keys) {
  RunTrapped(EntryFor(name), std::move(keys));
}

void ViewerRun::ShowWith(const std::string& name, KeyReader reader) {
  // Nothing records screens for a caller's own reader: Waits stays empty unless that reader fills
  // it.
  Waits.clear();
  RanOutOfKeys = false;
  RunTrapped(EntryFor(name), std::move(reader));
}

void ViewerRun::ShowFifo(const std::string& name, std::string_view bytes, std::vector<std::string> keys) {
  ASSERT_EQ(mkfifo(name.c_str(), 0644), 0) << name;
  // A reader of our own lets the writer open, and keeps the bytes in the
  // FIFO until the pager opens it.
  const int holdingReader = open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(holdingReader, 0) << name;
  // Opening a FIFO for writing blocks until it has a reader, which is why holdingReader is opened
  // first, without blocking.
  int writer = open(name.c_str(), O_WRONLY | O_CLOEXEC);
  // Nobody reads yet, so more bytes than the FIFO holds would block this write for good.
  const bool written = writer >= 0 && write(writer, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  EXPECT_TRUE(written) << name;
  if (written) {
    Waits.clear();
    RanOutOfKeys = false;
    RunTrapped(EntryFor(name), ScriptedKeys(
                                   std::move(keys),
                                   [&] {
                                     Waits.push_back(ShotOf(Screen()));
                                     // While a writer is open, a reader that empties the FIFO
                                     // waits instead of seeing its end. Setting writer to -1 keeps
                                     // later key reads and the close below from closing it again.
                                     if (writer >= 0) close(writer);
                                     writer = -1;
                                   },
                                   [this] { RanOutOfKeys = true; }));
  }
  // Still open here if the write failed or the run ended without reading a key.
  if (writer >= 0) close(writer);
  close(holdingReader);
}

}  // namespace viewer_test
