#pragma once
// A real xterm, as the distribution ships it, on a private virtual X server.
// The terminal runs a wrapper script that records `stty -g` before and after
// the program and its exit status; keys are typed through the X server's test
// extension, exactly as a keyboard would. What the program shows cannot be
// read back from xterm, so the observable is the program's own course: the
// bytes it has taken from its terminal, whether it waits, whether it ended.

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

using namespace std::chrono_literals;

class XtermSession {
 public:
  // Empty when Xvfb, xterm and xdotool are all there; else what is missing.
  static std::string MissingTools();

  XtermSession();
  ~XtermSession();
  XtermSession(const XtermSession&) = delete;
  XtermSession& operator=(const XtermSession&) = delete;

  std::string InWorkDir(const std::string& name) const;

  // Starts an 80x25 xterm running program with args, and waits until the
  // program has started; false when it did not within the limit.
  bool Start(const std::string& program, const std::vector<std::string>& args,
             const std::vector<std::string>& xtermOptions = {});

  // Types one key (an X keysym name such as "space" or "Escape").
  void TypeKey(const std::string& keysym);

  // Waits until the program is asleep in a key wait with nothing left in its
  // terminal's input queue, having made more than `readBefore` read calls
  // (ReadCount() taken before the key). False when it ended instead or the
  // limit passed.
  bool WaitUntilIdle(long long readBefore = -1, std::chrono::milliseconds limit = 20s);
  // The read calls the program has made so far, -1 when it is gone.
  long long ReadCount() const;

  bool Running() const;
  bool WaitForExit(std::chrono::milliseconds limit = 20s);
  int ExitStatus() const;  // -1 before the program ended
  std::string SttyBefore() const;
  std::string SttyAfter() const;

 private:
  std::string ReadWorkFile(const std::string& name) const;
  pid_t ProgramPid() const;
  std::string xdotool(const std::vector<std::string>& args) const;

  std::string dir_;
  std::string display_;
  pid_t xvfb_ = -1;
  pid_t xterm_ = -1;
  std::string window_;
};
