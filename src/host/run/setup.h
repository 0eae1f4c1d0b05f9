// A run, described once: the machine, the program and its command line, how long and how
// paced, and the outputs that consume it. The command line makes one; a host that embeds
// the runner (the page, a test, a benchmark) fills one in.
#pragma once

#include <cstdint>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "host/run/output.h"
#include "host/run/program.h"
#include "pc/pc.h"

namespace host {

inline constexpr int64_t unlimited = -1;
// The frame the study views show unless told: a few seconds in, the torus well under way.
inline constexpr int64_t defaultStudyFrame = 200;

struct RunSetup {
    // The machine.
    pc::Adapter adapter = pc::Adapter::VGA;
    pc::Beam beam = pc::Beam::Accelerated; // the reference beam: slower, the same frames
    bool egaColours64 = false;             // the EGA's six-bit colours in every mode, as a 350-line display reads them
    bool fm = true;                        // an AdLib card
    uint64_t keyGrace = pc::defaultKeyGrace; // machine time to end after the frame limit's key

    // The program and what it is given.
    HostedProgram program;
    std::vector<std::string> args; // its own command line, after its name
    std::string song;              // a song to play with it, through its main with a song
    int subsong = 0;

    // The run.
    bool headless = false;                  // no window
    bool realtime = false;                  // paced against the host's clock, also with no output that asks
    int64_t frames = unlimited;             // displayed frames, then a key; unlimited: until the program ends
    bool aspect = true;                     // pictures 4:3, each pixel 1.2 times taller than wide
    bool crt = false;                       // the monitor's look over the pictures large enough (outputs/crt.h)
    int64_t studyFrame = defaultStudyFrame; // the displayed frame the study views show

    // What consumes it: an output made from each request, for each run.
    std::vector<std::shared_ptr<OutputRequest>> outputs;
    // The captures (--record, --screenshot) were named by the host, not the user (the
    // no-display fallback): they never replace a file.
    bool capturesKeepExisting = false;

    // Where the run's words go: standard output (the frame hashes) and the lines the
    // user should read, one at a time (none when unset).
    std::ostream* out = &std::cout;
    std::function<void(const std::string& line)> note;
};

} // namespace host
