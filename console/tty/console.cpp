// The one text screen and the terminal it is drawn on: the screen's
// operations act on the model; frames are drawn only when presented.
#include "console/tty/console.h"

#include <algorithm>
#include <optional>

#include "console/screen/glyphs.h"
#include "console/screen/renderer.h"
#include "console/tty/charset.h"
#include "console/tty/key_input.h"
#include "console/tty/terminal.h"
#include "console/tty/terminal_calls.h"
#include "console/tty/width_probe.h"

struct Console::State {
  TextScreen Screen;
  RendererState Renderer;
  bool Started = false;  // the first screen operation has run
  bool Ended = false;    // RestoreConsole has run
  // Plain text was written over the grid (the fatal report): no more frames,
  // and the cursor stays where the text ended.
  bool TextWritten = false;
  bool GlyphsNarrowed = false;  // ambiguous glyphs drawn as one-cell look-alikes
};

namespace {

Console::State* g_current = nullptr;

// The console that the procedures act on.
Console::State& Current() { return *g_current; }

void ReadSize() {
  TerminalSize size = ReadTerminalSize();
  Current().Renderer.TerminalRows = size.Rows;
  Current().Renderer.TerminalColumns = size.Columns;
}

// The first screen operation takes the terminal over.
void StartScreen() {
  if (Current().Started || Current().Ended) return;
  Current().Started = true;
  if (!HasTerminal()) return;
  ReadSize();
  Current().Renderer.NeedsFullRedraw = true;
  ActivateTerminal();
}

bool Drawing() { return HasTerminal() && TerminalActive() && !Current().TextWritten; }

// The terminal cursor at the grid's cursor; the pending-wrap position shows
// in the last column.
void PlaceCursorAtGridCursor() {
  const TextScreen& screen = Current().Screen;
  WriteToTerminal(MoveTerminalCursor(screen.Row, std::min(screen.Column, TextScreen::Width), Current().Renderer));
}

}  // namespace

Console::Console() : state_(std::make_unique<State>()) {
  // The terminal's record and the width probe start afresh with it.
  ForgetTerminal();
  SetWidthProbeGlyph({});
  g_current = state_.get();
}

Console::~Console() {
  ForgetTerminal();
  if (g_current == state_.get()) g_current = nullptr;
}

TextScreen& Screen() { return Current().Screen; }

void InitConsole() {
  OpenTerminal();
  // Built once at start-up: frames only look glyphs up.
  Current().Renderer.Glyphs = GlyphsOf(TerminalCharacterSet(), AmbiguousWidth::OneCell);
  const std::optional<std::uint8_t> probe = WidthProbeByte(Current().Renderer.Glyphs);
  SetWidthProbeGlyph(probe ? GlyphBytes(Current().Renderer.Glyphs, *probe) : std::string_view{});
}

void ClearScreen() {
  StartScreen();
  Current().Screen.ClearScreen();
}

void SetPrintArea(int top, int bottom) {
  StartScreen();
  Current().Screen.SetPrintArea(top, bottom);
}

void Locate(std::optional<int> row, std::optional<int> column) {
  StartScreen();
  Current().Screen.Locate(row, column);
}

void PrintText(std::string_view text, bool endLine) {
  StartScreen();
  Current().Screen.PrintText(text, endLine);
}

void PrintInteger(std::int64_t value) {
  StartScreen();
  Current().Screen.PrintInteger(value);
}

int CursorRow() {
  StartScreen();
  return Current().Screen.CursorRow();
}

void PresentScreen() {
  if (!Drawing()) return;
  if (TerminalDrawsAmbiguousWide() && !Current().GlyphsNarrowed) {
    // Wide ambiguous glyphs would push the rest of their row out of place.
    Current().GlyphsNarrowed = true;
    Current().Renderer.Glyphs = GlyphsOf(TerminalCharacterSet(), AmbiguousWidth::TwoCells);
    Current().Renderer.NeedsFullRedraw = true;
  }
  // A frame abandoned part way (a termination while the output is held):
  // the last one is drawn whole.
  if (!WriteToTerminal(RenderFrame(Current().Screen, Current().Renderer))) Current().Renderer.NeedsFullRedraw = true;
}

void RestoreConsole() noexcept {
  if (Current().Ended) return;
  Current().Ended = true;
  BoundTerminalWrites();
  const NoStopOnTerminalCalls noStop;
  try {
    if (!TerminalActive()) return;
    if (Drawing()) {
      PresentScreen();
      PlaceCursorAtGridCursor();
    }
    DiscardAwaitedTerminalAnswer();
    // The width probe's answer may come in only with that last answer (keys
    // typed ahead were read before it): the frame left behind is drawn again
    // in one-cell look-alikes.
    if (Drawing() && TerminalDrawsAmbiguousWide() && !Current().GlyphsNarrowed) {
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
  const NoStopOnTerminalCalls noStop;
  if (Drawing()) PlaceCursorAtGridCursor();
  DeactivateTerminal();
  Current().Renderer.NeedsFullRedraw = true;
}

void ResumeConsole() {
  // Nothing waits once RestoreConsole ran, so no continue comes after it.
  if (!Current().Started || !HasTerminal()) return;
  ReadSize();
  RenewTerminal();
  Current().Renderer.NeedsFullRedraw = true;
  PresentScreen();
}

void ConsoleResized() {
  if (!HasTerminal()) return;
  ReadSize();
  Current().Renderer.NeedsFullRedraw = true;
  PresentScreen();
}

std::string EncodeText(std::string_view cp850) {
  return Cp850TextInSet(TerminalCharacterSet(), cp850,
                        Current().GlyphsNarrowed ? AmbiguousWidth::TwoCells : AmbiguousWidth::OneCell);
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
  Current().TextWritten = true;
}
