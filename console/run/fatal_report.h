#pragma once
// The report of a failure that the trap cannot take, and the quiet writes
// of the program's own reports on standard output.

#include <string_view>

#include "console/base/service_error.h"

// The report line, on the console at the grid's cursor or else on standard
// output; the files closed; on the console itself, a key awaited. The end
// work follows it.
void FatalErrorReport(const ServiceError& error);

// Writes all of bytes on fd 1, looping over short writes and waiting while
// it takes nothing; a termination signal noted, or a closed or broken
// standard output, makes it give up without a word.
void WriteToStandardOutput(std::string_view bytes);
