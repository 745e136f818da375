/*
 * Answers --help or --version alone, else makes the viewer that ProgramEntry needs.
 */
#include <unistd.h>

#include "console/run/program.h"
#include "viewer/usage.h"
#include "viewer/viewer.h"

int main(int argc, char** argv) {
  if (AnswerInfoRequest(argc, argv)) return 0;
  const Viewer viewer;
  return RunProgram(argc, argv, ProgramEntry, STDIN_FILENO);
}
