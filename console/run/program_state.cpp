#include "console/run/program_state.h"

#include <cstdlib>

ProgramState& TheProgram() {
  ProgramState* program = Program::Current();
  // Every run and every test makes its state before anything uses it.
  if (program == nullptr) std::abort();
  return *program;
}
