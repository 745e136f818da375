#include "console/files/binary_file.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/inotify.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>

#include "console/base/service_error.h"
#include "console/run/keyboard.h"
#include "console/tty/key_input.h"
#include "tests/support/escape_codes.h"
#include "tests/support/files.h"
#include "tests/support/fresh_run.h"
#include "tests/support/io.h"
#include "tests/support/poll.h"
#include "tests/support/proc.h"
#include "tests/support/pty.h"

namespace {

// Each test on a fresh run: nothing open, no key source.
class BinaryFileTest : public ::testing::Test {
 protected:
  FreshRun run_;

  // The bytes at positions from..to, each with AtEnd after its read.
  static std::string ReadRange(int fileNumber, std::int64_t from, std::int64_t to) {
    // Two characters stand for each position. For a file holding "ABC", positions 1 to 4 give
    // "A-B-C-" and then a zero byte with 'E'. The byte starts as 0xFF, so a read that stores
    // nothing shows up differently from the 0 delivered past the end.
    std::string seen;
    for (std::int64_t position = from; position <= to; ++position) {
      std::uint8_t byte = 0xFF;
      ReadByteAt(fileNumber, position, byte);
      seen += static_cast<char>(byte);
      seen += AtEnd(fileNumber) ? 'E' : '-';
    }
    return seen;
  }

  TemporaryTree tree;
};

// The access mode of the descriptor open on path, -1 when none is.
int AccessModeOf(const std::string& path) {
  // The mask strips status flags such as O_NONBLOCK, so the result compares directly with O_RDONLY
  // or O_WRONLY. The -1 for no descriptor equals neither of them.
  const int fd = DescriptorOpenOn(path);
  return fd >= 0 ? fcntl(fd, F_GETFL) & O_ACCMODE : -1;
}

// Whether a file number is open: only then does AtEnd answer.
bool IsOpen(int fileNumber) {
  // 52 is the number raised for a file number that is not open or lies outside 1 to 255. Any other
  // outcome, including another error, counts as open.
  return ErrorNumberOf([&] { AtEnd(fileNumber); }) != 52;
}

// Asks whether this host lets the device be opened. O_NONBLOCK keeps the open from waiting on a
// serial line's carrier, and O_NOCTTY keeps the device from becoming the controlling terminal of
// the test process.
bool CanOpen(const char* path) {
  const int fd = open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd >= 0) close(fd);
  return fd >= 0;
}

// One row of a table: the name as typed, the file number to open it as, and the error number
// expected.
struct OpenCase {
  const char* name;
  std::string typed;
  int fileNumber;
  int error;
};

TEST_F(BinaryFileTest, RefusesNamesAndFileNumbersWithoutOpening) {
  CurrentDirectoryKept keptDirectory;
  // A relative name such as "KYBD:" that reached the file system would leave its file in the tree,
  // where the entry count at the end would find it.
  std::filesystem::current_path(tree.Root);
  // The number expected for a serial port depends on the host: 54 when the device opens there, 68
  // when it does not.
  const int com1 = CanOpen("/dev/ttyS0") ? 54 : 68;
  const int com2 = CanOpen("/dev/ttyS1") ? 54 : 68;
  const std::string file = tree.Write("data.bin", "x");
  // Several rows fix the order of the checks. "A+B" with file number 0 gives 64, so a bad name is
  // reported before a bad number, while "KYBD:" with 0 gives 52, so the number comes before the
  // device word. Malformed serial options give 64 whether or not the port exists.
  const OpenCase cases[] = {
      {"empty name", "", 1, 52},
      {"only blanks", "   ", 1, 52},
      {"file number 0", file, 0, 52},
      {"file number 256", file, 256, 52},
      {"negative file number", file, -1, 52},
      {"name checked before the file number", "A+B", 0, 64},
      {"keyboard", "KYBD:", 1, 54},
      {"screen, lower case, text after", "scrn:whatever", 1, 54},
      {"console, mixed case", "Cons:", 1, 54},
      {"printer 1", "lpt1:", 1, 54},
      {"printer 2 with text", "LPT2:X", 1, 54},
      {"printer 3", "LPT3:", 1, 54},
      {"pipe", "PIPE:", 1, 68},
      {"pipe with text", "pipe:abc", 1, 68},
      {"device word with a bad file number", "KYBD:", 0, 52},
      {"serial port 1", "COM1:", 1, com1},
      {"serial port 2 with options", "com2:9600,N,8,1", 1, com2},
      {"serial port with malformed options", "COM1:FAST", 1, 64},
      {"serial port 2 with malformed options", "COM2:9600,X", 1, 64},
      {"no device word: COM3", "COM3:", 1, 64},
      {"no device word: ABCD", "ABCD:X", 1, 64},
      {"drive letter", "C:FILE", 1, 68},
  };
  for (const OpenCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The file number is looked at again after each refusal, since a failed open must not leave
    // its number taken.
    EXPECT_EQ(ErrorNumberOf([&] { OpenBinary(c.typed, c.fileNumber); }), c.error);
    EXPECT_FALSE(IsOpen(c.fileNumber));
  }
  // Only the data file: device words never touch the file system.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tree.Root), {}), 1);
}

// The limit is on the number, not on the file: a second open as 7 raises 55 and leaves the first
// one usable, while the same file opens again as 255, the highest number accepted.
TEST_F(BinaryFileTest, AFileNumberOpensOnce) {
  const std::string file = tree.Write("data.bin", "x");
  OpenBinary(file, 7);
  EXPECT_EQ(ErrorNumberOf([&] { OpenBinary(file, 7); }), 55);
  EXPECT_TRUE(IsOpen(7));
  EXPECT_EQ(ErrorNumberOf([&] { OpenBinary(file, 255); }), 0);
}

// An unused number within the range and a number outside it give the same answer, 52, from
// reading, testing for the end and closing.
TEST_F(BinaryFileTest, OperationsOnAFileNumberNotOpen) {
  std::uint8_t byte = 0;
  EXPECT_EQ(ErrorNumberOf([&] { ReadByteAt(1, 1, byte); }), 52);
  EXPECT_EQ(ErrorNumberOf([&] { ReadByteAt(0, 1, byte); }), 52);
  EXPECT_EQ(ErrorNumberOf([] { AtEnd(1); }), 52);
  EXPECT_EQ(ErrorNumberOf([] { AtEnd(256); }), 52);
  EXPECT_EQ(ErrorNumberOf([] { CloseBinary(1); }), 52);
}

// Positions count from 1, so 4 is the first one past the end of a file of three bytes. AtEnd tells
// what the latest read found and is false before any read.
TEST_F(BinaryFileTest, ReadsEachPositionThenTheEnd) {
  OpenBinary(tree.Write("abc", "ABC"), 1);
  EXPECT_FALSE(AtEnd(1));
  // The length 8 is given because the text contains a zero byte, at which a plain literal would
  // stop: four positions of two characters each.
  EXPECT_EQ(ReadRange(1, 1, 4), std::string("A-B-C-\0E", 8));
  EXPECT_TRUE(AtEnd(1));
  EXPECT_EQ(ReadRange(1, 9, 9), std::string("\0E", 2));
  // Reading back before the end delivers the byte and clears AtEnd.
  EXPECT_EQ(ReadRange(1, 2, 2), "B-");
  // The same position again gives the same byte, so a read depends on the position asked for and
  // not on where the last read stopped.
  EXPECT_EQ(ReadRange(1, 2, 2), "B-");
}

// The end is learned from a read that finds no byte. Opening does not look at the length, so even
// a file of length 0 starts with AtEnd false.
TEST_F(BinaryFileTest, AnEmptyFileIsNotAtItsEndUntilRead) {
  OpenBinary(tree.Write("empty", ""), 1);
  EXPECT_FALSE(AtEnd(1));
  EXPECT_EQ(ReadRange(1, 1, 1), std::string("\0E", 2));
}

TEST_F(BinaryFileTest, PositionsBelowOneRaiseAndChangeNothing) {
  OpenBinary(tree.Write("abc", "ABC"), 1);
  ReadRange(1, 4, 4);
  for (const std::int64_t position : {std::int64_t{0}, std::int64_t{-1}, std::numeric_limits<std::int64_t>::min()}) {
    SCOPED_TRACE(position);
    std::uint8_t byte = 'q';
    EXPECT_EQ(ErrorNumberOf([&] { ReadByteAt(1, position, byte); }), 63);
    EXPECT_EQ(byte, 'q');
    EXPECT_TRUE(AtEnd(1));
    EXPECT_FALSE(CanReadAt(1, position));
  }
}

TEST_F(BinaryFileTest, VeryLargePositionsAreJustPastTheEnd) {
  OpenBinary(tree.Write("abc", "ABC"), 1);
  for (const std::int64_t position :
       {std::int64_t{2147483647}, std::int64_t{2147483648}, std::numeric_limits<std::int64_t>::max()}) {
    SCOPED_TRACE(position);
    ReadRange(1, 1, 1);
    std::uint8_t byte = 'q';
    EXPECT_EQ(ErrorNumberOf([&] { ReadByteAt(1, position, byte); }), 0);
    EXPECT_EQ(byte, 0);
    EXPECT_TRUE(AtEnd(1));
  }
}

TEST_F(BinaryFileTest, EachReadSeesTheFileAsItIsNow) {
  const std::string path = tree.Write("changing", "AB");
  OpenBinary(path, 1);
  EXPECT_EQ(ReadRange(1, 1, 2), "A-B-");
  // Nothing from the first read may be reused: positions 1 and 2 now give X and Y instead of A and
  // B, and position 3, past the end before, gives Z.
  tree.Write("changing", "XYZ");
  EXPECT_EQ(ReadRange(1, 1, 4), std::string("X-Y-Z-\0E", 8));
}

TEST_F(BinaryFileTest, ReadsTheLastByteOfAFileBeyondFourGibibytes) {
  const std::string path = tree.Write("sparse", "");
  // 5 * 2^30 + 3 is 5368709123. Cut to 32 bits this becomes 1073741827, a position inside the
  // hole, so a narrowed offset would deliver 0 where Z is expected.
  const std::int64_t length = (std::int64_t{5} << 30) + 3;
  const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  // ftruncate leaves a hole and just the last byte is written, so the file takes hardly any disk
  // space. Position `length` is offset length - 1, where Z goes.
  const bool grown = ftruncate(fd, length) == 0 && pwrite(fd, "Z", 1, length - 1) == 1;
  close(fd);
  // The descriptor is already closed here, so skipping leaves nothing open.
  if (!grown) GTEST_SKIP() << "the file system here does not hold a file of 5 GiB";
  OpenBinary(path, 1);
  // Three positions: the last byte of the hole, which reads as 0 without being the end, then Z,
  // then the end.
  EXPECT_EQ(ReadRange(1, length - 1, length + 1), std::string("\0-Z-\0E", 6));
}

TEST_F(BinaryFileTest, OpeningAndReadingLeavesTheFileUntouched) {
  const std::string path = tree.Write("kept.txt", "some bytes\r\n");
  // Both times lie far in the past and are equal. Under Linux's usual relatime rule an ordinary
  // read would then bring the access time up to date, so the comparison of st_atim below can
  // notice it.
  const timespec old[2] = {{1000000000, 123456789}, {1000000000, 123456789}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), old, 0), 0);
  struct stat before;
  // Taken after utimensat, because that call itself moves the change time.
  ASSERT_EQ(stat(path.c_str(), &before), 0);
  OpenBinary(path, 1);
  EXPECT_EQ(AccessModeOf(path), O_RDONLY);
  // Goes past the twelfth and last byte, so reads that find the end are covered by the comparison
  // too.
  ReadRange(1, 1, 20);
  ReadRange(1, 3, 3);
  CloseBinary(1);
  struct stat after;
  ASSERT_EQ(stat(path.c_str(), &after), 0);
  EXPECT_EQ(after.st_size, before.st_size);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  EXPECT_EQ(after.st_ctim.tv_nsec, before.st_ctim.tv_nsec);
  EXPECT_EQ(after.st_atim.tv_sec, before.st_atim.tv_sec);
  // The content is checked after the second stat, so this open and its reads play no part in the
  // times compared.
  OpenBinary(path, 1);
  EXPECT_EQ(ReadRange(1, 1, 12), "s-o-m-e- -b-y-t-e-s-\r-\n-");
}

TEST_F(BinaryFileTest, CreatesAMissingFileEmptyAndKeepsIt) {
  const mode_t savedMask = umask(022);
  EXPECT_EQ(ErrorNumberOf([&] { OpenBinary(tree.Path("new.txt"), 1); }), 0);
  umask(savedMask);
  const std::string created = tree.Path("NEW.TXT");
  struct stat status;
  ASSERT_EQ(stat(created.c_str(), &status), 0);
  EXPECT_EQ(status.st_size, 0);
  EXPECT_EQ(status.st_mode & 07777, 0644u);
  EXPECT_FALSE(AtEnd(1));
  EXPECT_EQ(ReadRange(1, 1, 1), std::string("\0E", 2));
  CloseBinary(1);
  EXPECT_EQ(DescriptorOpenOn(created), -1);
  EXPECT_TRUE(std::filesystem::exists(created));
  EXPECT_FALSE(std::filesystem::exists(tree.Path("new.txt")));
}

// The lower-case entry is used as it stands, and no second file in the typed case appears beside
// it.
TEST_F(BinaryFileTest, OpensAnExistingFileWhatEverItsLetterCase) {
  tree.Write("readme.txt", "lower");
  OpenBinary(tree.Path("README.TXT"), 1);
  EXPECT_EQ(ReadRange(1, 1, 1), "l-");
  EXPECT_FALSE(std::filesystem::exists(tree.Path("README.TXT")));
}

// Root lists any directory, so these open as an unprivileged user.
TEST_F(BinaryFileTest, OpensAFileInADirectoryThatCannotBeListed) {
  if (!OthersCanReach(tree.Root)) GTEST_SKIP() << "the unprivileged user cannot pass a folder above " << tree.Root;
  struct ListingCase {
    const char* name;
    std::string directory;
    mode_t mode;
    const char* upperCase;  // the name as the command tail gives it
  };
  // Others may pass through both directories, and write to the second, but may not list either. A
  // file in them can be found by trying a spelling, not by searching the entries.
  const ListingCase cases[] = {
      {"search-only directory", "private", 0711, "PRIVATE/NOTES.TXT"},
      {"sticky directory that others may write", "shared", 01733, "SHARED/NOTES.TXT"},
  };
  CurrentDirectoryKept keptDirectory;
  std::filesystem::current_path(tree.Root);
  for (const ListingCase& c : cases) {
    SCOPED_TRACE(c.name);
    tree.Write(c.directory + "/notes.txt", "n");
    tree.MakeDirectory(c.directory, c.mode);
    const std::string report = RunAsUnprivilegedUser([&] {
      // The spelling as typed is the one source of the lower-case name here, because OpenBinary is
      // given the upper-case one and the directory cannot be searched for it.
      KeepNameAsTyped(c.directory + "/notes.txt");
      std::uint8_t byte = 0;
      const int error = ErrorNumberOf([&] {
        OpenBinary(c.upperCase, 1);
        ReadByteAt(1, 1, byte);
      });
      return std::to_string(error) + " " + std::string(1, static_cast<char>(byte));
    });
    // The report is the error number, a blank and the byte read: 0 for no error, then the n the
    // file holds.
    EXPECT_EQ(report, "0 n");
    chmod(tree.Path(c.directory).c_str(), 0755);
    EXPECT_FALSE(std::filesystem::exists(tree.Path(c.directory + "/NOTES.TXT")));
  }
}

TEST_F(BinaryFileTest, MissingDirectoryRaises76AndCreatesNothing) {
  tree.Write("plain", "x");
  // A plain file in a directory's place gives the same number as a directory that is missing.
  const OpenCase cases[] = {
      {"missing directory", tree.Path("nodir/file.txt"), 1, 76},
      {"missing directories", tree.Path("a/b/c"), 1, 76},
      {"a file as the directory", tree.Path("plain/file.txt"), 1, 76},
  };
  for (const OpenCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ErrorNumberOf([&] { OpenBinary(c.typed, c.fileNumber); }), c.error);
    EXPECT_FALSE(IsOpen(1));
  }
  // The one entry is "plain" itself, so no missing directory was made on the way to the file.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tree.Root), {}), 1);
}

TEST_F(BinaryFileTest, ADirectoryRaises75) {
  tree.MakeDirectory("folder");
  EXPECT_EQ(ErrorNumberOf([&] { OpenBinary(tree.Path("folder"), 1); }), 75);
  EXPECT_EQ(ErrorNumberOf([&] { OpenBinary(tree.Root + "/", 1); }), 75);
  EXPECT_FALSE(IsOpen(1));
  EXPECT_EQ(DescriptorOpenOn(tree.Path("folder")), -1);
}

TEST_F(BinaryFileTest, ANameEndingInADirectoryComponentIsNeverCreated) {
  CurrentDirectoryKept keptDirectory;
  std::filesystem::current_path(tree.Root);
  tree.Write("plain.txt", "x");
  tree.MakeDirectory("folder");
  ASSERT_EQ(symlink("LOOP", tree.Path("LOOP").c_str()), 0);
  const OpenCase cases[] = {
      {"missing directory, trailing separator", "newdir/", 1, 76},
      {"missing directory, trailing backslash", "newdir\\", 1, 76},
      {"missing directory, blanks after the separator", "newdir/  ", 1, 76},
      {"missing directory, dot", "newdir/.", 1, 76},
      {"missing directory left by a dot-dot", "newdir/x/..", 1, 76},
      {"missing directory in a missing one", "a/b/", 1, 76},
      {"missing directory in an existing one", "folder/new/", 1, 76},
      {"a file named as a directory", "plain.txt/", 1, 76},
      {"a file named as a directory, dot", "PLAIN.TXT/.", 1, 76},
      {"existing directory, trailing separator", "folder/", 1, 75},
      {"existing directory in another letter case, dot", "FOLDER/.", 1, 75},
      {"current directory", ".", 1, 75},
      {"current directory by a dot-dot", "folder/..", 1, 75},
      {"parent directory", "..", 1, 75},
      {"a link to itself, trailing separator", "loop/", 1, 75},
      {"star before a trailing separator", "*/", 1, 64},
      {"star before a dot", "*/.", 1, 64},
      {"question mark before a dot", "a?b/.", 1, 64},
  };
  for (const OpenCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ErrorNumberOf([&] { OpenBinary(c.typed, c.fileNumber); }), c.error);
    EXPECT_FALSE(IsOpen(1));
    ErrorNumberOf([] { CloseAllFiles(); });
  }
  // Nothing was created, neither beside the file and the link nor in the
  // directory.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tree.Root), {}), 3);
  EXPECT_TRUE(std::filesystem::is_empty(tree.Path("folder")));
  EXPECT_TRUE(std::filesystem::is_regular_file(tree.Path("plain.txt")));
}

// From now on this process's opens for reading only (not of a folder) fail
// with EPERM, as a security policy may refuse them; false when the host
// lets no such policy be set.
bool RefuseOpensForReading() {
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  constexpr std::size_t kFlagsLowHalf = offsetof(seccomp_data, args[2]);
#else
  constexpr std::size_t kFlagsLowHalf = offsetof(seccomp_data, args[2]) + 4;
#endif
  sock_filter steps[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_openat, 0, 4),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, kFlagsLowHalf),
      BPF_STMT(BPF_ALU | BPF_AND | BPF_K, O_ACCMODE | O_DIRECTORY),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, O_RDONLY, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  const sock_fprog program = {static_cast<unsigned short>(sizeof steps / sizeof steps[0]), steps};
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// Each refusal runs as an unprivileged user, since root is never refused.
TEST_F(BinaryFileTest, FallsBackToTheModesThatAreAllowed) {
  if (!OthersCanReach(tree.Root)) GTEST_SKIP() << "the unprivileged user cannot pass a folder above " << tree.Root;
  const std::string readOnly = tree.Write("read-only", "R", 0444);
  const std::string writeOnly = tree.Write("write-only", "W", 0222);
  const std::string neither = tree.Write("neither", "N", 0000);
  const std::string lockedDirectory = tree.MakeDirectory("locked", 0555);
  const std::string readRefused = tree.Write("read-refused", "P", 0666);
  const std::string writeOnlyFifo = tree.Path("write-only-fifo");
  ASSERT_EQ(mkfifo(writeOnlyFifo.c_str(), 0622), 0);
  ASSERT_EQ(chmod(writeOnlyFifo.c_str(), 0622), 0);
  const Pty pty = OpenPty();
  ASSERT_FALSE(pty.SlaveName.empty());
  ASSERT_EQ(chmod(pty.SlaveName.c_str(), 0622), 0);
  const std::string missingInTheRoot = "/PARCOURT-NONE-" + std::to_string(getpid());
  const std::string report = RunAsUnprivilegedUser([&] {
    std::string text;
    std::uint8_t byte = 0;
    text += "read-only:" + std::to_string(ErrorNumberOf([&] { OpenBinary(readOnly, 1); }));
    text += " mode " + std::to_string(AccessModeOf(readOnly) == O_RDONLY);
    text += " read " + std::to_string(ErrorNumberOf([&] { ReadByteAt(1, 1, byte); }));
    text += " byte " + std::string(1, static_cast<char>(byte));
    text += "; write-only:" + std::to_string(ErrorNumberOf([&] { OpenBinary(writeOnly, 2); }));
    text += " mode " + std::to_string(AccessModeOf(writeOnly) == O_WRONLY);
    text += " read " + std::to_string(ErrorNumberOf([&] { ReadByteAt(2, 1, byte); }));
    text += " still open " + std::to_string(IsOpen(2));
    text += " at end " + std::to_string(IsOpen(2) && AtEnd(2));
    text += "; neither:" + std::to_string(ErrorNumberOf([&] { OpenBinary(neither, 3); }));
    text += "; locked directory:" + std::to_string(ErrorNumberOf([&] { OpenBinary(lockedDirectory + "/new", 4); }));
    // A FIFO is only ever read: it does not open for writing instead.
    text += "; write-only FIFO:" + std::to_string(ErrorNumberOf([&] { OpenBinary(writeOnlyFifo, 6); }));
    text += "; write-only terminal:" + std::to_string(ErrorNumberOf([&] { OpenBinary(pty.SlaveName, 7); }));
    text += " read " + std::to_string(ErrorNumberOf([&] { ReadByteAt(7, 1, byte); }));
    text += "; missing in the root:" + std::to_string(ErrorNumberOf([&] { OpenBinary(missingInTheRoot, 8); }));
    if (!RefuseOpensForReading()) return text + "; no policy refuses reading here";
    alarm(10);  // an open tried again for ever ends the child: no report then
    text += "; reading refused by a policy:" + std::to_string(ErrorNumberOf([&] { OpenBinary(readRefused, 5); }));
    text += " mode " + std::to_string(AccessModeOf(readRefused) == O_WRONLY);
    return text;
  });
  EXPECT_EQ(
      report,
      "read-only:0 mode 1 read 0 byte R; write-only:0 mode 1 read 75 still open 1 at end 0; "
      "neither:75; locked directory:75; write-only FIFO:75; write-only terminal:0 read 75; missing in the root:75; "
      "reading refused by a policy:0 mode 1");
  EXPECT_FALSE(std::filesystem::exists(lockedDirectory + "/NEW"));
  EXPECT_FALSE(std::filesystem::exists(missingInTheRoot));
  close(pty.Master);
}

// A running program refuses writers even to root, and is read as any file is.
TEST_F(BinaryFileTest, ARunningProgramOpensReadOnly) {
  const std::string program = std::filesystem::read_symlink("/proc/self/exe");
  const int probe = open(program.c_str(), O_RDWR | O_CLOEXEC);
  // Saved at once, because close may change errno before it is compared.
  const int error = errno;
  if (probe >= 0) close(probe);
  // The test needs a host that refuses a write open with ETXTBSY. If the probe opens, or fails for
  // another reason, there is no such refusal to work around.
  if (probe >= 0 || error != ETXTBSY) GTEST_SKIP() << "this kernel lets running programs be written";
  OpenBinary(program, 1);
  EXPECT_EQ(AccessModeOf(program), O_RDONLY);
  // Bytes 2 to 4 of an ELF program are the letters E, L, F; the first byte is 0x7F.
  EXPECT_EQ(ReadRange(1, 2, 4), "E-L-F-");
}

// A program being shown is never held open for writing, which would keep
// it from being run.
TEST_F(BinaryFileTest, AProgramBeingShownCanBeRun) {
  const std::string program = tree.Path("program");
  // A copy is run because its path lies in the tree, where nothing else has it open.
  std::filesystem::copy_file("/bin/true", program);
  OpenBinary(program, 1);
  const pid_t child = fork();
  // The file stays open as number 1 across the fork. If any descriptor held it for writing, execv
  // would fail with ETXTBSY.
  if (child == 0) {
    char* const argv[] = {const_cast<char*>(program.c_str()), nullptr};
    execv(program.c_str(), argv);
    // _exit ends the child without running destructors or exit handlers that belong to the parent.
    // Status 126 tells a busy program from other failures to start, which give 127.
    _exit(errno == ETXTBSY ? 126 : 127);
  }
  int status = -1;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  EXPECT_EQ(ReadRange(1, 2, 4), "E-L-F-");
}

// Watchers of the file see it closed unwritten.
TEST_F(BinaryFileTest, ClosingAShownFileIsNoWrite) {
  const std::string path = tree.Write("watched.txt", "w");
  // Non-blocking, so the read further down returns what is queued, or fails, instead of waiting
  // when no event came.
  const int watcher = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watcher, 0);
  // The watch starts after the file was written, so the close that ended that write is not among
  // the events.
  ASSERT_GE(inotify_add_watch(watcher, path.c_str(), IN_CLOSE_WRITE | IN_CLOSE_NOWRITE), 0);
  OpenBinary(path, 1);
  ReadRange(1, 1, 2);
  CloseBinary(1);
  std::string seen;
  // The buffer is aligned because it is read through a pointer to inotify_event.
  alignas(inotify_event) char events[4096];
  const ssize_t size = read(watcher, events, sizeof events);
  // A failed read gives -1, the loop is not entered, and the empty text fails the comparison
  // below.
  for (ssize_t offset = 0; offset < size;) {
    const auto* event = reinterpret_cast<const inotify_event*>(events + offset);
    if (event->mask & IN_CLOSE_WRITE) seen += "close-write ";
    if (event->mask & IN_CLOSE_NOWRITE) seen += "close-nowrite ";
    // Records vary in size: each is a fixed header followed by len bytes of name.
    offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
  }
  close(watcher);
  // One event and no more, so the file was also not opened and closed a second time on the way.
  EXPECT_EQ(seen, "close-nowrite ");
}

// The exit status of body run in a forked child: a number up to 255; -1
// when it has not ended within 10 seconds, and it is killed.
int StatusInChildWithin(const std::function<int()>& body) {
  const pid_t child = fork();
  if (child == 0) _exit(body());
  int status = 0;
  if (!PollUntil([&] { return waitpid(child, &status, WNOHANG) == child; }, std::chrono::seconds(10))) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(BinaryFileTest, TheNullDeviceDeliversNothing) {
  OpenBinary("/dev/null", 1);
  ASSERT_TRUE(IsOpen(1));
  EXPECT_FALSE(AtEnd(1));
  EXPECT_EQ(ReadRange(1, 1, 1), std::string("\0E", 2));
  // Whatever an earlier call left in errno: the keys' reads leave EAGAIN.
  // Read in a child, which a read that never ends cannot hold up.
  EXPECT_EQ(StatusInChildWithin([] {
              errno = EAGAIN;
              return ReadRange(1, 2, 2) == std::string("\0E", 2) ? 0 : 1;
            }),
            0);
}

TEST_F(BinaryFileTest, AFifoIsReadInSequenceToItsEnd) {
  const std::string fifo = tree.Path("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  // A reader of our own lets the writer open without blocking.
  const int holdingReader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  const int writer = open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(holdingReader, 0);
  ASSERT_GE(writer, 0);
  // Three bytes fit in the fifo's buffer, so the write returns though nobody has read yet.
  ASSERT_EQ(write(writer, "xyz", 3), 3);
  OpenBinary(fifo, 1);
  // Closed after OpenBinary has its own descriptor, so the fifo is at no time without a reader,
  // which would discard the bytes waiting in it.
  close(holdingReader);
  // With the last writer gone, the read at position 4 finds the end instead of waiting for more.
  close(writer);
  EXPECT_EQ(ReadRange(1, 1, 4), std::string("x-y-z-\0E", 8));
  // The bytes delivered are kept: earlier positions read again as on a
  // stored file, and clear AtEnd.
  EXPECT_EQ(ReadRange(1, 2, 2), "y-");
  EXPECT_EQ(ReadRange(1, 1, 4), std::string("x-y-z-\0E", 8));
  // Position 1 was delivered long ago and the fifo is drained, yet it counts as readable because
  // its byte is kept.
  EXPECT_TRUE(CanReadAt(1, 1));
}

// Standard input closed while it lives, so that the next open takes
// descriptor 0; given back once the files opened meanwhile are closed.
class StandardInputClosed {
 public:
  StandardInputClosed() : saved_(fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 3)) { close(STDIN_FILENO); }
  ~StandardInputClosed() {
    try {
      CloseAllFiles();
    } catch (const ServiceError&) {
      // A file that will not close is its test's failure, not this one's.
    }
    if (saved_ >= 0) {
      dup2(saved_, STDIN_FILENO);
      close(saved_);
    }
  }
  StandardInputClosed(const StandardInputClosed&) = delete;
  StandardInputClosed& operator=(const StandardInputClosed&) = delete;

 private:
  int saved_;
};

// A program started with standard input closed: the file is opened on
// descriptor 0 and read as on any other.
TEST_F(BinaryFileTest, OpensOnDescriptorZeroWhenStandardInputIsClosed) {
  {
    SCOPED_TRACE("a missing file, created");
    StandardInputClosed closed;
    EXPECT_EQ(ErrorNumberOf([&] { OpenBinary(tree.Path("new.txt"), 1); }), 0);
    EXPECT_EQ(DescriptorOpenOn(tree.Path("NEW.TXT")), 0);
    EXPECT_EQ(ReadRange(1, 1, 1), std::string("\0E", 2));
  }
  {
    // Finding it by its own spelling looks up the typed one first, in vain.
    SCOPED_TRACE("an existing file, in another letter case");
    const std::string path = tree.Write("lower.txt", "l");
    StandardInputClosed closed;
    EXPECT_EQ(ErrorNumberOf([&] { OpenBinary(tree.Path("LOWER.TXT"), 1); }), 0);
    EXPECT_EQ(DescriptorOpenOn(path), 0);
    EXPECT_EQ(ReadRange(1, 1, 1), "l-");
    CloseBinary(1);
    EXPECT_EQ(DescriptorOpenOn(path), -1);
  }
  {
    // errno as an interrupted wait leaves it: the open itself succeeds.
    // Named in the current directory, as it is spelled: no lookup fails.
    SCOPED_TRACE("an existing file, after an interrupted call");
    const std::string path = tree.Write("PLAIN.TXT", "p");
    CurrentDirectoryKept keptDirectory;
    std::filesystem::current_path(tree.Root);
    StandardInputClosed closed;
    errno = EINTR;
    EXPECT_EQ(ErrorNumberOf([&] { OpenBinary("PLAIN.TXT", 1); }), 0);
    EXPECT_EQ(DescriptorOpenOn(path), 0);
    CloseBinary(1);
    EXPECT_EQ(DescriptorOpenOn(path), -1);
  }
  if (CanOpen("/dev/ttyS0")) {
    // The port is only looked at: the name still raises 54, and nothing
    // stays open.
    SCOPED_TRACE("a serial port that is there");
    StandardInputClosed closed;
    EXPECT_EQ(ErrorNumberOf([&] { OpenBinary("COM1:", 1); }), 54);
    EXPECT_EQ(DescriptorOpenOn("/dev/ttyS0"), -1);
  }
  {
    SCOPED_TRACE("a FIFO, its writer after it");
    const std::string fifo = tree.Path("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    StandardInputClosed closed;
    EXPECT_EQ(ErrorNumberOf([&] { OpenBinary(fifo, 1); }), 0);
    EXPECT_EQ(DescriptorOpenOn(fifo), 0);
    const int writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(write(writer, "xyz", 3), 3);
    close(writer);
    EXPECT_EQ(ReadRange(1, 1, 4), std::string("x-y-z-\0E", 8));
  }
}

// A position beyond the bytes delivered takes the bytes before it too, so
// that it holds the byte a stored file would hold there.
TEST_F(BinaryFileTest, APipeReadFurtherOnSkipsToThatPosition) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  ASSERT_EQ(write(ends[1], "abcdef", 6), 6);
  close(ends[1]);
  OpenBinary("/proc/self/fd/" + std::to_string(ends[0]), 1);
  close(ends[0]);
  EXPECT_TRUE(CanReadAt(1, 4));
  EXPECT_EQ(ReadRange(1, 4, 4), "d-");
  EXPECT_EQ(ReadRange(1, 2, 3), "b-c-");
  EXPECT_EQ(ReadRange(1, 9, 9), std::string("\0E", 2));
  EXPECT_EQ(ReadRange(1, 6, 7), std::string("f-\0E", 4));
}

// Beyond what a device's bytes are kept, its oldest positions cannot be
// read again: 63, as an offset the host refuses.
TEST_F(BinaryFileTest, APipesBytesNoLongerKeptRaise63) {
  const FreshRun keepingFour(AsciiCharacterSet(), 4);
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  ASSERT_EQ(write(ends[1], "abcdefgh", 8), 8);
  close(ends[1]);
  OpenBinary("/proc/self/fd/" + std::to_string(ends[0]), 1);
  close(ends[0]);
  EXPECT_EQ(ReadRange(1, 8, 8), "h-");
  EXPECT_FALSE(CanReadAt(1, 4));
  EXPECT_TRUE(CanReadAt(1, 5));
  std::uint8_t byte = 'q';
  EXPECT_EQ(ErrorNumberOf([&] { ReadByteAt(1, 4, byte); }), 63);
  EXPECT_EQ(byte, 'q');
  EXPECT_EQ(ReadRange(1, 5, 5), "e-");
}

// A signal handler takes no argument for its state, so the writer's descriptor and the alarm count
// live at file scope.
int gFifoWriter = -1;
volatile sig_atomic_t gAlarms = 0;

// The third alarm delivers the byte; the earlier ones only interrupt the read.
void CountAlarm(int) {
  gAlarms = gAlarms + 1;
  if (gAlarms == 3) {
    // write may be called from a signal handler, unlike most of the C library.
    ssize_t ignored = write(gFifoWriter, "k", 1);
    (void)ignored;
  }
}

TEST_F(BinaryFileTest, AnInterruptedReadIsTriedAgain) {
  const std::string fifo = tree.Path("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  const int holdingReader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  gFifoWriter = open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(gFifoWriter, 0);
  OpenBinary(fifo, 1);
  close(holdingReader);
  struct sigaction action {
  }, saved{};
  action.sa_handler = CountAlarm;  // no SA_RESTART: the blocked read sees EINTR
  sigemptyset(&action.sa_mask);
  sigaction(SIGALRM, &action, &saved);
  gAlarms = 0;
  itimerval every = {{0, 2000}, {0, 2000}}, stopped{};
  setitimer(ITIMER_REAL, &every, nullptr);
  std::uint8_t byte = 0;
  const int error = ErrorNumberOf([&] { ReadByteAt(1, 1, byte); });
  setitimer(ITIMER_REAL, &stopped, nullptr);
  sigaction(SIGALRM, &saved, nullptr);
  close(gFifoWriter);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(byte, 'k');
  EXPECT_GE(gAlarms, 3);
}

// Keys from a pipe that the test holds open: they neither come nor end.
class HeldKeys {
 public:
  HeldKeys() {
    if (pipe(ends_) == 0) InstallKeySource(ends_[0]);
  }
  ~HeldKeys() {
    InstallKeySource(-1);
    for (int fd : ends_)
      if (fd >= 0) close(fd);
  }
  HeldKeys(const HeldKeys&) = delete;
  HeldKeys& operator=(const HeldKeys&) = delete;

 private:
  int ends_[2] = {-1, -1};
};

// A FIFO opened before any writer: its first read waits for one, as a
// blocking reader's open would; its end is the end after that writer left.
TEST_F(BinaryFileTest, AFifoOpenedBeforeItsWriterWaitsForIt) {
  struct Case {
    const char* name;
    std::string written;
    std::string read;  // positions 1 to 3
  };
  const Case cases[] = {
      {"a writer that writes", "hi", std::string("h-i-\0E", 6)},
      {"a writer that leaves at once", "", std::string("\0E\0E\0E", 6)},
  };
  const HeldKeys keys;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string fifo = tree.Path("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
    OpenBinary(fifo, 1);
    // The writer comes only once the first read sleeps in its wait.
    const pid_t reader = getpid();
    const pid_t writer = fork();
    if (writer == 0) {
      if (!PollUntil([&] { return AsleepInPoll(reader); }, std::chrono::seconds(10))) _exit(1);
      const int fd = open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
      if (fd < 0 || write(fd, c.written.data(), c.written.size()) != static_cast<ssize_t>(c.written.size())) _exit(2);
      _exit(0);
    }
    EXPECT_EQ(ReadRange(1, 1, 3), c.read);
    int status = -1;
    ASSERT_EQ(waitpid(writer, &status, 0), writer);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the writer did not come after the read waited";
    CloseBinary(1);
    unlink(fifo.c_str());
  }
}

// While a pipe's read waits for its next byte, an Esc typed or the end of
// the keys: the read gives way to it and takes nothing, and the pipe's
// first byte, once it comes, is still read at position 1.
TEST_F(BinaryFileTest, AReadThatGivesWayToTheKeysReadsNothing) {
  struct Case {
    const char* name;
    std::string_view typed;
    bool keysEnd;
    ReadOutcome outcome;
  };
  const Case cases[] = {
      {"an Esc typed, still the next key", escape_codes::kEsc, false, ReadOutcome::EscTyped},
      {"the keys' end", "", true, ReadOutcome::InputEnded},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int keys[2];
    int file[2];
    ASSERT_EQ(pipe(keys), 0);
    ASSERT_EQ(pipe(file), 0);
    InstallKeySource(keys[0]);
    OpenBinary("/proc/self/fd/" + std::to_string(file[0]), 1);
    close(file[0]);
    WriteAll(keys[1], c.typed);
    if (c.keysEnd) close(keys[1]);
    std::uint8_t byte = 'e';
    EXPECT_EQ(ReadByteAt(1, 1, byte), c.outcome);
    if (!c.keysEnd) {
      EXPECT_EQ(ReadKey(), escape_codes::kEsc);
    }
    WriteAll(file[1], "x");
    close(file[1]);
    EXPECT_EQ(ReadRange(1, 1, 2), std::string("x-\0E", 4));
    CloseBinary(1);
    InstallKeySource(-1);
    close(keys[0]);
    if (!c.keysEnd) close(keys[1]);
  }
}

// A pipe has no path of its own, so it is named through the descriptor that refers to it, as shell
// process substitution does.
TEST_F(BinaryFileTest, AnInheritedPipeIsReadByItsDescriptorName) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  ASSERT_EQ(write(ends[1], "ls", 2), 2);
  close(ends[1]);
  OpenBinary("/proc/self/fd/" + std::to_string(ends[0]), 1);
  close(ends[0]);
  EXPECT_EQ(ReadRange(1, 1, 3), std::string("l-s-\0E", 6));
}

TEST_F(BinaryFileTest, ATerminalIsReadRawAndGivenBackItsMode) {
  const Pty pty = OpenPty();
  const int master = pty.Master;
  const std::string slave = pty.SlaveName;
  ASSERT_FALSE(slave.empty());
  // A second descriptor on the same terminal. Settings belong to the terminal and not to a
  // descriptor, so changes made through the opened file show here, and they can still be read once
  // that file is closed.
  const int observer = OpenSlave(pty);
  ASSERT_GE(observer, 0);
  termios before;
  ASSERT_EQ(tcgetattr(observer, &before), 0);
  // The terminal has to start in line mode, or the checks for raw mode would pass without any
  // change having been made.
  ASSERT_TRUE(before.c_lflag & ICANON);

  OpenBinary(slave, 1);
  termios during;
  ASSERT_EQ(tcgetattr(observer, &during), 0);
  EXPECT_FALSE(during.c_lflag & (ICANON | ECHO | ISIG));
  EXPECT_FALSE(during.c_iflag & ICRNL);
  // The end-of-file character is an ordinary byte now.
  ASSERT_EQ(write(master, "\x04\r", 2), 2);
  // No newline was sent, so line mode would still be waiting for one, and ICRNL would have turned
  // \r into \n.
  EXPECT_EQ(ReadRange(1, 1, 2), "\x04-\r-");

  CloseBinary(1);
  termios after;
  ASSERT_EQ(tcgetattr(observer, &after), 0);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  close(observer);
  close(master);
}

// The terminal that keys are read from, by any of its names, is refused as
// the console is (54), before its settings are touched; another terminal
// opens. Run in a child whose controlling terminal is a pty, as a shell's is.
TEST_F(BinaryFileTest, TheKeysOwnTerminalIsRefusedByEveryName) {
  const Pty keys = OpenPty();
  const Pty other = OpenPty();
  ASSERT_FALSE(keys.SlaveName.empty());
  ASSERT_FALSE(other.SlaveName.empty());
  const std::string text = TextFromChild([&]() -> std::string {
    const int slave = BecomeSessionOnPty(keys, true);
    termios before{};
    tcgetattr(slave, &before);
    struct Case {
      const char* label;
      std::string name;
      int keysFd;  // where the keys come from
    };
    int redirected[2];
    // The child leaves with a status of its own, because an assertion that failed in here would
    // not be recorded in the parent.
    if (pipe(redirected) != 0) _exit(101);
    // The second and last rows open the same name and differ in where the keys come from. /dev/tty
    // is refused while keys are read from it and opens once they come from a pipe, so the rule
    // follows the key source and not the name.
    const Case cases[] = {
        {"its own name", keys.SlaveName, STDIN_FILENO},
        {"the controlling terminal", "/dev/tty", STDIN_FILENO},
        {"standard input's descriptor", "/proc/self/fd/0", STDIN_FILENO},
        {"the descriptor keys are read from", "/dev/fd/" + std::to_string(slave), STDIN_FILENO},
        {"another terminal", other.SlaveName, STDIN_FILENO},
        {"the terminal, keys from a pipe", "/dev/tty", redirected[0]},
    };
    std::string report;
    for (const Case& c : cases) {
      // The source is installed before each open, since the refusal is decided against the one in
      // force.
      InstallKeySource(c.keysFd);
      report += std::string(c.label) + ": " + std::to_string(ErrorNumberOf([&] { OpenBinary(c.name, 1); }));
      termios during{};
      tcgetattr(slave, &during);
      // Raw while open as the file; never when refused.
      if (during.c_lflag != before.c_lflag) report += " raw";
      report += "; ";
      // Closing gives the terminal its settings back, so the next row is again compared with an
      // unchanged state.
      ErrorNumberOf([] { CloseAllFiles(); });
    }
    return report;
  });
  close(keys.Master);
  close(other.Master);
  EXPECT_EQ(text,
            "its own name: 54; the controlling terminal: 54; standard input's descriptor: 54; "
            "the descriptor keys are read from: 54; another terminal: 0; "
            "the terminal, keys from a pipe: 0 raw; ");
}

// The pipe, FIFO or socket that keys are read from, by any of its names, is
// refused as the keys' terminal is (54); a stored file that keys are read
// from opens, and so does another pipe. In a child, whose standard input
// each case sets.
TEST_F(BinaryFileTest, TheKeysOwnPipeIsRefusedByEveryName) {
  const std::string fifo = tree.Path("touches");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string stored = tree.Write("notes.txt", "abc");
  const std::string text = TextFromChild([&]() -> std::string {
    int keysPipe[2];
    int otherPipe[2];
    int sockets[2];
    if (pipe(keysPipe) != 0 || pipe(otherPipe) != 0 || socketpair(AF_UNIX, SOCK_STREAM, 0, sockets) != 0) _exit(101);
    const int fifoKeys = open(fifo.c_str(), O_RDWR | O_NONBLOCK);
    const int storedKeys = open(stored.c_str(), O_RDONLY);
    const int nullKeys = open("/dev/null", O_RDONLY);
    if (fifoKeys < 0 || storedKeys < 0 || nullKeys < 0) _exit(102);
    struct Case {
      const char* label;
      int keys;  // standard input, where the keys come from
      std::string name;
    };
    const Case cases[] = {
        {"pipe as /dev/stdin", keysPipe[0], "/dev/stdin"},
        {"pipe as /proc/self/fd/0", keysPipe[0], "/proc/self/fd/0"},
        {"pipe as /dev/fd/0", keysPipe[0], "/dev/fd/0"},
        {"FIFO by its path", fifoKeys, fifo},
        {"FIFO as /dev/stdin", fifoKeys, "/dev/stdin"},
        {"socket as /dev/stdin", sockets[0], "/dev/stdin"},
        {"another pipe", keysPipe[0], "/proc/self/fd/" + std::to_string(otherPipe[0])},
        {"stored file by its path", storedKeys, stored},
        {"stored file as /dev/stdin", storedKeys, "/dev/stdin"},
        {"null device as /dev/stdin", nullKeys, "/dev/stdin"},
    };
    std::string report;
    for (const Case& c : cases) {
      if (dup2(c.keys, STDIN_FILENO) != STDIN_FILENO) _exit(103);
      InstallKeySource(STDIN_FILENO);
      report += std::string(c.label) + ": " + std::to_string(ErrorNumberOf([&] { OpenBinary(c.name, 1); })) + "; ";
      ErrorNumberOf([] { CloseAllFiles(); });
    }
    return report;
  });
  // A socket cannot be opened by name at all (68), whoever reads it.
  EXPECT_EQ(text,
            "pipe as /dev/stdin: 54; pipe as /proc/self/fd/0: 54; pipe as /dev/fd/0: 54; "
            "FIFO by its path: 54; FIFO as /dev/stdin: 54; socket as /dev/stdin: 68; "
            "another pipe: 0; stored file by its path: 0; stored file as /dev/stdin: 0; "
            "null device as /dev/stdin: 0; ");
}

// The exit status of body run in a forked child: a number up to 255.
int StatusInChild(const std::function<int()>& body) {
  const pid_t child = fork();
  if (child == 0) _exit(body());
  int status = 0;
  // A child ended by a signal gives -1, which no exit status can equal, so a crash fails the row
  // instead of passing for an error number.
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// The error number of opening name as file number 1.
int OpenError(const std::string& name) {
  // On success the file stays open as number 1 and the caller has to close it.
  return ErrorNumberOf([&] { OpenBinary(name, 1); });
}

// The error number of reading position 1 of name, opened as file number 1;
// 255 when it does not open.
int ReadError(const std::string& name) {
  // 255 is not expected by any row, so a file that fails to open cannot be taken for the read
  // failure being tested.
  if (OpenError(name) != 0) return 255;
  std::uint8_t byte = 0;
  return ErrorNumberOf([&] { ReadByteAt(1, 1, byte); });
}

// Failures the host really gives, each with the number of the failure table.
TEST_F(BinaryFileTest, HostFailuresRaiseTheNumbersOfTheFailureTable) {
  CurrentDirectoryKept keptDirectory;
  const Pty pty = OpenPty();
  ASSERT_FALSE(pty.SlaveName.empty());
  struct Case {
    const char* label;
    std::function<int()> failure;
    int expected;
  };
  const Case cases[] = {
      {"open, ENAMETOOLONG: a link to a component too long for the host",
       [&] {
         if (symlink(std::string(NAME_MAX + 1, 'x').c_str(), tree.Path("long").c_str()) != 0) return 255;
         return OpenError(tree.Path("long"));
       },
       64},
      {"open, ELOOP: a link to itself",
       [&] {
         if (symlink("loop", tree.Path("loop").c_str()) != 0) return 255;
         return OpenError(tree.Path("loop"));
       },
       75},
      {"open, ENXIO: a socket",
       [&] {
         const int server = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
         // Bound by a relative name: a socket's path is short, TMPDIR may not be.
         std::filesystem::current_path(tree.Root);
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         std::string("socket").copy(address.sun_path, sizeof address.sun_path - 1);
         bind(server, reinterpret_cast<const sockaddr*>(&address), sizeof address);
         const int error = OpenError(tree.Path("socket"));
         close(server);
         return error;
       },
       68},
      {"open: a relative name in a removed current directory",
       [&] {
         std::filesystem::current_path(tree.MakeDirectory("gone"));
         rmdir(tree.Path("gone").c_str());
         const int error = OpenError("file.txt");
         std::filesystem::current_path(tree.Root);
         return error;
       },
       76},
      {"read, EIO: a stored file whose bytes cannot be read", [] { return ReadError("/proc/self/mem"); }, 57},
      {"read, EINVAL: a stored file read only in whole entries", [] { return ReadError("/proc/self/pagemap"); }, 63},
      {"read, EIO: a terminal read from a background job",
       [&] {
         return StatusInChild([&] {
           BecomeSessionOnPty(pty, false);
           return StatusInChild([&] {
             setpgid(0, 0);  // a job of that session, not in the foreground
             signal(SIGTTIN, SIG_IGN);
             signal(SIGTTOU, SIG_IGN);
             return ReadError(pty.SlaveName);
           });
         });
       },
       57},
      {"open, EIO: a terminal set raw from an orphaned background job",
       [&] {
         return StatusInChild([&] {
           const int slave = BecomeSessionOnPty(pty, false);
           // The session's leader hands the foreground to a job of its own;
           // its own group, whose parent is outside the session, is orphaned.
           int held[2];
           if (pipe(held) != 0) return 254;
           const pid_t job = fork();
           if (job == 0) {
             setpgid(0, 0);
             close(held[1]);
             char ignored = 0;
             _exit(read(held[0], &ignored, 1) == 0 ? 0 : 1);
           }
           setpgid(job, job);
           const int error = tcsetpgrp(slave, job) == 0 ? OpenError(pty.SlaveName) : 253;
           close(held[1]);
           waitpid(job, nullptr, 0);
           return error;
         });
       },
       57},
      {"read, EINVAL: a pipe's wait for its next byte, refused by the host",
       [&] {
         return StatusInChild([&] {
           const HeldKeys keys;
           int ends[2];
           if (pipe(ends) != 0 || OpenError("/proc/self/fd/" + std::to_string(ends[0])) != 0) return 255;
           // Fewer descriptors allowed than the wait watches: ppoll refuses.
           const rlimit few = {3, 3};
           if (setrlimit(RLIMIT_NOFILE, &few) != 0) return 254;
           std::uint8_t byte = 0;
           return ErrorNumberOf([&] { ReadByteAt(1, 1, byte); });
         });
       },
       57},
      {"close all, EIO: the first failure, once every file is closed",
       [&] {
         return StatusInChild([&] {
           const Pty own = OpenPty();
           if (OpenError(own.SlaveName) != 0) return 255;
           ErrorNumberOf([&] { OpenBinary("/dev/null", 2); });
           close(own.Master);
           const int error = ErrorNumberOf([] { CloseAllFiles(); });
           return IsOpen(1) || IsOpen(2) ? 254 : error;
         });
       },
       57},
      {"close, EIO: a terminal hung up before its settings are given back",
       [&] {
         return StatusInChild([&] {
           const Pty own = OpenPty();
           if (OpenError(own.SlaveName) != 0) return 255;
           close(own.Master);
           return ErrorNumberOf([] { CloseBinary(1); });
         });
       },
       57},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(c.failure(), c.expected);
    ErrorNumberOf([] { CloseAllFiles(); });
  }
  close(pty.Master);
}

TEST_F(BinaryFileTest, ClosingAllFreesEveryFileNumber) {
  const std::string file = tree.Write("data.bin", "x");
  OpenBinary(file, 1);
  OpenBinary(file, 200);
  OpenBinary(file, 255);
  CloseAllFiles();
  EXPECT_FALSE(IsOpen(1));
  EXPECT_FALSE(IsOpen(200));
  EXPECT_FALSE(IsOpen(255));
  EXPECT_EQ(ErrorNumberOf([&] { OpenBinary(file, 1); }), 0);
}

}  // namespace
