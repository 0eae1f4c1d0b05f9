// Which phase was under the beam: a frame's stretches cut at the scan lines, and per
// band of lines the phase that shows there.
#include <algorithm>

#include "host/views/study.h"

namespace host {

namespace {

// The time of each phase per band: times[band * phases + phase].
std::vector<uint32_t> bandTimes(const FrameStudy& s, const pc::TimingFacts& t, int firstLine, int linesPerBand,
                                int bands) {
    const size_t phases = s.phases ? s.phases->size() : 0;
    std::vector<uint32_t> times(size_t(bands) * phases);
    const uint64_t perBand = t.ticksPerFrame / uint64_t(t.linesPerFrame) * uint64_t(linesPerBand);
    const uint64_t start = s.startTick + t.ticksPerFrame / uint64_t(t.linesPerFrame) * uint64_t(firstLine);
    const uint64_t end = std::min(start + perBand * uint64_t(bands), s.startTick + t.ticksPerFrame);
    for (const Stretch& st : s.stretches) {
        uint64_t from = std::max(st.from, start);
        const uint64_t to = std::min(st.to, end);
        while (from < to) {
            const uint64_t band = (from - start) / perBand;
            const uint64_t bandEnd = std::min(to, start + (band + 1) * perBand);
            times[band * phases + st.phase] += uint32_t(bandEnd - from);
            from = bandEnd;
        }
    }
    return times;
}

} // namespace

std::vector<uint32_t> lineTimes(const FrameStudy& s, const pc::TimingFacts& t) {
    return bandTimes(s, t, 0, 1, t.linesPerFrame);
}

std::vector<PhaseId> bandPhases(const FrameStudy& s, const pc::TimingFacts& t, int firstLine, int linesPerBand,
                                int bands) {
    const size_t phases = s.phases ? s.phases->size() : 0;
    const std::vector<uint32_t> times = bandTimes(s, t, firstLine, linesPerBand, bands);
    std::vector<PhaseId> out(size_t(bands), noPhase);
    for (size_t b = 0; b < out.size(); ++b) {
        uint32_t most = 0;
        for (size_t p = 0; p < phases; ++p)
            if (times[b * phases + p] > most) {
                most = times[b * phases + p];
                out[b] = PhaseId(p);
            }
    }
    // Where an interrupt begins, its phase shows, unless it holds all of the next band
    // (it began late in this one, and shows below). Of two that begin in one band the
    // rarer in the frame shows: a split phase that comes once a frame before a tick of
    // the song that comes fifteen times.
    const uint64_t perBand = t.ticksPerFrame / uint64_t(t.linesPerFrame) * uint64_t(linesPerBand);
    const uint64_t start = s.startTick + t.ticksPerFrame / uint64_t(t.linesPerFrame) * uint64_t(firstLine);
    std::vector<int> begins(phases);
    for (const ContextBegin& c : s.interrupts) ++begins[c.phase];
    std::vector<const ContextBegin*> shown(out.size());
    for (const ContextBegin& c : s.interrupts) {
        if (c.tick < start) continue;
        const uint64_t band = (c.tick - start) / perBand;
        if (band >= out.size()) continue;
        const uint64_t nextEnd = start + (band + 2) * perBand;
        if (band + 1 < out.size() && c.end >= nextEnd) continue;
        if (shown[band] && begins[shown[band]->phase] <= begins[c.phase]) continue;
        shown[band] = &c;
        out[band] = c.phase;
    }
    return out;
}

std::vector<PhaseId> linePhases(const FrameStudy& s, const pc::TimingFacts& t) {
    return bandPhases(s, t, 0, 1, t.linesPerFrame);
}

std::vector<PhaseId> rowPhases(const FrameStudy& s, const pc::TimingFacts& t) {
    return bandPhases(s, t, t.firstShownLine, t.rowRepeat, pc::screenHeight);
}

} // namespace host
