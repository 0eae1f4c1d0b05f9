#include "study_fixture.h"

#include <gtest/gtest.h>

#include "app/program.h"
#include "demo/demo.h"

namespace study_test {

StudiedRun studyRun(pc::Program program, const std::vector<std::string>& args, int frames, pc::Adapter adapter,
                    int planesAt) {
    StudiedRun run;
    pc::Pc pc({adapter});
    run.timing = pc.timing();
    host::Study study(run.timing);
    FrameStudy current;
    pc.onTrace([&](const pc::Frame& f, std::span<const pc::Record> records) { current = study.frame(f, records); });
    pc.onFrame([&](const pc::Frame& f) {
        if (!f.graphics) return;
        if (int(run.frames.size()) == planesAt) run.planes = pc.snapshotPlanes();
        run.frames.push_back(current);
    });
    EXPECT_EQ(pc.run(program, args, frames), 0);
    return run;
}

StudiedRun studyDemo(const std::vector<std::string>& args, int frames, pc::Adapter adapter, int planesAt) {
    return studyRun(demo::main, args, frames, adapter, planesAt);
}

std::vector<std::string> names(const FrameStudy& s, const std::vector<PhaseId>& ids) {
    std::vector<std::string> out;
    for (PhaseId id : ids) out.push_back(id == host::noPhase ? "-" : s.phase(id).name);
    return out;
}

int beginLine(const FrameStudy& s, const pc::TimingFacts& t, const char* phase) {
    for (const host::ContextBegin& c : s.interrupts)
        if (s.phase(c.phase).name == phase && c.tick >= s.startTick) return int((c.tick - s.startTick) / perLine(t));
    return -1;
}

int bankLine(const FrameStudy& s, const pc::TimingFacts& t, uint32_t bank) {
    for (const host::RegisterEvent& e : s.events)
        if (e.record.reg == pc::Reg::ColourSelect && (e.record.value & 0x0F) == bank && e.tick() >= s.startTick)
            return int((e.tick() - s.startTick) / perLine(t));
    return -1;
}

int firstLineOf(const std::vector<std::string>& lines, std::initializer_list<const char*> any, int from) {
    for (int i = from; i < int(lines.size()); ++i)
        for (const char* a : any)
            if (lines[size_t(i)] == a) return i;
    return -1;
}

std::map<std::string, uint64_t> timeByName(const FrameStudy& s, const pc::TimingFacts& t, int from, int to) {
    const std::vector<uint32_t> times = host::lineTimes(s, t);
    const size_t phases = s.phases->size();
    std::map<std::string, uint64_t> by;
    for (int l = from; l < (to < 0 ? t.linesPerFrame : to); ++l)
        for (size_t p = 0; p < phases; ++p)
            if (times[size_t(l) * phases + p]) by[s.phase(PhaseId(p)).name] += times[size_t(l) * phases + p];
    return by;
}

// The demo's words, as its binding gives them for these counts.
host::ViewNotes demoNotesForTests(uint16_t delayTime, uint16_t bottomTime) {
    return app::program().viewNotes({std::to_string(delayTime), std::to_string(bottomTime)});
}

} // namespace study_test
