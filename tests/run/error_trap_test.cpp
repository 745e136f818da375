#include "console/run/error_trap.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "console/base/service_error.h"
#include "console/files/binary_file.h"
#include "console/run/fatal_report.h"
#include "console/run/program_end.h"
#include "console/tty/console.h"
#include "console/tty/key_input.h"
#include "tests/support/files.h"
#include "tests/support/fresh_run.h"
#include "tests/support/io.h"
#include "tests/support/pty.h"
#include "tests/support/scripted_keys.h"
#include "tests/support/temporary.h"

namespace {

// What the trap's target found when it started.
struct TargetVisit {
  int Count = 0;
  TextScreen Screen;
};
TargetVisit g_visit;

// Redirects fd 1 to a file while alive; Output() reads what was written.
class CapturedStandardOutput {
 public:
  CapturedStandardOutput() {
    std::fflush(stdout);
    std::string path = TemporaryFolder() + "/program_test_XXXXXX";
    file_ = mkstemp(path.data());
    unlink(path.c_str());
    saved_ = dup(1);
    dup2(file_, 1);
  }
  ~CapturedStandardOutput() { Release(); }
  std::string Output() {
    Release();
    lseek(file_, 0, SEEK_SET);
    return ReadAllFrom(file_);
  }

 private:
  void Release() {
    if (saved_ < 0) return;
    dup2(saved_, 1);
    close(saved_);
    saved_ = -1;
  }
  int file_ = -1;
  int saved_ = -1;
};

class ErrorTrapTest : public ::testing::Test {
 protected:
  void SetUp() override { Fresh(); }
  // A fresh run with no terminal, nothing visited, the trap unarmed.
  void Fresh() {
    run_.reset();
    run_.emplace();
    g_visit = TargetVisit{};
    InstallKeySource(ScriptedKeys({}));
  }
  void TearDown() override { run_.reset(); }
  std::optional<FreshRun> run_;
};

void RecordingTarget() {
  ++g_visit.Count;
  g_visit.Screen = Screen();
  EndProgram();
}

void FailingTarget() {
  ++g_visit.Count;
  throw ServiceError(5);
}

// The screen as a failure in the middle of a page leaves it.
void DrawHalfAPage(TextScreen& screen) {
  screen.At(1, 1).Char = 'T';
  screen.At(2, 80).Char = 205;
  screen.At(7, 33).Char = 'x';
  screen.At(7, 33).Colour = 0x1F;
  screen.Top = 3;
  screen.Bottom = 25;
  screen.Row = 7;
  screen.Column = 34;
}

const std::regex kReportLine("\r\n(.*) dans ligne 0 de module PARCOURT (.+) l'adresse [0-9A-F]{4}:[0-9A-F]{4}\r\n");

TEST_F(ErrorTrapTest, FailureAfterArmingReachesTargetWithStateUnchanged) {
  CapturedStandardOutput out;
  RunUnderTrap([] {
    ArmErrorTrap(RecordingTarget);
    DrawHalfAPage(Screen());
    throw ServiceError(57);
  });
  EXPECT_EQ(out.Output(), "");
  ASSERT_EQ(g_visit.Count, 1);
  TextScreen expected;
  DrawHalfAPage(expected);
  EXPECT_TRUE(g_visit.Screen.Cells == expected.Cells);
  EXPECT_EQ(g_visit.Screen.Row, 7);
  EXPECT_EQ(g_visit.Screen.Column, 34);
  EXPECT_EQ(g_visit.Screen.Top, 3);
  EXPECT_EQ(g_visit.Screen.Bottom, 25);
}

TEST_F(ErrorTrapTest, LackOfMemoryAfterArmingReachesTarget) {
  CapturedStandardOutput out;
  RunUnderTrap([] {
    ArmErrorTrap(RecordingTarget);
    throw std::bad_alloc();
  });
  EXPECT_EQ(out.Output(), "");
  EXPECT_EQ(g_visit.Count, 1);
}

// A fault of the program itself (an exception that is no failure of the
// services) takes the same road, with no message of its own.
TEST_F(ErrorTrapTest, FailureBeforeArmingGoesToFatalReport) {
  struct Case {
    const char* Label;
    void (*Entry)();
    std::string Message;
  };
  const Case cases[] = {
      {"failure of the services",
       [] {
         throw ServiceError(53);
         ArmErrorTrap(RecordingTarget);
       },
       "Fichier non trouve"},
      {"fault of the program", [] { throw std::logic_error("not a failure of the services"); },
       "Erreur non imprimable"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Label);
    Fresh();
    CapturedStandardOutput out;
    RunUnderTrap(c.Entry);
    const std::string report = out.Output();
    EXPECT_EQ(g_visit.Count, 0);
    std::smatch match;
    ASSERT_TRUE(std::regex_match(report, match, kReportLine)) << report;
    // The console of a test draws in ASCII: each accent as its look-alike.
    EXPECT_EQ(match[1].str(), c.Message);
    EXPECT_EQ(match[2].str(), "a");
  }
}

TEST_F(ErrorTrapTest, FailureInsideTargetGoesToFatalReportAndTargetRunsOnce) {
  CapturedStandardOutput out;
  RunUnderTrap([] {
    ArmErrorTrap(FailingTarget);
    throw ServiceError(52);
  });
  const std::string report = out.Output();
  EXPECT_EQ(g_visit.Count, 1);
  std::smatch match;
  ASSERT_TRUE(std::regex_match(report, match, kReportLine)) << report;
  EXPECT_EQ(match[1].str(), "Appel de fonction interdit");
}

void TargetOutOfMemory() {
  ++g_visit.Count;
  throw std::bad_alloc();
}

// Lack of memory that the trap cannot take is the report of number 7.
TEST_F(ErrorTrapTest, LackOfMemoryUnarmedOrInsideTheTargetIsReportedAsNumberSeven) {
  struct Case {
    const char* Label;
    void (*Entry)();
    int TargetRuns;
  };
  const Case cases[] = {
      {"trap not armed", [] { throw std::bad_alloc(); }, 0},
      {"inside the target",
       [] {
         ArmErrorTrap(TargetOutOfMemory);
         throw ServiceError(52);
       },
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Label);
    Fresh();
    CapturedStandardOutput out;
    RunUnderTrap(c.Entry);
    const std::string report = out.Output();
    EXPECT_EQ(g_visit.Count, c.TargetRuns);
    std::smatch place;
    ASSERT_TRUE(std::regex_search(report, place, std::regex("[0-9A-F]{4}:[0-9A-F]{4}\r\n$"))) << report;
    // e-acute and a-grave as their ASCII look-alikes.
    EXPECT_EQ(report, "\r\nMemoire insuffisante dans ligne 0 de module PARCOURT a l'adresse " + place.str());
  }
}

// The end work runs under the trap once the trap is busy: a file that will
// not close at the end reaches the fatal report, never the target.
TEST_F(ErrorTrapTest, FailureOfTheEndWorkGoesToFatalReport) {
  std::string path = TemporaryFolder() + "/program_test_end_XXXXXX";
  const int scratch = mkstemp(path.data());
  ASSERT_GE(scratch, 0);
  close(scratch);
  CapturedStandardOutput out;
  RunUnderTrap([&path] {
    ArmErrorTrap(RecordingTarget);
    // The file takes the lowest free descriptor; closing it behind the
    // file's back makes its close at the end fail.
    const int lowestFree = dup(0);
    close(lowestFree);
    OpenBinary(path, 1);
    close(lowestFree);
    EndProgram();
  });
  unlink(path.c_str());
  EXPECT_EQ(g_visit.Count, 0);
  std::smatch match;
  const std::string report = out.Output();
  ASSERT_TRUE(std::regex_match(report, match, kReportLine)) << report;
  EXPECT_EQ(match[1].str(), "Erreur de chemin d'acces/d'acces au fichier");
}

// A close that fails otherwise than on a bad descriptor keeps its own
// number: a terminal hung up before its settings are given back fails as
// a device does (57).
TEST_F(ErrorTrapTest, FailureOfTheEndWorkOnADeviceKeepsItsNumber) {
  const Pty pty = OpenPty();
  ASSERT_FALSE(pty.SlaveName.empty());
  CapturedStandardOutput out;
  RunUnderTrap([&pty] {
    ArmErrorTrap(RecordingTarget);
    OpenBinary(pty.SlaveName, 1);
    close(pty.Master);
    EndProgram();
  });
  EXPECT_EQ(g_visit.Count, 0);
  std::smatch match;
  const std::string report = out.Output();
  ASSERT_TRUE(std::regex_match(report, match, kReportLine)) << report;
  EXPECT_EQ(match[1].str(), "Erreur d'entree/sortie sur peripherique");
}

TEST_F(ErrorTrapTest, ReportPlaceIsWhereTheErrorWasRaised) {
  CapturedStandardOutput out;
  RunUnderTrap([] { throw ServiceError(64, "somewhere.cpp", 0xABC); });
  const std::string report = out.Output();
  ServiceError same(64, "somewhere.cpp", 0xABC);
  char place[16];
  std::snprintf(place, sizeof place, "%04X:0ABC\r\n", static_cast<unsigned>(same.Segment));
  ASSERT_GE(report.size(), 11u);
  EXPECT_EQ(report.substr(report.size() - 11), place);
}

// The place names the raising file relative to the source root, so a given
// failure reports the same place from a checkout in any folder.
TEST_F(ErrorTrapTest, ReportPlaceIsTheSameFromEveryCheckout) {
  CapturedStandardOutput out;
  RunUnderTrap([] {
    std::uint8_t byte = 0;
    ReadByteAt(1, 1, byte);  // no file open: 52, raised by the binary file access
  });
  const std::string report = out.Output();
  ServiceError fromTheRoot(52, "console/files/binary_file.cpp", 0);
  char segment[8];
  std::snprintf(segment, sizeof segment, "%04X:", static_cast<unsigned>(fromTheRoot.Segment));
  ASSERT_GE(report.size(), 11u);
  EXPECT_EQ(report.substr(report.size() - 11, 5), segment) << report;
}

// Only a number from 1 to 255 reaches the armed target; any other goes to
// the fatal report.
TEST_F(ErrorTrapTest, OnlyNumbersFromOneTo255AreTrapped) {
  struct Case {
    int Number;
    bool Trapped;
  };
  for (const Case& c : {Case{0, false}, Case{1, true}, Case{255, true}, Case{256, false}}) {
    SCOPED_TRACE(c.Number);
    Fresh();
    CapturedStandardOutput out;
    RunUnderTrap([&c] {
      ArmErrorTrap(RecordingTarget);
      throw ServiceError(c.Number);
    });
    EXPECT_EQ(g_visit.Count, c.Trapped ? 1 : 0);
    const std::string report = out.Output();
    if (c.Trapped)
      EXPECT_EQ(report, "");
    else
      EXPECT_TRUE(std::regex_match(report, kReportLine)) << report;
  }
}

// The report closes the files itself: none is left open while its key is
// awaited.
TEST_F(ErrorTrapTest, TheFatalReportClosesEveryFile) {
  const std::string path = MakeTemporaryFile("fatal_report_test_");
  OpenBinary(path, 1);
  CapturedStandardOutput out;
  FatalErrorReport(ServiceError(53));
  EXPECT_TRUE(std::regex_match(out.Output(), kReportLine));
  EXPECT_EQ(ErrorNumberOf([] { AtEnd(1); }), 52) << "file 1 still open after the report";
  unlink(path.c_str());
}

// Ending unwinds: nothing is closed where the end is called; the top of the
// run does the end work, also for an entry that returns.
TEST_F(ErrorTrapTest, TheEndWorkIsDoneAtTheTopOfTheRun) {
  std::string path = TemporaryFolder() + "/program_test_open_XXXXXX";
  const int scratch = mkstemp(path.data());
  ASSERT_GE(scratch, 0);
  close(scratch);
  for (const bool returns : {false, true}) {
    SCOPED_TRACE(returns ? "entry returns" : "entry ends the program");
    bool openWhileEnding = false;
    CapturedStandardOutput out;
    RunUnderTrap([&] {
      OpenBinary(path, 1);
      if (returns) return;
      try {
        EndProgram();
      } catch (const ProgramEnded&) {
        openWhileEnding = ErrorNumberOf([] { AtEnd(1); }) == 0;
        throw;
      }
    });
    EXPECT_EQ(out.Output(), "");
    EXPECT_TRUE(returns || openWhileEnding);
    EXPECT_EQ(ErrorNumberOf([] { AtEnd(1); }), 52) << "file 1 still open after the run";
  }
  unlink(path.c_str());
}

TEST_F(ErrorTrapTest, EndingEntryWritesNothing) {
  CapturedStandardOutput out;
  RunUnderTrap([] {
    ArmErrorTrap(RecordingTarget);
    EndProgram();
  });
  EXPECT_EQ(out.Output(), "");
  EXPECT_EQ(g_visit.Count, 0);
}

}  // namespace
