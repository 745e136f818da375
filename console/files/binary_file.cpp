#include "console/files/binary_file.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#include <cerrno>
#include <new>

#include "console/base/failure_numbers.h"
#include "console/base/service_error.h"
#include "console/files/file_names.h"
#include "console/files/files_state.h"
#include "console/files/kept_bytes.h"
#include "console/tty/console_state.h"
#include "console/tty/file_input_wait.h"
#include "console/tty/key_input.h"
#include "console/tty/same_terminal.h"
#include "console/tty/terminal.h"
#include "console/tty/terminal_calls.h"
#include "console/tty/terminal_modes.h"

namespace {

bool IsFileNumber(int fileNumber) { return fileNumber >= 1 && fileNumber <= kLastFileNumber; }

FileSlot& OpenSlot(int fileNumber) {
  FilesState& files = TheFiles();
  if (!IsFileNumber(fileNumber) || !files.Slots[static_cast<std::size_t>(fileNumber)].InUse)
    throw ServiceError(Failure::kBadFileNameOrNumber);
  return files.Slots[static_cast<std::size_t>(fileNumber)];
}

bool IsRefusal(int error) { return error == EACCES || error == EPERM || error == EROFS || error == ETXTBSY; }

// Never blocks in open itself (a FIFO without a writer, a serial line
// without carrier), and tries again after an interruption; the caller
// clears O_NONBLOCK afterwards.
int OpenWithoutWaiting(const std::string& path, int flags, mode_t mode = 0) {
  // Without access-time updates where the owner may ask for that: reading
  // leaves the file's times alone, and each one-byte read skips the update.
  int extra = O_NOATIME;
  for (;;) {
    const int fd = open(path.c_str(), flags | extra | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, mode);
    if (fd >= 0) return fd;
    if (errno == EPERM && extra != 0) {
      extra = 0;  // not the owner: open as usual
      continue;
    }
    if (errno != EINTR) return fd;
  }
}

[[noreturn]] void RaiseOpenFailure(int error) {
  switch (error) {
    case EMFILE:
    case ENFILE: throw ServiceError(Failure::kTooManyFiles);
    case EIO: throw ServiceError(Failure::kDeviceIoError);
    case ENXIO:
    case ENODEV: throw ServiceError(Failure::kDeviceUnavailable);
    case ENAMETOOLONG: throw ServiceError(Failure::kBadFileName);
    case ENOTDIR: throw ServiceError(Failure::kPathNotFound);
    default: throw ServiceError(Failure::kPathFileAccessError);
  }
}

bool DirectoryPartExists(const std::string& path) {
  const std::string::size_type slash = path.rfind('/');
  const std::string directory = slash == 0 ? "/" : path.substr(0, slash);
  struct stat status;
  return stat(directory.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// Creates path empty. A file of that name made meanwhile by another program
// is left as it is: O_EXCL, never O_TRUNC.
void CreateEmptyFile(const std::string& path) {
  const int fd = OpenWithoutWaiting(path, O_WRONLY | O_CREAT | O_EXCL, 0666);
  if (fd >= 0) {
    close(fd);
    return;
  }
  switch (errno) {
    case EEXIST: return;
    case EMFILE:
    case ENFILE:
    case ENOSPC:
    case EDQUOT: throw ServiceError(Failure::kTooManyFiles);
    case ENOENT: throw ServiceError(Failure::kFileNotFound);
    case EROFS: throw ServiceError(Failure::kPermissionDenied);
    case EIO: throw ServiceError(Failure::kDeviceIoError);
    case ENAMETOOLONG: throw ServiceError(Failure::kBadFileName);
    default: throw ServiceError(Failure::kPathFileAccessError);
  }
}

// Read-only, else write-only; a missing file in an existing directory is
// created first. A file that may be read is never held open for writing:
// a program shown can still be run, and closing it is no write to watchers.
int OpenInFirstAllowedMode(const std::string& path) {
  bool created = false;
  for (const int mode : {O_RDONLY, O_WRONLY}) {
    int fd = OpenWithoutWaiting(path, mode);
    int error = errno;
    if (fd < 0 && error == ENOENT && !created) {
      if (!DirectoryPartExists(path)) throw ServiceError(Failure::kPathNotFound);
      CreateEmptyFile(path);
      created = true;
      fd = OpenWithoutWaiting(path, mode);
      error = errno;
    }
    if (fd >= 0) return fd;
    if (error == ENOENT) throw ServiceError(Failure::kFileNotFound);
    if (!IsRefusal(error)) RaiseOpenFailure(error);
  }
  // Refused in every mode; lock conflicts cannot be told apart here.
  throw ServiceError(Failure::kPathFileAccessError);
}

int OpenHostFile(const std::string& path) {
  // A FIFO opened for writing as well would never see its end.
  struct stat status;
  if (stat(path.c_str(), &status) == 0 && S_ISFIFO(status.st_mode)) {
    const int fd = OpenWithoutWaiting(path, O_RDONLY);
    if (fd < 0) RaiseOpenFailure(errno);
    return fd;
  }
  return OpenInFirstAllowedMode(path);
}

[[noreturn]] void CloseAndRaise(int fd, int number) {
  close(fd);
  throw ServiceError(number);
}

[[noreturn]] void RaiseReadFailure(int error, bool isDevice) {
  if (error == EBADF || error == EISDIR) throw ServiceError(Failure::kPathFileAccessError);
  if (isDevice || error == EIO) throw ServiceError(Failure::kDeviceIoError);
  if (error == EINVAL) throw ServiceError(Failure::kBadRecordNumber);
  throw ServiceError(Failure::kPathFileAccessError);
}

// Gives a terminal its mode back and closes; the record is already free.
void CloseSlotHandle(FileSlot& slot) {
  const OpenFileRecord record = slot.Record;
  int error = 0;
  if (!slot.TerminalSettings.GiveBack()) error = errno;
  // After EINTR the descriptor is gone all the same on this host.
  if (close(record.Handle) != 0 && errno != EINTR && error == 0) error = errno;
  if (error != 0) RaiseReadFailure(error, record.IsDevice);
}

// A name that names a directory (it ends in a separator, "." or "..") is
// never created as a file: a directory raises 75 as any directory does; a
// missing one, or a file named as a directory, is a path not found.
[[noreturn]] void RaiseForDirectoryName(const std::string& path) {
  struct stat status;
  if (stat(path.c_str(), &status) == 0)
    throw ServiceError(S_ISDIR(status.st_mode) ? Failure::kPathFileAccessError : Failure::kPathNotFound);
  if (errno == ENOENT || errno == ENOTDIR) throw ServiceError(Failure::kPathNotFound);
  RaiseOpenFailure(errno);
}

void RaiseForDeviceWord(std::string_view name, std::string_view word) {
  if (word == "PIPE") throw ServiceError(Failure::kDeviceUnavailable);
  if (word == "COM1" || word == "COM2") {
    if (!IsValidSerialOptions(name.substr(5))) throw ServiceError(Failure::kBadFileName);
    const int port = open(word == "COM1" ? "/dev/ttyS0" : "/dev/ttyS1", O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (port < 0) throw ServiceError(Failure::kDeviceUnavailable);
    close(port);
  }
  throw ServiceError(Failure::kBadFileMode);
}

// Whether fd is the very terminal that keys are read from: its bytes would
// be the keys, and no key could end the program.
bool IsTheKeysTerminal(int fd) { return SameTerminal(fd, KeyInputFd()); }

// Whether the pipe, FIFO or socket opened is the very one that keys are read
// from, by whatever name: each byte would go to one reader or the other. A
// stored file read by both is not (each open reads at its own offset), nor
// is a device such as /dev/null or /dev/zero, which gives every open its own
// bytes.
bool IsTheKeysStream(const struct stat& file) {
  const int keys = KeyInputFd();
  struct stat keysStatus;
  return keys >= 0 && fstat(keys, &keysStatus) == 0 && keysStatus.st_dev == file.st_dev &&
         keysStatus.st_ino == file.st_ino;
}

// Whether fd is the terminal drawn on while its answers are read apart from
// the keys (TerminalAnswerFd).
bool SharesTheTerminalsAnswers(int fd) { return SameTerminal(fd, TerminalAnswerFd(TheConsole().Terminal)); }

}  // namespace

FilesState::~FilesState() {
  for (FileSlot& slot : Slots) {
    if (!slot.InUse) continue;
    try {
      CloseSlotHandle(slot);
    } catch (const ServiceError&) {
      // Nothing left to report to once the run's files go.
    }
  }
}

FilesState& TheFiles() {
  FilesState* files = Files::Current();
  // Every run and every test makes its file table before anything uses it.
  if (files == nullptr) std::abort();
  return *files;
}

void KeepNameAsTyped(std::string_view typed) { TheFiles().NameAsTyped = typed; }

void OpenBinary(std::string_view name, int fileNumber) {
  if (WithoutTrailingBlanks(name).empty()) throw ServiceError(Failure::kBadFileNameOrNumber);
  const std::string_view deviceWord = DeviceWordOf(name);
  const std::string path = deviceWord.empty() ? ResolveName(name, TheFiles().NameAsTyped) : std::string();
  if (!IsFileNumber(fileNumber)) throw ServiceError(Failure::kBadFileNameOrNumber);
  if (TheFiles().Slots[static_cast<std::size_t>(fileNumber)].InUse) throw ServiceError(Failure::kFileAlreadyOpen);
  if (!deviceWord.empty()) RaiseForDeviceWord(name, deviceWord);
  if (NamesADirectory(name)) RaiseForDirectoryName(path);

  const int fd = OpenHostFile(path);
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0) CloseAndRaise(fd, Failure::kPathFileAccessError);
  struct stat status;
  if (fstat(fd, &status) != 0 || S_ISDIR(status.st_mode)) CloseAndRaise(fd, Failure::kPathFileAccessError);
  const bool isDevice = S_ISCHR(status.st_mode) || S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode);
  // The keys' own terminal is the console, whose device word raises 54 too;
  // so is the keys' own pipe.
  if (S_ISCHR(status.st_mode) && IsTheKeysTerminal(fd)) CloseAndRaise(fd, Failure::kBadFileMode);
  if ((S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode)) && IsTheKeysStream(status))
    CloseAndRaise(fd, Failure::kBadFileMode);

  FileSlot slot;
  slot.Kept = KeptBytes(TheFiles().KeptBytesCapacity);
  slot.Record.Handle = fd;
  slot.Record.IsDevice = isDevice;
  slot.IsFifo = S_ISFIFO(status.st_mode);
  slot.SharesTheTerminalsAnswers = S_ISCHR(status.st_mode) && SharesTheTerminalsAnswers(fd);
  if (S_ISCHR(status.st_mode) && isatty(fd)) {
    if (!slot.TerminalSettings.Save(fd)) CloseAndRaise(fd, Failure::kDeviceIoError);
    if (!slot.TerminalSettings.Set(RawInputMode(slot.TerminalSettings.Settings())))
      CloseAndRaise(fd, Failure::kDeviceIoError);
  }
  slot.InUse = true;
  TheFiles().Slots[static_cast<std::size_t>(fileNumber)] = std::move(slot);
}

namespace {

// The next byte of a device, in sequence. When none is there yet, the wait
// is the console's (file_input_wait.h): the screen shown, keys and signals
// watched. outcome: EscTyped when an Esc key came meanwhile, InputEnded when
// no key can come any more; no byte is read then.
ssize_t ReadDeviceByte(FileSlot& slot, std::uint8_t& buffer, ReadOutcome& outcome) {
  const int fd = slot.Record.Handle;
  if (!slot.ReadsWithoutWaiting) {
    const int flags = fcntl(fd, F_GETFL);
    slot.ReadsWithoutWaiting = flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
  }
  // What the last wait saw of the file: a FIFO that reads no byte is at its
  // end once a hang-up was seen with nothing to read (a writer came and
  // went, as a blocking reader sees it), and waits for its first writer
  // while nothing is seen.
  short seen = 0;
  for (;;) {
    // While the terminal's answers are due, they are read first, apart.
    if (!slot.SharesTheTerminalsAnswers || !TerminalAnswerAwaited(TheConsole().Terminal)) {
      const ssize_t count = read(fd, &buffer, 1);
      if (count == 0 && slot.IsFifo) {
        if ((seen & POLLHUP) && !(seen & POLLIN)) return 0;
      } else if (count >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
        return count;
      }
    }
    const FileInputWaited waited = AwaitFileInput(fd, slot.SharesTheTerminalsAnswers);
    switch (waited.End) {
      case FileInputWait::Readable: seen = waited.Events; break;
      case FileInputWait::EscTyped: outcome = ReadOutcome::EscTyped; return 0;
      case FileInputWait::KeysEnded: outcome = ReadOutcome::InputEnded; return 0;
      case FileInputWait::Failed: return -1;  // errno says why
    }
  }
}

// One read of the host, tried again after an interruption: the byte at
// position of a stored file, the next byte of a device. Whether a byte came
// (none when the wait for a device ended otherwise: outcome says how).
bool ReadFromHost(FileSlot& slot, std::int64_t position, std::uint8_t& buffer, ReadOutcome& outcome) {
  const OpenFileRecord& record = slot.Record;
  for (;;) {
    const ssize_t count = record.IsDevice ? ReadDeviceByte(slot, buffer, outcome)
                                          : pread(record.Handle, &buffer, 1, static_cast<off_t>(position - 1));
    if (count >= 0) return count == 1;
    if (errno != EINTR) RaiseReadFailure(errno, record.IsDevice);
  }
}

// A device read at a position: a byte it delivered before comes from what
// is kept; a position further on takes the bytes up to it from the device,
// as a stored file of the same bytes would give them. A byte no longer
// kept cannot be had again: 63, as an offset the host refuses.
bool ReadDeviceAt(FileSlot& slot, std::int64_t position, std::uint8_t& buffer, ReadOutcome& outcome) {
  KeptBytes& kept = slot.Kept;
  if (position <= kept.LastPosition()) {
    if (!kept.Holds(position)) throw ServiceError(Failure::kBadRecordNumber);
    buffer = kept.At(position);
    return true;
  }
  while (kept.LastPosition() < position) {
    if (!ReadFromHost(slot, position, buffer, outcome)) return false;
    try {
      kept.Keep(buffer);
    } catch (const std::bad_alloc&) {
      throw ServiceError(Failure::kOutOfMemory);
    }
  }
  return true;
}

}  // namespace

ReadOutcome ReadByteAt(int fileNumber, std::int64_t position, std::uint8_t& buffer) {
  if (position <= 0) throw ServiceError(Failure::kBadRecordNumber);
  FileSlot& slot = OpenSlot(fileNumber);
  ReadOutcome outcome = ReadOutcome::Read;
  const bool delivered = slot.Record.IsDevice ? ReadDeviceAt(slot, position, buffer, outcome)
                                              : ReadFromHost(slot, position, buffer, outcome);
  if (outcome != ReadOutcome::Read) return outcome;
  if (!delivered) buffer = 0;
  slot.Record.EndReached = !delivered;
  return ReadOutcome::Read;
}

bool CanReadAt(int fileNumber, std::int64_t position) {
  const FileSlot& slot = OpenSlot(fileNumber);
  if (position <= 0) return false;
  if (!slot.Record.IsDevice || position > slot.Kept.LastPosition()) return true;
  return slot.Kept.Holds(position);
}

bool AtEnd(int fileNumber) { return OpenSlot(fileNumber).Record.EndReached; }

void CloseBinary(int fileNumber) {
  FileSlot& slot = OpenSlot(fileNumber);
  slot.InUse = false;
  slot.Kept = KeptBytes(kKeptBytesCapacity);
  CloseSlotHandle(slot);
}

void CloseAllFiles() {
  bool failed = false;
  ServiceError firstFailure(0);
  for (int fileNumber = 1; fileNumber <= kLastFileNumber; ++fileNumber) {
    if (!TheFiles().Slots[static_cast<std::size_t>(fileNumber)].InUse) continue;
    try {
      CloseBinary(fileNumber);
    } catch (const ServiceError& error) {
      if (!failed) firstFailure = error;
      failed = true;
    }
  }
  if (failed) throw firstFailure;
}
