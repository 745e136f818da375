// The one target of the error trap: how the program is meant to be started.

#include <string_view>

#include "console/run/program_end.h"
#include "console/tty/console.h"
#include "viewer/viewer.h"

namespace {

constexpr std::string_view kUsageLine1 = "ERREUR ! PROGRAMME A LANCER AVEC UN FICHIER ASSOCIE";
constexpr std::string_view kUsageLine2 = "EXEMPLE <PARCOURT C:\\AUTOEXEC.BAT>";
constexpr std::string_view kUsageLine3 = "OU FAIRE GLISSER LE FICHIER ASSOCIE SUR PARCOURT.EXE";

}  // namespace

void ErrorScreen() {
  // Clears only the current print area (and row 25), so a title drawn by the
  // pager stays above the texts.
  ClearScreen();
  Locate(10, 10);
  PrintText(kUsageLine1, true);
  Locate(12, 20);
  PrintText(kUsageLine2, true);
  Locate(14, 10);
  PrintText(kUsageLine3, true);
  WaitForKey();
  EndProgram();
}
