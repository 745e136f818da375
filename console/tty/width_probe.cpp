/*
 * Sends the probe once and settles it with one matching answer, through the flags of the caller's
 * WidthProbe.
 */
#include "console/tty/width_probe.h"

#include "console/screen/glyphs.h"
#include "console/screen/terminal_codes.h"

void AppendWidthProbe(WidthProbe& probe, std::string& codes) {
  // Sent stays set after the answer has come, so a later call with the same probe appends nothing.
  if (probe.Glyph.empty() || probe.Sent) return;
  codes.append(TerminalCodes::kProbeRowStart).append(probe.Glyph).append(TerminalCodes::kQueryCursor);
  probe.Sent = true;
  probe.Awaited = true;
}

void NoteCursorAnswer(WidthProbe& probe, int row, int column) {
  if (!probe.Awaited || row != 2) return;
  probe.Awaited = false;
  probe.Wide = AmbiguousWidthFromCursorColumn(column) == AmbiguousWidth::TwoCells;
}

bool TerminalDrawsAmbiguousWide(const WidthProbe& probe) { return probe.Wide; }

bool WidthAnswerAwaited(const WidthProbe& probe) { return probe.Awaited; }
