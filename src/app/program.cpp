#include "app/program.h"

#include "demo/demo.h"
#include "timer/timer.h"

namespace app {

namespace {

// The demo's two counts, as its main reads them: exactly two arguments, each through
// its string-to-long, or its defaults.
std::vector<host::ProgramCount> counts(const std::vector<std::string>& args) {
    uint16_t delay = defaultDelayTime, bottom = defaultBottomTime;
    if (args.size() == 2) {
        delay = demo::countFromArgument(args[0].c_str());
        bottom = demo::countFromArgument(args[1].c_str());
    }
    return {{"delayTime", delay}, {"bottomTime", bottom}};
}

// ---- The views' words about the demo ---------------------------------------------------
// What the study views say about the demo comes from here (host::ViewNotes, when the
// views take it: its counts by name and value, its colour banks, DAC entries and pages).
// Today they take the two counts: delayTime and bottomTime, as counts() above gives them.

} // namespace

const host::HostedProgram& program() {
    static const host::HostedProgram hosted{demo::main, demo::mainWithMusic, counts};
    return hosted;
}

} // namespace app
