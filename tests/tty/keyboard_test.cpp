#include "console/run/keyboard.h"

#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <future>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "console/run/program_end.h"
#include "console/tty/file_input_wait.h"
#include "console/tty/key_input.h"
#include "console/tty/locale_character_set.h"
#include "console/tty/width_probe.h"
#include "tests/support/fresh_run.h"
#include "tests/support/io.h"
#include "tests/support/poll.h"
#include "tests/support/pty.h"
#include "tests/support/temporary.h"
#include "tests/support/terminal_model.h"
#include "tests/support/terminal_settings.h"

namespace {

using namespace std::chrono_literals;

constexpr std::string_view kEsc = "\x1b";
constexpr std::string_view kPageUp = "\x1b[5~";
constexpr std::string_view kF1 = "\x1bOP";
constexpr std::string_view kCtrlUp = "\x1b[1;5A";
constexpr std::string_view kEAcute = "\xc3\xa9";
constexpr std::string_view kAltEsc = "\x1b\x1b";
// ESC O with no final byte after it: Alt+Shift+O.
constexpr std::string_view kAltShiftO = "\x1bO";
// A CSI sequence cut short before its final byte.
constexpr std::string_view kCutCsi = "\x1b[1;";
// The introducers and ends of control sequences and strings.
const std::string kCsi = "\x1b[";
const std::string kOsc = "\x1b]";
const std::string kDcs = "\x1bP";
const std::string kSt = "\x1b\\";
const std::string kBel = "\x07";

std::string Extended(int scanCode) { return std::string{'\0', static_cast<char>(scanCode)}; }

// A temporary file holding bytes, opened for reading.
int FileWith(std::string_view bytes) {
  std::string path = TemporaryFolder() + "/parcourt-keys-XXXXXX";
  int fd = mkstemp(path.data());
  EXPECT_GE(fd, 0);
  unlink(path.c_str());
  WriteAll(fd, bytes);
  lseek(fd, 0, SEEK_SET);
  return fd;
}

// Each test on a fresh run, whose key source it installs.
class RedirectedKeys : public ::testing::Test {
 protected:
  FreshRun run_;
};

TEST_F(RedirectedKeys, EveryByteValueComesUnchangedInOrderThenTheInputEndsTheProgram) {
  std::string all;
  for (int value = 0; value < 256; ++value) all.push_back(static_cast<char>(value));
  int fd = FileWith(all);
  InstallKeySource(fd);
  for (int value = 0; value < 256; ++value) {
    SCOPED_TRACE(value);
    EXPECT_EQ(ReadKey(), std::string(1, static_cast<char>(value)));
  }
  EXPECT_THROW(ReadKey(), ProgramEnded);
  close(fd);
}

TEST_F(RedirectedKeys, SequencesAreNotDecoded) {
  int fd = FileWith(kPageUp);
  InstallKeySource(fd);
  for (char byte : kPageUp) EXPECT_EQ(ReadKey(), std::string(1, byte));
  close(fd);
}

TEST_F(RedirectedKeys, NullDeviceEndsTheProgramAtTheFirstKey) {
  int fd = open("/dev/null", O_RDONLY);
  InstallKeySource(fd);
  EXPECT_THROW(ReadKey(), ProgramEnded);
  close(fd);
}

TEST_F(RedirectedKeys, ClosedInputEndsTheProgram) {
  int fd = open("/dev/null", O_RDONLY);
  close(fd);
  InstallKeySource(fd);
  EXPECT_THROW(ReadKey(), ProgramEnded);
}

// A descriptor closed at start-up stays "no input" when a later open takes
// its number: the keys must not come from that file.
TEST_F(RedirectedKeys, ClosedInputStaysClosedWhenTheNumberIsReused) {
  int fd = open("/dev/null", O_RDONLY);
  close(fd);
  InstallKeySource(fd);
  int reused = FileWith("abc");
  ASSERT_EQ(reused, fd);
  EXPECT_THROW(ReadKey(), ProgramEnded);
  close(reused);
}

TEST_F(RedirectedKeys, FailingReadEndsTheProgram) {
  int fd = open("/", O_RDONLY | O_DIRECTORY);  // read(2) fails with EISDIR
  InstallKeySource(fd);
  EXPECT_THROW(ReadKey(), ProgramEnded);
  close(fd);
}

TEST_F(RedirectedKeys, PipeGivesItsBytesThenItsEndEndsTheProgram) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  WriteAll(fds[1], "x\r");
  close(fds[1]);
  InstallKeySource(fds[0]);
  EXPECT_EQ(ReadKey(), "x");
  EXPECT_EQ(ReadKey(), "\r");
  EXPECT_THROW(ReadKey(), ProgramEnded);
  close(fds[0]);
}

// A read of the shown file that waits holds one byte of a key file at most:
// the rest stays unread in the file until the key waits that use it.
TEST_F(RedirectedKeys, ReadThatWaitsTakesOneByteOfAKeyFileAndLeavesTheRest) {
  int keys = FileWith("abc");
  InstallKeySource(keys);
  int file[2];
  ASSERT_EQ(pipe(file), 0);
  auto waited = std::async(std::launch::async, [&] { return AwaitFileInput(file[0]); });
  const bool tookOne = PollUntil([&] { return lseek(keys, 0, SEEK_CUR) >= 1; }, std::chrono::seconds(5));
  WriteAll(file[1], "z");
  EXPECT_TRUE(tookOne);
  EXPECT_EQ(waited.get().End, FileInputWait::Readable);
  EXPECT_EQ(lseek(keys, 0, SEEK_CUR), 1) << "more than one key byte taken";
  EXPECT_EQ(ReadKey(), "a");
  EXPECT_EQ(ReadKey(), "b");
  EXPECT_EQ(ReadKey(), "c");
  for (int fd : {keys, file[0], file[1]}) close(fd);
}

// The end of the keys met while a read of the shown file waits ends the
// program as the next key read would, however the keys end; a key queued
// before the end is still the next key.
TEST_F(RedirectedKeys, TheKeysEndWhileAReadWaitsEndsTheProgram) {
  struct Case {
    const char* name;
    std::function<int()> keys;                // the key descriptor to install
    std::function<void()> meanwhile = [] {};  // once the wait has begun
  };
  int endingPipe[2] = {-1, -1};
  const Case cases[] = {
      {"the null device", [] { return open("/dev/null", O_RDONLY | O_CLOEXEC); }},
      {"a pipe that has ended",
       [] {
         int ends[2];
         if (pipe(ends) != 0) return -1;
         close(ends[1]);
         return ends[0];
       }},
      {"a pipe that ends while the read waits", [&] { return pipe(endingPipe) == 0 ? endingPipe[0] : -1; },
       [&] { close(endingPipe[1]); }},
      {"a failing read", [] { return open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC); }},
      {"closed at start-up",
       [] {
         const int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
         close(fd);
         return fd;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int keys = c.keys();
    InstallKeySource(keys);
    int file[2];
    ASSERT_EQ(pipe(file), 0);
    auto waited = std::async(std::launch::async, [&] { return AwaitFileInput(file[0]); });
    c.meanwhile();
    // A wait that misses the end gets the file's byte after a generous time
    // instead of hanging.
    if (waited.wait_for(std::chrono::seconds(5)) != std::future_status::ready) WriteAll(file[1], "z");
    EXPECT_EQ(waited.get().End, FileInputWait::KeysEnded);
    for (int fd : {keys, file[0], file[1]}) close(fd);
  }
}

TEST_F(RedirectedKeys, AKeyTakenInBeforeTheEndIsStillTheNextKey) {
  int keys[2];
  ASSERT_EQ(pipe(keys), 0);
  WriteAll(keys[1], "x");
  close(keys[1]);
  InstallKeySource(keys[0]);
  int file[2];
  ASSERT_EQ(pipe(file), 0);
  auto waited = std::async(std::launch::async, [&] { return AwaitFileInput(file[0]); });
  const bool tookIt = PollUntil(
      [&] {
        int queued = -1;
        return ioctl(keys[0], FIONREAD, &queued) == 0 && queued == 0;
      },
      std::chrono::seconds(5));
  WriteAll(file[1], "z");
  EXPECT_TRUE(tookIt);
  EXPECT_EQ(waited.get().End, FileInputWait::Readable);
  EXPECT_EQ(ReadKey(), "x");
  char byte = 0;
  ASSERT_EQ(read(file[0], &byte, 1), 1);
  // The next read that waits meets the end.
  auto next = std::async(std::launch::async, [&] { return AwaitFileInput(file[0]); });
  if (next.wait_for(std::chrono::seconds(5)) != std::future_status::ready) WriteAll(file[1], "z");
  EXPECT_EQ(next.get().End, FileInputWait::KeysEnded);
  for (int fd : {keys[0], file[0], file[1]}) close(fd);
}

// The real start-up path: standard input itself redirected, in a child.
TEST(RedirectedStandardInput, StandardInputFromAPipeIsRedirectedInput) {
  EXPECT_EXIT(
      {
        int fds[2];
        if (pipe(fds) != 0) _exit(2);
        if (write(fds[1],
                  "\x1b"
                  "A",
                  2) != 2)
          _exit(2);
        close(fds[1]);
        dup2(fds[0], STDIN_FILENO);
        const FreshRun run;
        InstallKeySource(STDIN_FILENO);
        bool ok = ReadKey() == kEsc && ReadKey() == "A";
        try {
          ReadKey();
        } catch (const ProgramEnded&) {
          _exit(ok ? 0 : 1);
        }
        _exit(3);
      },
      ::testing::ExitedWithCode(0), "");
}

// Keys from a pipe while the grid is drawn on the terminal: a key wait
// draws the grid as it stands before it sleeps. The key comes only once the
// terminal shows the grid.
TEST(RedirectedKeysOnATerminal, AKeyWaitDrawsTheGridBeforeItSleeps) {
  Pty pty = OpenPty();
  ASSERT_FALSE(pty.SlaveName.empty());
  int keys[2];
  ASSERT_EQ(pipe(keys), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    BecomeSessionOnPty(pty, false, SizeOf(25, 80));
    close(keys[1]);
    FreshRun fresh(Utf8CharacterSet());
    OpenConsole();
    InstallKeySource(keys[0]);
    ClearScreen();
    PrintText("Bonjour", false);
    _exit(ReadKey() == "q" ? 0 : 1);
  }
  close(keys[0]);
  std::string shown;
  EXPECT_TRUE(ReadUntil(
      pty.Master, shown, [&] { return terminal_model::RowText(terminal_model::ReadScreen(shown), 1) == "Bonjour"; },
      5s))
      << ::testing::PrintToString(shown);
  WriteAll(keys[1], "q");
  int status = 0;
  ReadUntilChildEnds(pty.Master, child, status);
  close(keys[1]);
  close(pty.Master);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Console input through a pseudo-terminal: the test writes to the master
// side what a terminal would send.
class ConsoleKeys : public ::testing::Test {
 protected:
  void SetUp() override {
    const Pty pty = OpenPty();
    master_ = pty.Master;
    slave_ = OpenSlave(pty);
    ASSERT_GE(slave_, 0);
    termios settings{};
    ASSERT_EQ(tcgetattr(slave_, &settings), 0);
    cfmakeraw(&settings);
    ASSERT_EQ(tcsetattr(slave_, TCSANOW, &settings), 0);
    // Typed characters in UTF-8; the erase character is 127, as no terminal
    // is open.
    run_.emplace(Utf8CharacterSet());
    InstallKeySource(slave_);
  }
  void TearDown() override {
    run_.reset();
    if (master_ >= 0) close(master_);
    close(slave_);
  }
  void Send(std::string_view bytes) { WriteAll(master_, bytes); }

  int master_ = -1;
  int slave_ = -1;
  std::optional<FreshRun> run_;
};

TEST_F(ConsoleKeys, KeysArriveAsTheirKeyStrings) {
  struct Case {
    const char* name;
    std::string_view bytes;
    std::string key;
  };
  const Case cases[] = {
      {"Page Up", kPageUp, Extended(73)},         {"F1", kF1, Extended(59)},    {"Ctrl+C", "\x03", "\x03"},
      {"I typed as a letter", "I", "I"},          {"e acute", kEAcute, "\x82"}, {"Backspace", "\x7f", "\b"},
      {"Ctrl+Up has no key string", kCtrlUp, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Send(c.bytes);
    EXPECT_EQ(ReadKey(), c.key);
  }
}

TEST_F(ConsoleKeys, KeysTypedAheadComeOnePerCallInOrder) {
  Send(std::string(kPageUp) + " " + std::string(kF1) + std::string(kCtrlUp) + "q");
  EXPECT_EQ(ReadKey(), Extended(73));
  EXPECT_EQ(ReadKey(), " ");
  EXPECT_EQ(ReadKey(), Extended(59));
  EXPECT_EQ(ReadKey(), "");
  EXPECT_EQ(ReadKey(), "q");
}

// Only the bytes of the key returned are taken: the rest stay queued in
// the terminal.
TEST_F(ConsoleKeys, KeysTypedAheadStayInTheTerminalQueue) {
  Send(std::string(kPageUp) + "q");
  EXPECT_EQ(ReadKey(), Extended(73));
  int queued = -1;
  ASSERT_EQ(ioctl(slave_, FIONREAD, &queued), 0);
  EXPECT_EQ(queued, 1);
  EXPECT_EQ(ReadKey(), "q");
}

// Esc pressed twice by hand: the first ESC's wait runs out before the
// second is sent, so each is the Esc key.
TEST_F(ConsoleKeys, EscTypedTwiceWithTheWaitRunOutBetweenGivesTwoEscKeys) {
  Send(kEsc);
  EXPECT_EQ(ReadKey(), kEsc);  // returns only once the wait has run out
  Send(kEsc);
  EXPECT_EQ(ReadKey(), kEsc);
}

// The two ESCs of Alt+Esc arrive together: one keystroke without key
// string, taken whole, so no Esc key comes of it.
TEST_F(ConsoleKeys, AltEscIsOneKeystrokeWithoutKeyString) {
  Send(kAltEsc);
  EXPECT_EQ(ReadKey(), "");
  int queued = -1;
  ASSERT_EQ(ioctl(slave_, FIONREAD, &queued), 0);
  EXPECT_EQ(queued, 0);
  Send("q");
  EXPECT_EQ(ReadKey(), "q");
}

// A caller busy for longer than the lone-Esc wait (it printed a page) with
// a partial sequence held from its last call: the rest of the sequence,
// queued in the terminal meanwhile, is taken in before the wait counts as
// run out, so the whole key comes, not Esc and then letters.
TEST_F(ConsoleKeys, RestOfAHeldSequenceQueuedWhileTheCallerWasBusyIsTakenIn) {
  struct Case {
    const char* name;
    std::string bytes;  // written at once
    std::string first;  // leaves the start of the next key held
    std::string second;
  };
  const Case cases[] = {
      {"Alt+Shift+O, then Page Up", std::string(kAltShiftO) + std::string(kPageUp), Extended(24), Extended(73)},
      {"cut CSI, then Page Up", std::string(kCutCsi) + std::string(kPageUp), "", Extended(73)},
      {"cut CSI, then F1", std::string(kCutCsi) + std::string(kF1), "", Extended(59)},
  };
  // The busy caller: the delay itself is the condition under test.
  constexpr auto kBusy = std::chrono::milliseconds(2 * kLoneEscWaitMilliseconds);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Nothing left from the case before.
    ASSERT_EQ(tcflush(slave_, TCIFLUSH), 0);
    InstallKeySource(slave_);
    Send(c.bytes);
    EXPECT_EQ(ReadKey(), c.first);
    std::this_thread::sleep_for(kBusy);
    EXPECT_EQ(ReadKey(), c.second);
    Send("q");
    EXPECT_EQ(ReadKey(), "q") << "bytes of the sequence were left over";
  }
}

// A sequence longer than any the decoder holds: past the bound its rest is
// still discarded up to its end, so none of its bytes becomes a key, and
// the key typed behind it comes.
TEST_F(ConsoleKeys, SequenceLongerThanTheBoundIsDiscardedUpToItsEnd) {
  const std::string endless(3 * kMaxSequenceLength, '1');
  struct Case {
    const char* name;
    std::string bytes;
  };
  const Case cases[] = {
      {"parameter bytes, then the final byte", kCsi + endless + "A"},
      {"parameters and intermediates, then the final byte", kCsi + "?" + endless + "  $y"},
      {"behind an Alt prefix", std::string(kEsc) + kCsi + endless + "~"},
      {"OSC up to BEL", kOsc + endless + kBel},
      {"DCS up to ST", kDcs + endless + kSt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Send(c.bytes + "q");
    std::string key;
    int calls = 0;
    do {
      key = ReadKey();
      ++calls;
    } while (key.empty() && calls < 10);
    EXPECT_EQ(key, "q");
    EXPECT_LE(calls, 3);
    int queued = -1;
    ASSERT_EQ(ioctl(slave_, FIONREAD, &queued), 0);
    EXPECT_EQ(queued, 0);
  }
}

// The rest stops coming before its end: once the lone-Esc wait has run
// out, the next key is a key again.
TEST_F(ConsoleKeys, CutSequenceWhoseRestStopsComingEndsAfterTheWait) {
  Send(kCsi + std::string(kMaxSequenceLength + 10, '1'));
  EXPECT_EQ(ReadKey(), "");
  Send("q");
  EXPECT_EQ(ReadKey(), "q");
}

// ESC [ 1 ; 5 R is Ctrl+F3 and also a cursor report of row 1: while the
// width probe's report is due it is taken as the report and turns no page.
TEST_F(ConsoleKeys, RowOneCursorReportIsNoKeyWhileTheWidthReportIsDue) {
  const std::string kRowOneReport = kCsi + "1;5R";
  struct Case {
    const char* name;
    bool probeSent;
    std::string key;
  };
  const Case cases[] = {
      {"report due: no key string", true, ""},
      {"nothing asked: Ctrl+F3", false, Extended(96)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TheConsole().Probe = WidthProbe{"-"};
    std::string codes;
    if (c.probeSent) AppendWidthProbe(TheConsole().Probe, codes);
    Send(kRowOneReport + "q");
    EXPECT_EQ(ReadKey(), c.key);
    EXPECT_EQ(ReadKey(), "q");
  }
}

// Keys typed while a read of the shown file waits are taken in and kept, in
// order, for the key waits after it; an Esc among them ends the wait.
TEST_F(ConsoleKeys, KeysTypedWhileAReadWaitsStayQueuedInOrder) {
  struct Case {
    const char* name;
    std::string typed;
    FileInputWait end;  // Readable: the file's byte came after the keys
    std::vector<std::string> keys;
  };
  const Case cases[] = {
      {"keys, then the file's byte",
       "x" + std::string(kPageUp) + std::string(kF1) + "y",
       FileInputWait::Readable,
       {"x", Extended(73), Extended(59), "y"}},
      {"an Esc after a key", "x" + std::string(kEsc), FileInputWait::EscTyped, {"x", std::string(kEsc)}},
      {"Alt+Esc is no Esc", std::string(kAltEsc), FileInputWait::Readable, {""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InstallKeySource(slave_);
    int file[2];
    ASSERT_EQ(pipe(file), 0);
    auto waited = std::async(std::launch::async, [&] { return AwaitFileInput(file[0]); });
    Send(c.typed);
    // Every byte typed is taken in before the file's byte comes.
    EXPECT_TRUE(PollUntil(
        [&] {
          int queued = -1;
          return ioctl(slave_, FIONREAD, &queued) == 0 && queued == 0;
        },
        std::chrono::seconds(5)));
    // The file's byte: at once, or after a generous time for an Esc, so that
    // a wait that missed it fails instead of hanging.
    if (c.end == FileInputWait::Readable || waited.wait_for(std::chrono::seconds(5)) != std::future_status::ready)
      WriteAll(file[1], "z");
    EXPECT_EQ(waited.get().End, c.end);
    for (const std::string& key : c.keys) EXPECT_EQ(ReadKey(), key);
    int queued = -1;
    ASSERT_EQ(ioctl(slave_, FIONREAD, &queued), 0);
    EXPECT_EQ(queued, 0);
    close(file[0]);
    close(file[1]);
  }
}

// The terminal keys come from hangs up while a read of the shown file
// waits: the program ends, unless a key typed before is queued, which the
// next key wait still takes first.
TEST_F(ConsoleKeys, HangUpWhileAReadWaitsEndsTheProgramAfterTheKeysQueued) {
  struct Case {
    const char* name;
    std::string typed;  // before the hang-up
  };
  const Case cases[] = {{"nothing typed", ""}, {"a key typed first", "x"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    const auto queuedIs = [&](std::size_t count) {
      return PollUntil(
          [&] {
            int queued = -1;
            return ioctl(slave_, FIONREAD, &queued) == 0 && queued == static_cast<int>(count);
          },
          std::chrono::seconds(5));
    };
    // In the terminal's queue before the wait, taken in by it.
    Send(c.typed);
    ASSERT_TRUE(queuedIs(c.typed.size()));
    int file[2];
    ASSERT_EQ(pipe(file), 0);
    auto waited = std::async(std::launch::async, [&] { return AwaitFileInput(file[0]); });
    ASSERT_TRUE(queuedIs(0));
    close(master_);
    master_ = -1;
    if (c.typed.empty()) {
      if (waited.wait_for(std::chrono::seconds(5)) != std::future_status::ready) WriteAll(file[1], "z");
      EXPECT_EQ(waited.get().End, FileInputWait::KeysEnded);
    } else {
      // Still waiting for the file, the key kept for the page wait.
      EXPECT_EQ(waited.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
      WriteAll(file[1], "z");
      EXPECT_EQ(waited.get().End, FileInputWait::Readable);
      EXPECT_EQ(ReadKey(), c.typed);
      EXPECT_THROW(ReadKey(), ProgramEnded);
    }
    close(file[0]);
    close(file[1]);
    TearDown();
  }
}

TEST_F(ConsoleKeys, LoneEscIsTheEscKeyOnceItsWaitRunsOut) {
  Send(kEsc);
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(ReadKey(), kEsc);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(kLoneEscWaitMilliseconds));
}

TEST_F(ConsoleKeys, HangUpEndsTheProgram) {
  close(master_);
  master_ = -1;
  EXPECT_THROW(ReadKey(), ProgramEnded);
}

// Backspace is the byte the terminal drawn on erases with, as its settings
// say at start-up (DEL when it has no erase character); the other one of 8
// and 127 is Ctrl+Backspace. The child shows the key string's byte as its
// exit status.
TEST(TerminalEraseCharacter, BackspaceIsTheByteTheTerminalErasesWith) {
  struct Case {
    const char* name;
    cc_t erase;
    char typed;
    int key;
  };
  const Case cases[] = {
      {"erase 8: 8 is Backspace", 8, '\x08', 8},
      {"erase 8: 127 is Ctrl+Backspace", 8, '\x7f', 127},
      {"erase 127: 127 is Backspace", 127, '\x7f', 8},
      {"no erase character: 127 is Backspace", _POSIX_VDISABLE, '\x7f', 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pty pty = OpenPty();
    ASSERT_FALSE(pty.SlaveName.empty());
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const int slave = BecomeSessionOnPty(pty, true, SizeOf(25, 80));
      termios settings{};
      if (tcgetattr(slave, &settings) != 0) _exit(100);
      settings.c_cc[VERASE] = c.erase;
      if (tcsetattr(slave, TCSANOW, &settings) != 0) _exit(100);
      FreshRun run(Utf8CharacterSet());
      OpenConsole();
      InstallKeySource(STDIN_FILENO);
      ClearScreen();
      PresentScreen();
      const std::string key = ReadKey();
      _exit(key.size() == 1 ? static_cast<unsigned char>(key[0]) : 200);
    }
    // Typed once the keys are read raw: before that the line discipline
    // would take the erase character itself.
    const int slave = OpenSlave(pty);
    EXPECT_TRUE(PollUntil([&] { return IsRaw(SettingsOf(slave)); }, std::chrono::seconds(10)));
    WriteAll(pty.Master, std::string_view(&c.typed, 1));
    int status = 0;
    ReadUntilChildEnds(pty.Master, child, status);
    close(slave);
    close(pty.Master);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), c.key);
  }
}

long VoluntarySwitchesOf(pid_t thread) {
  std::ifstream status("/proc/self/task/" + std::to_string(thread) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("voluntary_ctxt_switches:", 0) == 0) return std::stol(line.substr(24));
  }
  return -1;
}

char StateOf(pid_t thread) {
  std::ifstream stat("/proc/self/task/" + std::to_string(thread) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  std::size_t close = text.rfind(')');
  return close == std::string::npos || close + 2 >= text.size() ? '?' : text[close + 2];
}

// A wait for a key sleeps in the kernel: no wake-ups while nothing comes.
TEST_F(ConsoleKeys, WaitingForAKeyBlocksWithoutWakingUp) {
  std::promise<pid_t> started;
  std::future<pid_t> thread = started.get_future();
  auto key = std::async(std::launch::async, [&] {
    started.set_value(static_cast<pid_t>(syscall(SYS_gettid)));
    return ReadKey();
  });
  pid_t reader = thread.get();
  ASSERT_TRUE(PollUntil([&] { return StateOf(reader) == 'S'; }, std::chrono::seconds(10))) << "never went to sleep";
  const long before = VoluntarySwitchesOf(reader);
  ASSERT_GE(before, 0) << "the thread's switches cannot be read";
  std::this_thread::sleep_for(300ms);  // the window in which it must stay asleep
  EXPECT_EQ(StateOf(reader), 'S');
  const long after = VoluntarySwitchesOf(reader);
  ASSERT_GE(after, 0) << "the thread's switches cannot be read";
  EXPECT_LE(after - before, 1);
  Send(kPageUp);
  EXPECT_EQ(key.get(), Extended(73));
}

}  // namespace
