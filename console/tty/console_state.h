#pragma once
// Everything the console keeps for one run, in one place: the character set
// of the locale, the terminal drawn on, the width probe, the key input, the
// one text screen and what was last drawn of it. Made fresh by constructing
// a Console (console.h), which makes it the one that the console's
// procedures act on (TheConsole()); each step below takes the part it needs.

#include "console/screen/character_set.h"
#include "console/screen/renderer.h"
#include "console/screen/text_screen.h"
#include "console/tty/key_input.h"
#include "console/tty/terminal.h"
#include "console/tty/width_probe.h"

struct ConsoleState {
  explicit ConsoleState(const CharacterSet& set = AsciiCharacterSet()) : Set(set) {}

  // The run's character set, from the locale: the screen, the reports, the
  // shown file name and the decoding of keys are in it.
  CharacterSet Set;
  TerminalDevice Terminal;
  WidthProbe Probe;
  KeyInput Input;
  TextScreen Screen;
  RendererState Renderer;
  bool Taken = false;  // the first screen operation has run
  bool Ended = false;  // RestoreConsole has run
  // Plain text was written over the grid (the fatal report): no more frames,
  // and the cursor stays where the text ended.
  bool TextWritten = false;
  bool GlyphsNarrowed = false;  // ambiguous glyphs drawn as one-cell look-alikes
};

// The console of the run under way: the one made last and still alive.
ConsoleState& TheConsole();
