// The run that a command line asks for: the options as the runner's setup, the demo
// (with its music driver when a song is named) as the program.
#pragma once

#include "host/cli/options.h"
#include "host/run/runner.h"

namespace host {

RunSetup setupFor(const Options& options);

} // namespace host
