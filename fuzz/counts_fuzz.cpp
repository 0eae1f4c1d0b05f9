// libFuzzer over the demo's two counts (delayTime, bottomTime): any pair of 16-bit
// values, on either adapter and beam, for a few displayed frames and the demo's own
// shut-down after its key. Counts shorter than the timer handler nest it until the
// program's stack is full; the machine then stops the demo. Every pair ends in one of
// the three ways a run can end, with the interrupt and depth named for an overflow.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "demo/demo.h"
#include "pc/pc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    const uint16_t delay = uint16_t(data[0] | data[1] << 8);
    const uint16_t bottom = uint16_t(data[2] | data[3] << 8);
    const uint8_t setup = size > 4 ? data[4] : 0;
    const int64_t frames = 1 + (size > 5 ? data[5] % 6 : 2);

    pc::PcOptions o;
    o.adapter = setup & 1 ? pc::Adapter::EGA : pc::Adapter::VGA;
    o.beam = setup & 2 ? pc::Beam::Reference : pc::Beam::Accelerated;
    o.fm = !(setup & 4);
    o.keyGrace = 3 * pc::masterClockHz;
    pc::Pc machine(o);
    int64_t graphics = 0;
    machine.onFrame([&](const pc::Frame& f) { graphics += f.graphics; });
    const int code = machine.run(demo::main, {std::to_string(delay), std::to_string(bottom)}, frames);
    const pc::RunStatus& s = machine.lastRun();
    switch (s.end) {
    case pc::RunEnd::Exited:
        if (code != s.exitCode || graphics < frames) std::abort();
        break;
    case pc::RunEnd::StackOverflow:
        if (code != -1 || s.vector < 0 || s.depth < 1) std::abort();
        break;
    case pc::RunEnd::NoEnd:
        if (code != -1) std::abort();
        break;
    }
    return 0;
}
