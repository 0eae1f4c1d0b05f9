// egatorus: the demo, run by the host's process (host/cli/process.h).
#include "app/program.h"
#include "host/cli/process.h"

int main(int argc, char** argv) { return host::runProcess(app::program(), argc, argv); }
