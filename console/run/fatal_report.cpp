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
#include "console/screen/glyphs.h"
#include "console/tty/console.h"
#include "console/tty/input_pump.h"
#include "console/tty/saved_settings.h"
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
bool IsTheConsole(int fd) {
  const TerminalDevice& terminal = TheConsole().Terminal;
  return HasTerminal(terminal) && IsTheTerminal(terminal, fd);
}

void WriteReportText(std::string_view cp850) {
  if (IsTheConsole(1))
    WriteAtConsoleCursor(cp850);
  else
    WriteToStandardOutput(GlyphText(ConsoleGlyphs(), cp850));
}

// The pause before the key is awaited is a fixed count of idle steps, not
// a time: a count is what the report asks for, so it stays a busy count
// (volatile, so that the compiler keeps every step).
void IdlePause() {
  volatile int steps = 0;
  for (int outer = 0; outer < 200; ++outer)
    for (int inner = 0; inner < 1000; ++inner) steps = steps + 1;
}

// One key from the console on fd 0, not echoed; the keys typed before are
// discarded, and so is the rest of a key that sends several bytes. A stop
// gives the terminal back as it was found at start and takes it again on
// continuing, so that the end still has the settings to give back. A
// termination signal, or the end of the console's input, ends the wait.
void AwaitOneKeyUnechoed() {
  SavedSettings saved;
  if (!saved.Save(0)) return;
  if (saved.Set(UnechoedMode(saved.Settings()))) RepeatUntilTermination([] { return tcflush(0, TCIFLUSH); });
  bool terminalLost = false;
  const StopHooks hooks{[&saved] { saved.GiveBack(); },
                        // Unechoed again from whatever the terminal now is.
                        [&saved, &terminalLost] {
                          if (!saved.Save(0)) {
                            terminalLost = true;
                            return;
                          }
                          saved.Set(UnechoedMode(saved.Settings()));
                        }};
  InputWanted wanted;
  wanted.Present = false;
  wanted.Hooks = &hooks;
  for (;;) {
    const InputEvent event = PumpInput(TheConsole(), wanted).Event;
    if (terminalLost) return;
    if (event == InputEvent::Terminated) {
      saved.GiveBack();
      return;
    }
    // A key, or the end of input or a failing terminal: nothing more to
    // wait for.
    if (event != InputEvent::TimedOut && event != InputEvent::AnswerByte) break;
  }
  saved.GiveBack(true);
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
