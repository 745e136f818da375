// The one text screen and the terminal it is drawn on: the screen's
// operations act on the model; frames are drawn only when presented.
#include "console/tty/console.h"

#include <algorithm>
#include <optional>

#include "console/screen/glyphs.h"
#include "console/screen/renderer.h"
#include "console/tty/charset.h"
#include "console/tty/key_input.h"
#include "console/tty/program_end.h"
#include "console/tty/terminal.h"
#include "console/tty/width_probe.h"

namespace {

struct ConsoleState {
  TextScreen Screen;
  RendererState Renderer;
  bool Started = false;  // the first screen operation has run
  bool Ended = false;    // RestoreConsole has run
  // Plain text was written over the grid (the fatal report): no more frames,
  // and the cursor stays where the text ended.
  bool TextWritten = false;
  bool GlyphsNarrowed = false;  // ambiguous glyphs drawn as one-cell look-alikes
};

ConsoleState g_console;

void ReadSize() {
  TerminalSize size = ReadTerminalSize();
  g_console.Renderer.TerminalRows = size.Rows;
  g_console.Renderer.TerminalColumns = size.Columns;
}

// The first screen operation takes the terminal over.
void StartScreen() {
  if (g_console.Started || g_console.Ended) return;
  g_console.Started = true;
  if (!HasTerminal()) return;
  ReadSize();
  g_console.Renderer.NeedsFullRedraw = true;
  ActivateTerminal();
}

bool Drawing() { return HasTerminal() && TerminalActive() && !g_console.TextWritten; }

// The terminal cursor at the grid's cursor; the pending-wrap position shows
// in the last column.
void PlaceCursorAtGridCursor() {
  const TextScreen& screen = g_console.Screen;
  WriteToTerminal(MoveTerminalCursor(screen.Row, std::min(screen.Column, TextScreen::Width), g_console.Renderer));
}

}  // namespace

TextScreen& Screen() { return g_console.Screen; }

void InitConsole() {
  OpenTerminal();
  // Built once at start-up: frames only look glyphs up.
  g_console.Renderer.Glyphs = GlyphsOf(TerminalCharacterSet(), AmbiguousWidth::OneCell);
  const std::optional<std::uint8_t> probe = WidthProbeByte(g_console.Renderer.Glyphs);
  SetWidthProbeGlyph(probe ? GlyphBytes(g_console.Renderer.Glyphs, *probe) : std::string_view{});
}

void ClearScreen() {
  StartScreen();
  g_console.Screen.ClearScreen();
}

void SetPrintArea(int top, int bottom) {
  StartScreen();
  g_console.Screen.SetPrintArea(top, bottom);
}

void Locate(std::optional<int> row, std::optional<int> column) {
  StartScreen();
  g_console.Screen.Locate(row, column);
}

void PrintText(std::string_view text, bool endLine) {
  StartScreen();
  g_console.Screen.PrintText(text, endLine);
}

void PrintInteger(std::int64_t value) {
  StartScreen();
  g_console.Screen.PrintInteger(value);
}

int CursorRow() {
  StartScreen();
  return g_console.Screen.CursorRow();
}

void PresentScreen() {
  if (!Drawing()) return;
  if (TerminalDrawsAmbiguousWide() && !g_console.GlyphsNarrowed) {
    // Wide ambiguous glyphs would push the rest of their row out of place.
    g_console.GlyphsNarrowed = true;
    g_console.Renderer.Glyphs = GlyphsOf(TerminalCharacterSet(), AmbiguousWidth::TwoCells);
    g_console.Renderer.NeedsFullRedraw = true;
  }
  try {
    WriteToTerminal(RenderFrame(g_console.Screen, g_console.Renderer));
  } catch (const ProgramEnded&) {
    // The frame was abandoned part way: the last one is drawn whole.
    g_console.Renderer.NeedsFullRedraw = true;
    throw;
  }
}

void RestoreConsole() noexcept {
  if (g_console.Ended) return;
  g_console.Ended = true;
  BoundTerminalWrites();
  try {
    if (!TerminalActive()) return;
    // The answers first: a width report among them still narrows the last
    // frame.
    DiscardAwaitedTerminalAnswer();
    if (Drawing()) {
      PresentScreen();
      PlaceCursorAtGridCursor();
    }
    DeactivateTerminal();
  } catch (...) {
    // Out of memory while composing the last frame: still give the
    // terminal's settings back.
    DeactivateTerminal();
  }
}

void SuspendConsole() {
  if (!TerminalActive()) return;
  if (Drawing()) PlaceCursorAtGridCursor();
  DeactivateTerminal();
  g_console.Renderer.NeedsFullRedraw = true;
}

void ResumeConsole() {
  if (!g_console.Started || g_console.Ended || TerminalActive() || !HasTerminal()) return;
  ReadSize();
  ActivateTerminal();
  g_console.Renderer.NeedsFullRedraw = true;
  PresentScreen();
}

void ConsoleResized() {
  if (!HasTerminal()) return;
  ReadSize();
  g_console.Renderer.NeedsFullRedraw = true;
  PresentScreen();
}

std::string EncodeText(std::string_view cp850) {
  return Cp850TextInSet(TerminalCharacterSet(), cp850,
                        g_console.GlyphsNarrowed ? AmbiguousWidth::TwoCells : AmbiguousWidth::OneCell);
}

void WriteAtConsoleCursor(std::string_view cp850) {
  if (!HasTerminal()) return;
  std::string text;
  if (Drawing()) {
    PresentScreen();
    PlaceCursorAtGridCursor();
    // Running text wraps at the margin like any terminal output.
    text += TerminalCodes::kAutowrapOn;
  }
  text += EncodeText(cp850);
  WriteToTerminal(text);
  g_console.TextWritten = true;
}

int ConsoleFd() { return HasTerminal() ? TerminalFd() : -1; }

void ResetConsoleForTest() {
  ForgetTerminal();
  SetWidthProbeGlyph({});
  g_console = ConsoleState{};
}
