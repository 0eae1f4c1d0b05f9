// The fold on small hand-made records: where each tick of a frame goes, how contexts
// nest and carry from frame to frame, and what the timeline says of register writes.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "host/views/study.h"

namespace {

using host::FrameStudy;
using host::PhaseId;
using pc::Record;

constexpr PhaseName work{"main: work", 0x102030}, rest{"main: rest", 0x203040};
constexpr PhaseName quick{"interrupt: quick phase (short)", 0xFFE030}, slow{"interrupt: slow phase", 0xFF8C1A};
constexpr PhaseName tune{"tune tick", 0x2FB8B0}, group{"main: draw, group", 0x3FBF4F}, face{"face", 0};

const pc::TimingFacts vga{pc::masterClockHz, 455 * 449, {pc::masterClockHz, 455 * 449}, 449, 2, 37, 400, 2};
constexpr uint64_t line = 455, frameTicks = 455 * 449;

// Records as a program makes them, the clock moving with each one's cost.
struct Script {
    uint64_t now = 0;
    std::vector<Record> records;
    Script& op(uint16_t cost = 14) {
        records.push_back({.tick = now, .address = 0x3C0, .cost = cost, .width = 8, .kind = Record::Out});
        now += cost;
        return *this;
    }
    Script& ops(int n, uint16_t cost = 14) {
        for (int i = 0; i < n; ++i) op(cost);
        return *this;
    }
    Script& idle(uint64_t ticks) {
        now += ticks;
        return *this;
    }
    Script& at(uint64_t tick) {
        now = tick;
        return *this;
    }
    Script& phase(const PhaseName& p, int part = -1) {
        records.push_back({.tick = now,
                           .value = part < 0 ? 0u : uint32_t(part),
                           .width = uint8_t(part < 0 ? 0 : 1),
                           .kind = Record::Phase,
                           .phase = &p});
        return *this;
    }
    Script& mark(const PhaseName& p) {
        records.push_back({.tick = now, .kind = Record::Mark, .phase = &p});
        return *this;
    }
    Script& enter(uint32_t vector, uint32_t depth) {
        records.push_back({.tick = now, .address = vector, .value = depth, .cost = 70, .kind = Record::Enter});
        now += 70;
        return *this;
    }
    Script& leave(uint32_t vector, uint32_t depth) {
        records.push_back({.tick = now, .address = vector, .value = depth, .cost = 70, .kind = Record::Return});
        now += 70;
        return *this;
    }
    Script& reg(pc::Reg reg, uint8_t index, uint32_t value) {
        op();
        records.push_back({.tick = now - 14, .value = value, .kind = Record::Register, .reg = reg, .index = index});
        return *this;
    }
};

pc::Frame frameEnding(uint64_t endTick) {
    pc::Frame f;
    f.endTick = endTick;
    f.linesPerFrame = vga.linesPerFrame;
    return f;
}

// The ticks of each phase in the frame, by name.
std::map<std::string, uint64_t> timeByName(const FrameStudy& s) {
    std::map<std::string, uint64_t> by;
    for (const host::Stretch& st : s.stretches) by[s.phase(st.phase).name] += st.to - st.from;
    return by;
}

std::string nameAt(const FrameStudy& s, const std::vector<PhaseId>& bands, int i) {
    return bands[size_t(i)] == host::noPhase ? "-" : s.phase(bands[size_t(i)]).name;
}

// The main flow works, rests (HLT: no records), and is interrupted; the handler's entry
// and its first write come before it names its phase and are that phase's, and so is
// its IRET; the rest of the frame, with no record at all, is the main flow's rest.
TEST(StudyFold, EveryTickGoesToThePhaseOfTheContextOnTop) {
    Script s;
    s.phase(work).ops(10).phase(rest).idle(1000).enter(8, 1).op().phase(quick).ops(3).leave(8, 1);
    host::Study study(vga);
    const FrameStudy f = study.frame(frameEnding(frameTicks), s.records);
    const auto by = timeByName(f);
    EXPECT_EQ(by.at("main: work"), 140u);
    EXPECT_EQ(by.at("interrupt: quick phase (short)"), 70u + 14 + 3 * 14 + 70);
    EXPECT_EQ(by.at("main: rest"), frameTicks - 140 - (70 + 14 + 3 * 14 + 70));
    EXPECT_EQ(by.count("interrupt 08h"), 0u) << "named before it returned";
    ASSERT_EQ(f.interrupts.size(), 1u);
    EXPECT_EQ(f.interrupts[0].tick, 140u + 1000);
    EXPECT_EQ(f.interrupts[0].end, s.now);
    EXPECT_EQ(f.phase(f.interrupts[0].phase).name, "interrupt: quick phase (short)");
    uint64_t total = 0;
    for (uint32_t t : host::lineTimes(f, vga)) total += t;
    EXPECT_EQ(total, frameTicks);
}

// A context that never names its work keeps the vector's name; one entered inside
// another is a level deeper and returns to it.
TEST(StudyFold, InterruptsNestAndAnUnnamedOneKeepsItsVector) {
    Script s;
    s.phase(work).op().enter(8, 1).phase(slow).ops(5).enter(0x70, 2).ops(2).leave(0x70, 2).ops(5).leave(8, 1).op();
    host::Study study(vga);
    const FrameStudy f = study.frame(frameEnding(frameTicks), s.records);
    struct Want {
        const char* name;
        int depth;
    };
    const std::vector<Want> want = {{"main: work", 0},
                                    {"interrupt: slow phase", 1},
                                    {"interrupt 70h", 2},
                                    {"interrupt: slow phase", 1},
                                    {"main: work", 0}};
    ASSERT_EQ(f.stretches.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(f.phase(f.stretches[i].phase).name, want[i].name) << i;
        EXPECT_EQ(f.stretches[i].depth, want[i].depth) << i;
    }
    EXPECT_FALSE(f.phase(f.stretches[2].phase).named);
    EXPECT_EQ(f.stretches[1].context, f.stretches[3].context);
}

// A context entered at the end of one frame goes on in the next, in the phase it named,
// and returns there; a piece of work that crosses the frame's end is split at it.
TEST(StudyFold, ContextsAndWorkCarryAcrossTheFrameEnd) {
    Script s;
    s.phase(rest).at(frameTicks - 100).enter(8, 1).phase(slow).op(60);
    const size_t firstFrame = s.records.size();
    s.ops(10).leave(8, 1);
    host::Study study(vga);
    const FrameStudy one = study.frame(frameEnding(frameTicks), std::span<const Record>(s.records.data(), firstFrame));
    const FrameStudy two =
        study.frame(frameEnding(2 * frameTicks),
                    std::span<const Record>(s.records.data() + firstFrame, s.records.size() - firstFrame));
    EXPECT_EQ(timeByName(one).at("interrupt: slow phase"), 100u);
    const auto by = timeByName(two);
    EXPECT_EQ(by.at("interrupt: slow phase"), 70u + 60 - 100 + 10 * 14 + 70);
    EXPECT_EQ(two.stretches.front().from, frameTicks);
    EXPECT_EQ(two.stretches.front().depth, 1);
    EXPECT_EQ(by.at("main: rest"), frameTicks - (70 + 60 - 100 + 10 * 14 + 70));
    EXPECT_TRUE(two.interrupts.empty()) << "it was taken in the frame before";
}

// Parts number the stretches of a phase and marks are counted in them; the timeline
// tells each part of a line or more with its marks.
TEST(StudyFold, PartsNumberTheStretchesAndMarksAreCounted) {
    Script s;
    s.phase(group, 0);
    for (int m = 0; m < 3; ++m) s.mark(face).ops(13);
    s.phase(group, 1);
    for (int m = 0; m < 2; ++m) s.mark(face).ops(10);
    s.phase(rest);
    host::Study study(vga);
    const FrameStudy f = study.frame(frameEnding(frameTicks), s.records);
    ASSERT_GE(f.stretches.size(), 2u);
    EXPECT_EQ(f.stretches[0].part, 0);
    EXPECT_EQ(f.stretches[0].marks, 3);
    EXPECT_EQ(f.stretches[1].part, 1);
    EXPECT_EQ(f.stretches[1].marks, 2);
    std::string all;
    for (const host::TimelineLabel& l : host::timelineLabels(f, vga)) all += l.text + "\n";
    EXPECT_NE(all.find("main: draw, group 0, 3 faces: 1.2 lines"), std::string::npos) << all;
    EXPECT_EQ(all.find("main: draw, group 1"), std::string::npos) << "under a line: no label\n" << all;
}

// The phase under each line: the one with most time, but where an interrupt begins its
// phase shows, nested or not, unless it began late and holds all of the next line.
TEST(StudyFold, AnInterruptShowsOnTheLineWhereItBegins) {
    Script s;
    s.phase(rest);
    s.at(10 * line + 100).enter(8, 1).phase(quick).ops(2).leave(8, 1);                  // line 10, a few us
    s.at(20 * line + 400).enter(8, 1).phase(slow).ops(40);                              // late in line 20, on
    s.at(22 * line + 200).enter(0x70, 2).phase(tune).ops(2).leave(0x70, 2).leave(8, 1); // inside it, on 22
    host::Study study(vga);
    const FrameStudy f = study.frame(frameEnding(frameTicks), s.records);
    const std::vector<PhaseId> lines = host::linePhases(f, vga);
    const std::pair<int, const char*> want[] = {
        {9, "main: rest"},  {10, "interrupt: quick phase (short)"}, {11, "main: rest"},
        {20, "main: rest"}, {21, "interrupt: slow phase"},          {22, "tune tick"},
        {23, "main: rest"}};
    for (const auto& [l, name] : want) EXPECT_EQ(nameAt(f, lines, l), name) << "line " << l;
}

// The words of the picture's registers, with the program's notes and without.
TEST(StudyFold, TheTimelineNamesRegisterWritesWithTheNotesOrByNumber) {
    Script s;
    s.phase(rest).at(line * 5).enter(8, 1).phase(quick);
    s.reg(pc::Reg::ColourSelect, 0x14, 0x04).reg(pc::Reg::Dac, 143, 0x3A3A1D);
    s.reg(pc::Reg::StartAddress, 0x0C, 0x1F00).reg(pc::Reg::StartAddress, 0x0D, 0x1F40);
    s.reg(pc::Reg::TimerCount, 0, 5200);
    const uint64_t fires = s.records.back().tick + 5200 * 12;
    s.reg(pc::Reg::TimerCount, 2, 1000).leave(8, 1);
    s.at(fires + 30).enter(8, 1).phase(slow).leave(8, 1);
    host::ViewNotes notes;
    notes.banks = {{4, "logo colours", "logo"}};
    notes.dacEntries = {{143, "the pulse colour"}};
    notes.startAddresses = {{0x1F40, "page 1"}};
    notes.counts = {{5200, "delayTime"}};
    host::Study study(vga);
    const FrameStudy f = study.frame(frameEnding(frameTicks), s.records);
    struct Case {
        bool withNotes;
        std::vector<std::string> said, unsaid;
    } cases[] = {
        {true,
         {"line 5, quick phase: Colour Select 4, DAC 64-79: logo colours\n",
          "line 5, quick phase: DAC 143 = 58,58,29 (the pulse colour)\n",
          "line 5: start address 1F40 written (the flip to page 1)\n",
          "1F40 is taken over at the next retrace start (line 0 of the next frame)\n",
          "line 5: timer armed with delayTime 5200 = 137.1 lines: slow phase at line 142\n",
          "line 0: the retrace begins; the picture shows start address 0000\n"},
         {"1F00", "1000"}},
        {false,
         {"line 5, quick phase: Colour Select 4, DAC 64-79\n", "line 5, quick phase: DAC 143 = 58,58,29\n",
          "line 5: start address 1F40 written\n",
          "line 5: timer armed with 5200 = 137.1 lines: slow phase at line 142\n"},
         {"1F00", "1000"}},
    };
    for (const Case& c : cases) {
        std::string all;
        for (const host::TimelineLabel& l : host::timelineLabels(f, vga, c.withNotes ? notes : host::ViewNotes{}))
            all += l.text + "\n";
        for (const std::string& w : c.said) EXPECT_NE(all.find(w), std::string::npos) << w << " in\n" << all;
        for (const std::string& w : c.unsaid) EXPECT_EQ(all.find(w), std::string::npos) << w << " in\n" << all;
    }
    EXPECT_EQ(host::flippedTo(f), 0x1F40);
}

} // namespace
