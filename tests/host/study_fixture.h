// Runs of programs on the machine with their records folded, for the tests of the study
// views, and the words the tests use: the demo's phases and its notes.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "host/views/study.h"

namespace study_test {

using host::FrameStudy;
using host::PhaseId;

// The demo's phases, as its code names them.
inline constexpr const char* clearPhase = "frame loop: clear the 3D area";
inline constexpr const char* torusPhase = "frame loop: draw the torus";
inline constexpr const char* groupPhase = "frame loop: draw the torus, depth group";
inline constexpr const char* waitPhase = "frame loop: wait for the flip";
inline constexpr const char* splitPhase = "interrupt: split phase";
inline constexpr const char* flipPhase = "interrupt: bottom phase (pulse, flip)";
inline constexpr const char* retracePhase = "interrupt: bottom phase waits for the retrace";
inline constexpr const char* scrollerPhase = "interrupt: bottom phase draws the scroller";
// The clock chip's interrupt counts down to the song's next tick, and plays it when due.
inline constexpr const char* clockPhase = "clock interrupt: counting to the song's tick";
inline constexpr const char* songPhase = "song tick";

struct StudiedRun {
    pc::TimingFacts timing{};
    std::vector<FrameStudy> frames; // every displayed frame, folded
    std::vector<uint8_t> planes;    // at the end of displayed frame planesAt
};
StudiedRun studyRun(pc::Program program, const std::vector<std::string>& args, int frames,
                    pc::Adapter adapter = pc::Adapter::VGA, int planesAt = -1);
StudiedRun studyDemo(const std::vector<std::string>& args, int frames, pc::Adapter adapter = pc::Adapter::VGA,
                     int planesAt = -1);

inline uint64_t perLine(const pc::TimingFacts& t) { return t.ticksPerFrame / uint64_t(t.linesPerFrame); }
// The name of the phase that shows on each line (row), "-" for none.
std::vector<std::string> names(const FrameStudy& s, const std::vector<PhaseId>& ids);
// The line on which the frame's first interrupt named so begins, -1 without one.
int beginLine(const FrameStudy& s, const pc::TimingFacts& t, const char* phase);
// The line of the frame's Colour Select write of this bank, -1 without one.
int bankLine(const FrameStudy& s, const pc::TimingFacts& t, uint32_t bank);
int firstLineOf(const std::vector<std::string>& lines, std::initializer_list<const char*> any, int from = 0);
// The machine time of the frame's phases by name, over the lines [from, to).
std::map<std::string, uint64_t> timeByName(const FrameStudy& s, const pc::TimingFacts& t, int from = 0, int to = -1);

// The demo's words for the values it writes, as its binding gives them.
host::ViewNotes demoNotesForTests(uint16_t delayTime = 5200, uint16_t bottomTime = 10400);

} // namespace study_test
