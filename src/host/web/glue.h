// The page's glue (glue.cpp): the functions the page's script calls, over the one runner.
#pragma once

#include "host/run/program.h"

namespace host::web {

// The program the page runs, handed over by the page's composition root before the
// script calls anything.
void serve(const HostedProgram& program);

} // namespace host::web
