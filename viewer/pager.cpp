// The pager: title, the file page by page, the end banner.

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "console/files/binary_file.h"
#include "console/keys/key_strings.h"
#include "console/run/keyboard.h"
#include "console/run/program_end.h"
#include "console/screen/character_set.h"
#include "console/screen/text_screen.h"
#include "console/tty/console.h"
#include "console/tty/locale_character_set.h"
#include "viewer/page_history.h"
#include "viewer/viewer.h"

namespace {

constexpr int kFileNumber = 1;
constexpr int kPageFullRow = 24;

constexpr std::string_view kTitlePrefix = "EXTRAIT.BAT - Voir ";
// Each double line is byte 205 of the code page.
constexpr std::string_view kKeyLegend =
    " - [ESPACE] [\xCD^\xCD][\xCD"
    "v\xCD] ou [Echap] !";
constexpr std::uint8_t kSingleLine = 196;
constexpr std::string_view kPageMarkerStart = "< Page ";
constexpr std::string_view kPageMarkerEnd = ">";
constexpr std::string_view kBannerStart = "    <Fin de ";
constexpr std::string_view kBannerEnd = ">";

struct PagerState {
  std::int64_t ReadPosition = 0;  // position of the last byte read
  int PageByteCount = 0;          // bytes read since the page began
  std::int64_t PageNumber = 0;    // the number in the last page marker
};

// FileName as the grid shows it: its characters in code page 850, one cell
// each; the layout counts these cells.
std::string ShownName(const ViewerState& viewer) { return NameAsShown(TerminalCharacterSet(), viewer.FileName); }

void DrawTitle(const ViewerState& viewer) {
  Locate(1, 1);
  PrintText(kTitlePrefix, false);
  PrintText(ShownName(viewer), false);
  PrintText(kKeyLegend, true);
  Locate(2, 1);
  PrintText(RepeatChar(80, kSingleLine), true);
  SetPrintArea(3, 25);
  // The indent of the first page only; a page shown again starts bare.
  PrintText(" ", false);
}

void ShowByte(std::uint8_t byte) {
  if (byte == 13 || byte > 31) {
    const char glyph = static_cast<char>(byte);
    PrintText(std::string_view(&glyph, 1), false);
  } else {
    PrintText(" ", false);
  }
}

// Esc in the reading loop: the cursor to column 1 of its row, then the end.
[[noreturn]] void EndAtEsc() {
  Locate(std::nullopt, 1);
  EndProgram();
}

// Whether the page that Page Up would show can still be read: a pipe keeps
// only its latest bytes, and a page whose first byte has gone is not shown
// at all rather than shown in part.
bool CanStepBack(const PageHistory& history, const PagerState& state) {
  std::int64_t pageNumber = state.PageNumber;
  std::int64_t readPosition = state.ReadPosition;
  StepBack(history, pageNumber, readPosition);
  return CanReadAt(kFileNumber, readPosition + 1);
}

// The wait after a page marker: Page Up steps back; any key ends it, Esc
// included (the reading loop acts on Esc). A Page Up to a page no longer
// kept is a key without meaning: the wait goes on.
void PageWait(ViewerState& viewer, const PageHistory& history, PagerState& state) {
  std::string& lastKey = viewer.LastKey;
  do {
    lastKey = ReadKey();
    if (!IsPageUpKey(lastKey)) continue;
    if (CanStepBack(history, state))
      StepBack(history, state.PageNumber, state.ReadPosition);
    else
      lastKey.clear();
  } while (lastKey.empty());
}

void EndPage(ViewerState& viewer, PageHistory& history, PagerState& state) {
  ++state.PageNumber;
  PrintText(kPageMarkerStart, false);
  PrintInteger(state.PageNumber);
  PrintText(kPageMarkerEnd, true);
  RecordPage(history, state.PageNumber, state.PageByteCount);
  state.PageByteCount = 0;
  PageWait(viewer, history, state);
  ClearScreen();
}

// INT((72 - L) / 2): 0 or less from L = 71 on, which Locate refuses.
int BannerColumn(std::size_t nameLength) {
  const auto room = 72 - static_cast<std::int64_t>(nameLength);
  return static_cast<int>(std::floor(static_cast<double>(room) / 2.0));
}

void ShowEndBanner(const ViewerState& viewer) {
  WaitForKey();
  PrintText("", true);
  PrintText("", true);
  const std::string name = ShownName(viewer);
  Locate(std::nullopt, BannerColumn(name.size()));
  PrintText(kBannerStart, false);
  PrintText(name, false);
  PrintText(kBannerEnd, true);
  PrintText("", true);
  WaitForKey();
  Locate(std::nullopt, 1);
}

}  // namespace

void WaitForKey() {
  std::string& lastKey = TheViewer().LastKey;
  do {
    lastKey = ReadKey();
    if (lastKey == kEscKey) EndProgram();
  } while (lastKey.empty());
}

void Pager() {
  ViewerState& viewer = TheViewer();
  PageHistory history = CreatePageHistory();
  PagerState state;
  std::uint8_t byte = 0;
  DrawTitle(viewer);
  while (!AtEnd(kFileNumber)) {
    if (viewer.LastKey == kEscKey) EndAtEsc();
    ++state.ReadPosition;
    // A device's next byte may be awaited: an Esc typed meanwhile ends as
    // here, the end of the keys as at a key read.
    const ReadOutcome outcome = ReadByteAt(kFileNumber, state.ReadPosition, byte);
    if (outcome == ReadOutcome::EscTyped) EndAtEsc();
    if (outcome == ReadOutcome::InputEnded) EndProgram();
    ShowByte(byte);
    ++state.PageByteCount;
    if (CursorRow() == kPageFullRow) EndPage(viewer, history, state);
  }
  ShowEndBanner(viewer);
}
