// The one text screen and the terminal it is drawn on: the screen's
// operations act on the model; frames are drawn only when presented.
#include "console/tty/console.h"

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "console/screen/glyphs.h"
#include "console/screen/renderer.h"
#include "console/screen/terminal_codes.h"
#include "console/tty/key_input.h"
#include "console/tty/terminal.h"
#include "console/tty/terminal_calls.h"
#include "console/tty/width_probe.h"

namespace {

void ReadSize(ConsoleState& console) {
  const TerminalSize size = ReadTerminalSize(console.Terminal);
  console.Renderer.TerminalRows = size.Rows;
  console.Renderer.TerminalColumns = size.Columns;
}

// The first screen operation takes the terminal over.
ConsoleState& TakeConsole() {
  ConsoleState& console = TheConsole();
  if (console.Taken || console.Ended) return console;
  console.Taken = true;
  if (!HasTerminal(console.Terminal)) return console;
  ReadSize(console);
  console.Renderer.NeedsFullRedraw = true;
  TakeTerminal(console.Terminal, console.Probe);
  return console;
}

bool Drawing(const ConsoleState& console) {
  return HasTerminal(console.Terminal) && TerminalTaken(console.Terminal) && !console.TextWritten;
}

// The terminal cursor at the grid's cursor; the pending-wrap position shows
// in the last column.
void PlaceCursorAtGridCursor(ConsoleState& console) {
  const TextScreen& screen = console.Screen;
  WriteToTerminal(console.Terminal,
                  MoveTerminalCursor(screen.Row, std::min(screen.Column, TextScreen::Width), console.Renderer));
}

}  // namespace

ConsoleState& TheConsole() {
  ConsoleState* console = Console::Current();
  // Every run and every test makes its console before anything uses it.
  if (console == nullptr) std::abort();
  return *console;
}

TextScreen& Screen() { return TheConsole().Screen; }

const CharacterSet& TerminalCharacterSet() { return TheConsole().Set; }

void OpenConsole() {
  ConsoleState& console = TheConsole();
  OpenTerminal(console.Terminal);
  // Made once at start-up: frames only look glyphs up.
  console.Renderer.Glyphs = GlyphsFor(console.Set, AmbiguousWidth::OneCell);
  const std::optional<std::uint8_t> probe = WidthProbeByte(console.Renderer.Glyphs);
  console.Probe = WidthProbe{};
  if (probe) console.Probe.Glyph = GlyphBytes(console.Renderer.Glyphs, *probe);
}

void ClearScreen() { TakeConsole().Screen.ClearScreen(); }

void SetPrintArea(int top, int bottom) { TakeConsole().Screen.SetPrintArea(top, bottom); }

void Locate(std::optional<int> row, std::optional<int> column) { TakeConsole().Screen.Locate(row, column); }

void PrintText(std::string_view text, bool endLine) { TakeConsole().Screen.PrintText(text, endLine); }

void PrintInteger(std::int64_t value) { TakeConsole().Screen.PrintInteger(value); }

int CursorRow() { return TakeConsole().Screen.CursorRow(); }

void PresentScreen() {
  ConsoleState& console = TheConsole();
  if (!Drawing(console)) return;
  if (TerminalDrawsAmbiguousWide(console.Probe) && !console.GlyphsNarrowed) {
    // Wide ambiguous glyphs would push the rest of their row out of place.
    console.GlyphsNarrowed = true;
    console.Renderer.Glyphs = GlyphsFor(console.Set, AmbiguousWidth::TwoCells);
    console.Renderer.NeedsFullRedraw = true;
  }
  // A frame abandoned part way (a termination while the output is held):
  // the last one is drawn whole.
  if (!WriteToTerminal(console.Terminal, RenderFrame(console.Screen, console.Renderer)))
    console.Renderer.NeedsFullRedraw = true;
}

void RestoreConsole() noexcept {
  ConsoleState& console = TheConsole();
  if (console.Ended) return;
  console.Ended = true;
  BoundTerminalWrites(console.Terminal);
  const NoStopOnTerminalCalls noStop;
  try {
    if (!TerminalTaken(console.Terminal)) return;
    if (Drawing(console)) {
      PresentScreen();
      PlaceCursorAtGridCursor(console);
    }
    DiscardAwaitedTerminalAnswer(console);
    // The width probe's answer may come in only with that last answer (keys
    // typed ahead were read before it): the frame left behind is drawn again
    // in one-cell look-alikes.
    if (Drawing(console) && TerminalDrawsAmbiguousWide(console.Probe) && !console.GlyphsNarrowed) {
      PresentScreen();
      PlaceCursorAtGridCursor(console);
    }
    RestoreTerminal(console.Terminal);
  } catch (...) {
    // Out of memory while composing the last frame: still give the
    // terminal's settings back.
    RestoreTerminal(console.Terminal);
  }
}

void SuspendConsole() {
  ConsoleState& console = TheConsole();
  if (!TerminalTaken(console.Terminal)) return;
  const NoStopOnTerminalCalls noStop;
  if (Drawing(console)) PlaceCursorAtGridCursor(console);
  RestoreTerminal(console.Terminal);
  console.Renderer.NeedsFullRedraw = true;
}

void RenewConsole() {
  ConsoleState& console = TheConsole();
  // Nothing waits once RestoreConsole ran, so no continue comes after it.
  if (!console.Taken || !HasTerminal(console.Terminal)) return;
  ReadSize(console);
  RenewTerminal(console.Terminal, console.Probe);
  console.Renderer.NeedsFullRedraw = true;
  PresentScreen();
}

void ResizeConsole() {
  ConsoleState& console = TheConsole();
  if (!HasTerminal(console.Terminal)) return;
  ReadSize(console);
  console.Renderer.NeedsFullRedraw = true;
  PresentScreen();
}

const GlyphTable& ConsoleGlyphs() {
  const ConsoleState& console = TheConsole();
  return GlyphsFor(console.Set, console.GlyphsNarrowed ? AmbiguousWidth::TwoCells : AmbiguousWidth::OneCell);
}

void WriteAtConsoleCursor(std::string_view cp850) {
  ConsoleState& console = TheConsole();
  if (!HasTerminal(console.Terminal)) return;
  std::string text;
  if (Drawing(console)) {
    PresentScreen();
    PlaceCursorAtGridCursor(console);
    // Running text wraps at the margin like any terminal output.
    text += TerminalCodes::kAutowrapOn;
  }
  text += GlyphText(ConsoleGlyphs(), cp850);
  WriteToTerminal(console.Terminal, text);
  console.TextWritten = true;
}
