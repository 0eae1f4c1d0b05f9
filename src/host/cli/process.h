// The process around a run: the command line read, the run made (in a window, headless,
// or headless instead of a window on a host without a display), its figures and how it
// ended told, and the exit status. The host's own errors are one line on standard error
// and exit status 2 (a bad command line) or 1 (anything else); a program that the
// machine had to stop is one line and status 3 (its stack overflowed) or 4 (it did not
// end after its key); otherwise the exit status is the program's.
#pragma once

#include "host/run/program.h"

namespace host {

int runProcess(const HostedProgram& program, int argc, char** argv);

} // namespace host
