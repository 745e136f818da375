/*
 * Keeps one probe record for the program: the glyph is set first, appending the probe marks it
 * sent and awaited, and the first matching report settles the width.
 */
#include "console/tty/width_probe.h"

#include "console/screen/glyphs.h"
#include "console/screen/terminal_codes.h"

namespace {

struct WidthProbe {
  std::string Glyph;
  bool Sent = false;
  bool Awaited = false;  // sent, and its report has not come
  bool Wide = false;
};

WidthProbe g_probe;

}  // namespace

void SetWidthProbeGlyph(std::string_view glyph) { g_probe = WidthProbe{std::string(glyph)}; }

void AppendWidthProbe(std::string& codes) {
  if (g_probe.Glyph.empty() || g_probe.Sent) return;
  codes.append(TerminalCodes::kProbeRowStart).append(g_probe.Glyph).append(TerminalCodes::kQueryCursor);
  g_probe.Sent = true;
  g_probe.Awaited = true;
}

void NoteCursorReport(int row, int column) {
  // The first row 2 report clears Awaited, so later ones cannot change Wide; a report of another
  // row leaves the probe waiting.
  if (!g_probe.Awaited || row != 2) return;
  g_probe.Awaited = false;
  g_probe.Wide = AmbiguousWidthFromCursorColumn(column) == AmbiguousWidth::TwoCells;
}

bool TerminalDrawsAmbiguousWide() { return g_probe.Wide; }

bool WidthReportAwaited() { return g_probe.Awaited; }
