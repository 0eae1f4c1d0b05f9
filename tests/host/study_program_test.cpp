// The views of a program that is not the demo: its own phases, its own interrupt and its
// own register writes, told in its own words and at the lines where they land.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/views/study.h"
#include "pc/runtime.h"
#include "study_fixture.h"
#include "video/graphics.h"

namespace {

using host::FrameStudy;
using host::PhaseId;

constexpr PhaseName waitingPhase{"tinter: wait for the retrace", 0x707070};
constexpr PhaseName fillingPhase{"tinter: fill the top rows", 0x3060C0};
constexpr PhaseName idlePhase{"tinter: idle", 0x404040};
constexpr PhaseName tintPhase{"interrupt: tint (red below)", 0xE04040};

// 7,590 PIT clocks, 200.2 lines: armed at the top of line 0, the interrupt comes on line 200.
constexpr uint16_t tintCount = 7590;
constexpr int tintLine = 200;

// The handler: Colour Select 1 and DAC entry 5 red, from the line it comes on.
void tintIrq() {
    phase(tintPhase);
    outp(0x20, 0x20);
    (void)inp(0x3DA); // the attribute controller's flip-flop to its index
    outp(0x3C0, 0x34);
    outp(0x3C0, 0x01);
    outp(0x3C8, 5);
    outp(0x3C9, 63);
    outp(0x3C9, 0);
    outp(0x3C9, 0);
}

// Each frame: at the retrace, Colour Select 0 and the timer armed once (mode 0); then
// 1,600 bytes of the top rows filled; then asleep until the interrupt; then polling for
// the next retrace.
int tinter(int, char**) {
    setVideoMode(0x0D);
    const FarProc old = getvect(8);
    setvect(8, tintIrq);
    Far<uint8_t> vram(0xA000, 0);
    while (!keypressed()) {
        phase(waitingPhase);
        while (inp(0x3DA) & 0x08) {
        }
        while (!(inp(0x3DA) & 0x08)) {
        }
        (void)inp(0x3DA);
        outp(0x3C0, 0x34);
        outp(0x3C0, 0x00);
        outp(0x43, 0x30);
        outp(0x40, tintCount & 0xFF);
        outp(0x40, tintCount >> 8);
        phase(fillingPhase);
        fmemset(Far<void>(vram), 0x55, 1600);
        phase(idlePhase);
        halt();
    }
    outp(0x43, 0x36); // the BIOS's rate again
    outp(0x40, 0);
    outp(0x40, 0);
    setvect(8, old);
    setVideoMode(0x03);
    return 0;
}

std::string nameOf(const FrameStudy& s, PhaseId id) { return id == host::noPhase ? "-" : s.phase(id).name; }

TEST(StudyOfAnotherProgram, ItsWritesAreToldInItsWordsWhereTheyLand) {
    const study_test::StudiedRun run = study_test::studyRun(tinter, {}, 12);
    ASSERT_GE(run.frames.size(), 10u);
    const FrameStudy& s = run.frames[8];
    // The picture shows bank 1 from the line after the handler's write: the label's line
    // is the beam's.
    EXPECT_EQ(s.frame.colourSelect[tintLine - 1], 0);
    EXPECT_EQ(s.frame.colourSelect[tintLine + 1], 1);
    struct Case {
        host::ViewNotes notes;
        std::vector<std::string> said;
    } cases[] = {
        {{},
         {"line 0, wait for the retrace: Colour Select 0, DAC 0-15\n",
          "line 0: timer armed with 7590 = 200.2 lines: tint at line 200\n",
          "line 200, tint: Colour Select 1, DAC 16-31\n", "line 200, tint: DAC 5 = 63,0,0\n",
          "tinter: wait for the retrace: "}},
        {{.counts = {{tintCount, "tintTime"}}, .banks = {{1, "the red bank"}}, .dacEntries = {{5, "red"}}},
         {"line 0: timer armed with tintTime 7590 = 200.2 lines: tint at line 200\n",
          "line 200, tint: Colour Select 1, DAC 16-31: the red bank\n", "line 200, tint: DAC 5 = 63,0,0 (red)\n"}},
    };
    for (const Case& c : cases) {
        std::string all;
        for (const host::TimelineLabel& l : host::timelineLabels(s, run.timing, c.notes)) all += l.text + "\n";
        for (const std::string& w : c.said) EXPECT_NE(all.find(w), std::string::npos) << w << " in\n" << all;
    }
}

// Line by line: the fill, the sleep until the interrupt, the interrupt on its line (a
// few microseconds), then the poll until the frame's end; the strip's rows the same.
TEST(StudyOfAnotherProgram, ItsPhasesFallOnTheLinesOfTheBeam) {
    const study_test::StudiedRun run = study_test::studyRun(tinter, {}, 12);
    ASSERT_GE(run.frames.size(), 10u);
    for (size_t n = 4; n < 10; ++n) {
        const FrameStudy& s = run.frames[n];
        const std::vector<PhaseId> lines = host::linePhases(s, run.timing);
        const std::pair<int, const char*> want[] = {{1, fillingPhase.name},     {20, fillingPhase.name},
                                                    {30, idlePhase.name},       {tintLine - 1, idlePhase.name},
                                                    {tintLine, tintPhase.name}, {tintLine + 1, waitingPhase.name},
                                                    {448, waitingPhase.name}};
        for (const auto& [line, name] : want) EXPECT_EQ(nameOf(s, lines[size_t(line)]), name) << "line " << line;
        int tinted = 0;
        for (PhaseId id : lines) tinted += nameOf(s, id) == tintPhase.name;
        EXPECT_EQ(tinted, 1) << "frame " << n;
        const std::vector<PhaseId> rows = host::rowPhases(s, run.timing);
        const int tintRow = (tintLine - run.timing.firstShownLine) / run.timing.rowRepeat;
        EXPECT_EQ(nameOf(s, rows[size_t(tintRow)]), tintPhase.name);
        EXPECT_EQ(nameOf(s, rows[size_t(tintRow - 1)]), idlePhase.name);
        EXPECT_EQ(nameOf(s, rows[size_t(tintRow + 1)]), waitingPhase.name);
        ASSERT_EQ(s.interrupts.size(), 1u);
        EXPECT_EQ(s.interrupts[0].depth, 1);
        EXPECT_EQ(s.interrupts[0].vector, 8u);
    }
}

} // namespace
