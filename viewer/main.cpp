#include "console/run/program.h"
#include "viewer/viewer.h"

int main(int argc, char** argv) { return RunProgram(argc, argv, ProgramEntry); }
