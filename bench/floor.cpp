// Floor measurements for the benchmark driver.
//
//   floor pread FILE COUNT   time COUNT one-byte pread(2) calls at successive
//                            offsets (wrapping at the file's end); prints the
//                            median cost of one call in nanoseconds, measured
//                            over batches so the clock read does not dominate.
//   floor pread-idle FILE N REPS MS
//                            REPS times: sleep MS milliseconds, then time N
//                            one-byte preads, as a page turn does after a key
//                            wait; prints the median cost of one call in ns.
//   floor echo               the trivial terminal program: raw mode, writes
//                            one byte at start, then echoes every byte it reads
//                            until 'q' or the end of input.
#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

std::int64_t NowNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return std::int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

// One-byte preads walking through a file, wrapping at its end, as the
// viewer reads a page.
struct ByteWalker {
  int fd = -1;
  off_t size = 1;
  off_t offset = 0;
  unsigned checksum = 0;

  bool Open(const char* path) {
    fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      std::perror(path);
      return false;
    }
    struct stat info {};
    fstat(fd, &info);
    size = std::max<off_t>(info.st_size, 1);
    return true;
  }
  // Times `calls` reads; the cost of one in ns, or a negative value when a read failed.
  double TimeReads(long calls) {
    unsigned char byte = 0;
    const std::int64_t start = NowNs();
    for (long i = 0; i < calls; ++i) {
      if (pread(fd, &byte, 1, offset) < 0) {
        std::perror("pread");
        return -1;
      }
      checksum += byte;
      offset = (offset + 1) % size;
    }
    return double(NowNs() - start) / double(calls);
  }
  ~ByteWalker() {
    if (fd >= 0) close(fd);
  }
};

int MeasurePread(const char* path, long count) {
  ByteWalker walker;
  if (!walker.Open(path)) return 1;
  constexpr long kBatch = 1000;
  std::vector<double> per_call;
  for (long done = 0; done < count; done += kBatch) {
    const double cost = walker.TimeReads(kBatch);
    if (cost < 0) return 1;
    per_call.push_back(cost);
  }
  std::sort(per_call.begin(), per_call.end());
  std::printf("%.1f %.1f %u\n", per_call[per_call.size() / 2], per_call.front(), walker.checksum & 1);
  return 0;
}

int MeasurePreadAfterIdle(const char* path, long calls, long repetitions, long sleep_ms) {
  ByteWalker walker;
  if (!walker.Open(path)) return 1;
  std::vector<double> per_call;
  for (long rep = 0; rep < repetitions; ++rep) {
    const timespec pause{sleep_ms / 1000, (sleep_ms % 1000) * 1'000'000};
    nanosleep(&pause, nullptr);
    const double cost = walker.TimeReads(calls);
    if (cost < 0) return 1;
    per_call.push_back(cost);
  }
  std::sort(per_call.begin(), per_call.end());
  std::printf("%.1f %u\n", per_call[per_call.size() / 2], walker.checksum & 1);
  return 0;
}

void WriteAll(const char* bytes, size_t length) {
  while (length > 0) {
    const ssize_t written = write(STDOUT_FILENO, bytes, length);
    if (written < 0) return;
    bytes += written;
    length -= size_t(written);
  }
}

int Echo() {
  termios saved{};
  const bool is_terminal = tcgetattr(STDIN_FILENO, &saved) == 0;
  if (is_terminal) {
    termios raw = saved;
    cfmakeraw(&raw);
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  }
  WriteAll("R", 1);
  char byte = 0;
  while (read(STDIN_FILENO, &byte, 1) == 1 && byte != 'q') WriteAll(&byte, 1);
  if (is_terminal) tcsetattr(STDIN_FILENO, TCSANOW, &saved);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "pread") == 0) return MeasurePread(argv[2], std::atol(argv[3]));
  if (argc == 6 && std::strcmp(argv[1], "pread-idle") == 0)
    return MeasurePreadAfterIdle(argv[2], std::atol(argv[3]), std::atol(argv[4]), std::atol(argv[5]));
  if (argc == 2 && std::strcmp(argv[1], "echo") == 0) return Echo();
  std::fprintf(stderr, "usage: floor pread FILE COUNT | floor pread-idle FILE N REPS MS | floor echo\n");
  return 2;
}
