// Facts of the machine that a host needs before a machine exists, as the machine's face
// states them: an adapter's timing facts, and the master clock ticks that one sample of
// the FM chip lasts. Stand-ins here until pc/pc.h states them itself; then this file
// goes.
#pragma once

#include <cstdint>
#include <numeric>

#include "pc/pc.h"

namespace pc {

inline TimingFacts timingFacts(Adapter adapter) {
    const Timing& t = adapter == Adapter::EGA ? egaTiming : vgaTiming;
    const uint64_t perFrame = t.ticksPerFrame(), common = std::gcd(masterClockHz, perFrame);
    return {masterClockHz,   perFrame,       {masterClockHz / common, perFrame / common},
            t.linesPerFrame, t.retraceLines, t.firstShown,
            t.shownLines(),  t.rowRepeat};
}

inline constexpr uint64_t ticksPerSample = 288;
static_assert(audioRate.num * ticksPerSample == masterClockHz * audioRate.den);

} // namespace pc
