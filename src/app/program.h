// The program this host runs: the demo, as the host sees it. The one place above the
// host that knows both it and the system (the layers test allows nothing else).
#pragma once

#include "host/run/program.h"

namespace app {

const host::HostedProgram& program();

} // namespace app
