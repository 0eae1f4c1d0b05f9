#include "app/program.h"

#include "demo/demo.h"
#include "host/views/study.h"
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
// The machine's records say which register took which value; what the values mean to the
// demo is said here: the counts by the names its handler gives them, the three DAC banks
// that Colour Select chooses for the screen's bands, the pulsing colour and the pages.
host::ViewNotes viewNotes(const std::vector<std::string>& args) {
    host::ViewNotes n;
    for (const host::ProgramCount& c : counts(args)) n.counts.push_back({c.value, c.name});
    n.banks = {{0, "torus shading ramp", "torus ramp", 0x2F6B3A},
               {4, "logo colours", "logo colours", 0x5B3A7A},
               {8, "black and the pulse colour", "scroller bank", 0x4A4A18}};
    n.dacEntries = {{143, "the pulse colour"}};
    n.startAddresses = {{0x0000, "page 0"}, {0x1F40, "page 1"}};
    n.about = {"The timer interrupt comes twice a frame: the split phase switches the colour bank below the logo; the "
               "bottom phase",
               "pulses a colour, flips the pages, waits for the retrace, re-arms the timer and draws the scroller."};
    return n;
}

} // namespace

const host::HostedProgram& program() {
    static const host::HostedProgram hosted{demo::main, demo::mainWithMusic, counts, viewNotes};
    return hosted;
}

} // namespace app
