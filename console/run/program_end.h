#pragma once
// The end of the program is an exception that unwinds to the top of the run,
// where the end work is done once (files closed, terminal given back).

// Thrown by EndProgram; caught only at the top of the run. Not a failure.
struct ProgramEnded {};

// Ends the program from anywhere in the main flow. Does nothing on the spot:
// the end work is done where the exception is caught.
[[noreturn]] inline void EndProgram() { throw ProgramEnded{}; }
