// The fatal report: the failures that the trap cannot take, written where
// the user sees them, and on the console a key awaited before the end.
#include "console/run/fatal_report.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <string>

#include "console/files/binary_file.h"
#include "console/tty/console.h"
#include "console/tty/input_pump.h"
#include "console/tty/terminal.h"
#include "console/tty/terminal_calls.h"
#include "console/tty/terminal_modes.h"
#include "console/tty/write_all.h"

namespace {

std::string ReportLine(const ServiceError& error) {
  char place[16];
  std::snprintf(place, sizeof place, "%04X:%04X", static_cast<unsigned>(error.Segment),
                static_cast<unsigned>(error.Offset));
  std::string line = "\r\n";
  line += ErrorMessage(error.Number);
  line += " dans ";
  line += "ligne ";
  line += "0";
  line += " de ";
  line += "module ";
  line += "PARCOURT";
  line += " \x85 l'adresse ";  // a-grave in code page 850
  line += place;
  line += "\r\n";
  return line;
}

// Standard output and input are the terminal that the grid is drawn on.
bool IsTheConsole(int fd) { return HasTerminal() && IsTheTerminal(fd); }

bool StandardOutputIsConsole() { return IsTheConsole(1); }

void WriteReportText(std::string_view cp850) {
  if (StandardOutputIsConsole())
    WriteAtConsoleCursor(cp850);
  else
    WriteToStandardOutput(EncodeText(cp850));
}

// The pause before the key is awaited is a fixed count of idle steps, not
// a time: a count is what the report asks for, so it stays a busy count
// (volatile, so that the compiler keeps every step).
void IdlePause() {
  volatile int steps = 0;
  for (int outer = 0; outer < 200; ++outer)
    for (int inner = 0; inner < 1000; ++inner) steps = steps + 1;
}

// The key wait's settings on the console, at once: waiting for output to
// drain (TCSAFLUSH) would wait as long as the terminal's output is held,
// and no signal ends that. From the background each try stops the
// program; a termination noted ends the tries.
bool SetKeyWaitSettings(const termios& settings) {
  return RepeatUntilTermination([&] { return tcsetattr(0, TCSANOW, &settings); }) == 0;
}

// The settings found when the key wait began, set again, never stopped by
// SIGTTOU: in the background the settings are the foreground's (a shell
// that took the terminal back has set its own), and left alone, as when the
// terminal is given back at the end.
void GiveKeyWaitSettingsBack(const termios& saved, bool discardKeys) {
  const NoStopOnTerminalCalls noStop;
  const pid_t owner = tcgetpgrp(0);
  if (owner >= 0 && owner != getpgrp()) return;
  if (discardKeys) FlushTerminalInput(0);
  SetTerminalSettings(0, TCSANOW, saved);
}

// One key from the console on fd 0, not echoed; the keys typed before are
// discarded, and so is the rest of a key that sends several bytes. A stop
// gives the terminal back as it was found at start and takes it again on
// continuing, so that the end still has the settings to give back. A
// termination signal, or the end of the console's input, ends the wait.
void AwaitOneKeyUnechoed() {
  termios saved{};
  if (!GetTerminalSettings(0, saved)) return;
  termios quiet = UnechoedMode(saved);
  if (SetKeyWaitSettings(quiet)) RepeatUntilTermination([] { return tcflush(0, TCIFLUSH); });
  bool terminalLost = false;
  const StopHooks hooks{
      [&saved] { GiveKeyWaitSettingsBack(saved, false); },
      // Unechoed again from whatever the terminal now is.
      [&saved, &quiet, &terminalLost] {
        if (!GetTerminalSettings(0, saved)) {
          terminalLost = true;
          return;
        }
        quiet = UnechoedMode(saved);
        SetKeyWaitSettings(quiet);
      }};
  InputWanted wanted;
  wanted.Present = false;
  wanted.Hooks = &hooks;
  for (;;) {
    const InputEvent event = PumpInput(wanted).Event;
    if (terminalLost) return;
    if (event == InputEvent::KeyByte) break;
    if (event == InputEvent::Terminated) {
      GiveKeyWaitSettingsBack(saved, false);
      return;
    }
    // The end of input or a failing terminal: nothing to wait for.
    if (event != InputEvent::TimedOut && event != InputEvent::AnswerByte) break;
  }
  GiveKeyWaitSettingsBack(saved, true);
}

}  // namespace

void WriteToStandardOutput(std::string_view bytes) {
  // A closed or broken standard output, or a termination while it takes
  // nothing: the report is given up.
  WriteAll(1, bytes, RoomWait::UntilTermination);
}

void FatalErrorReport(const ServiceError& error) {
  WriteReportText(ReportLine(error));
  try {
    CloseAllFiles();
  } catch (const ServiceError&) {
    // Already reporting: a file that will not close changes nothing now.
  }
  // Only on the console itself: another terminal, a file or a pipe as
  // either stream gets no prompt and no wait.
  if (IsTheConsole(0) && IsTheConsole(1)) {
    WriteReportText("\r\nAppuyez sur une touche pour retourner au syst\x8Ame");  // e-grave
    IdlePause();
    AwaitOneKeyUnechoed();
    WriteReportText("\r\n");
  }
}

