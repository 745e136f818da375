// --help and --version as a script meets them: no terminal at all, output
// to a pipe, in an empty directory that must stay empty.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/io.h"
#include "tests/support/temporary.h"

namespace {

struct Outcome {
  int status = -1;
  std::string output;
  std::vector<std::string> leftInDirectory;
};

// Sets up standard output in the child, in the fresh directory, just before
// parcourt starts; without one, standard output is a pipe that is read whole.
using OutputInChild = std::function<void()>;

// Runs parcourt with one argument in a fresh directory, in a session of its
// own (so without a controlling terminal), standard input from /dev/null.
Outcome RunWithoutTerminal(const std::string& argument, const std::string& locale, const OutputInChild& output = {}) {
  std::string pattern = TemporaryFolder() + "/parcourt-usage-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) return {};
  const std::string directory = pattern;
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return {};
  pid_t child = fork();
  if (child == 0) {
    setsid();
    if (!output) dup2(pipeFds[1], 1);
    close(pipeFds[0]);
    close(pipeFds[1]);
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 2);
    if (chdir(directory.c_str()) != 0) _exit(126);
    if (output) output();
    const std::string localeVariable = "LC_ALL=" + locale;
    char* const argv[] = {const_cast<char*>(PARCOURT_BINARY), const_cast<char*>(argument.c_str()), nullptr};
    char* const envp[] = {const_cast<char*>(localeVariable.c_str()), nullptr};
    execve(PARCOURT_BINARY, argv, envp);
    _exit(127);
  }
  close(pipeFds[1]);
  Outcome outcome;
  outcome.output = ReadAllFrom(pipeFds[0]);
  close(pipeFds[0]);
  int waitStatus = 0;
  while (waitpid(child, &waitStatus, 0) < 0 && errno == EINTR) {
  }
  outcome.status = WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : 128 + WTERMSIG(waitStatus);
  for (const auto& entry : std::filesystem::directory_iterator(directory))
    outcome.leftInDirectory.push_back(entry.path().filename().string());
  std::filesystem::remove_all(directory);
  return outcome;
}

// In UTF-8 whether the locale is installed or only named (no machine has
// xx_XX).
TEST(UsageProcess, HelpPrintsTheUsageAndCreatesNothing) {
  for (const char* locale : {"C.UTF-8", "xx_XX.UTF-8"}) {
    SCOPED_TRACE(locale);
    Outcome outcome = RunWithoutTerminal("--help", locale);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_TRUE(outcome.output.starts_with("Utilisation : parcourt FICHIER\n")) << outcome.output;
    EXPECT_NE(outcome.output.find("Échap"), std::string::npos) << outcome.output;
    EXPECT_NE(outcome.output.find("man parcourt"), std::string::npos) << outcome.output;
    EXPECT_TRUE(outcome.leftInDirectory.empty()) << outcome.leftInDirectory.front();
  }
}

TEST(UsageProcess, VersionPrintsTheNameAndVersionAndCreatesNothing) {
  Outcome outcome = RunWithoutTerminal("--version", "C.UTF-8");
  EXPECT_EQ(outcome.status, 0);
  EXPECT_TRUE(std::regex_search(outcome.output, std::regex("^PARCOURT [0-9]+\\.[0-9]+(\\.[0-9]+)*\n")))
      << outcome.output;
  EXPECT_TRUE(outcome.leftInDirectory.empty()) << outcome.leftInDirectory.front();
}

TEST(UsageProcess, HelpInAnAsciiLocaleHasNoAccentedByte) {
  Outcome outcome = RunWithoutTerminal("--help", "C");
  EXPECT_EQ(outcome.status, 0);
  EXPECT_NE(outcome.output.find("Echap"), std::string::npos) << outcome.output;
  for (char byte : outcome.output) EXPECT_LT(static_cast<unsigned char>(byte), 128) << outcome.output;
}

// The short forms stay file names: the missing name is created, in upper
// case, and nothing is printed.
TEST(UsageProcess, ShortFormsAreFileNames) {
  for (const std::string argument : {"-h", "-V", "--HELP"}) {
    Outcome outcome = RunWithoutTerminal(argument, "C.UTF-8");
    EXPECT_EQ(outcome.status, 0) << argument;
    EXPECT_EQ(outcome.output, "") << argument;
    std::string upper = argument;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(outcome.leftInDirectory, std::vector<std::string>{upper}) << argument;
  }
}

// Output that cannot be written ends the answer, never the status: a file
// over the size limit (no SIGXFSZ), a full disk, output closed, a pipe whose
// reader has gone (no SIGPIPE). The child starts with both signals at their
// default action, as a shell gives them.
TEST(UsageProcess, AFailedWriteStillEndsWithStatusZero) {
  struct Case {
    const char* name;
    OutputInChild output;
  };
  const Case cases[] = {
      {"file size limit 0",
       [] {
         const rlimit none{0, 0};
         setrlimit(RLIMIT_FSIZE, &none);
         dup2(open("out", O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
       }},
      {"full disk", [] { dup2(open("/dev/full", O_WRONLY), 1); }},
      {"output closed", [] { close(1); }},
      {"pipe whose reader has gone",
       [] {
         int fds[2];
         if (pipe(fds) != 0) _exit(125);
         close(fds[0]);
         dup2(fds[1], 1);
       }},
  };
  for (const char* argument : {"--help", "--version"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(argument) + ", " + c.name);
      const OutputInChild output = [&c] {
        signal(SIGPIPE, SIG_DFL);
        signal(SIGXFSZ, SIG_DFL);
        c.output();
      };
      EXPECT_EQ(RunWithoutTerminal(argument, "C.UTF-8", output).status, 0);
    }
  }
}

// Standard output open for reading only, the read end of a pipe whose
// writer stays open: no byte can ever go, so the text is given up at once
// instead of waiting for room that never comes.
TEST(UsageProcess, OutputOpenForReadingOnlyIsGivenUpAtOnce) {
  int fds[2];
  ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
  auto run = std::async(std::launch::async,
                        [&fds] { return RunWithoutTerminal("--help", "C.UTF-8", [&fds] { dup2(fds[0], 1); }); });
  const bool ended = run.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  // The writer gone: a write that still waits sees the hang-up and ends.
  close(fds[1]);
  close(fds[0]);
  EXPECT_TRUE(ended) << "it waited for room";
  EXPECT_EQ(run.get().status, 0);
}

}  // namespace
