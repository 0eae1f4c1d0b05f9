// The study views read on runs of the demo itself: where the machine's records say the
// handler's phases and the frame loop's work fall, that they move with the counts, and
// that the pages view shows the memory the frame was made from.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "demo/demo.h"
#include "host/run/runner.h"
#include "host/views/study.h"
#include "host_fixture.h"
#include "study_fixture.h"

namespace {

using namespace study_test;

struct CountsCase {
    const char* name;
    std::vector<std::string> args;
    pc::Adapter adapter;
    uint16_t delay, bottom;
};
const CountsCase countsCases[] = {
    {"default counts", {}, pc::Adapter::VGA, 5200, 10400},
    {"3000 8000", {"3000", "8000"}, pc::Adapter::VGA, 3000, 8000},
    {"EGA", {}, pc::Adapter::EGA, 5200, 10400},
};

// The split phase begins on the line delayTime clocks after the retrace, and the bottom
// phase bottomTime later; on a VGA their Colour Select writes land there too.
TEST(Study, ThePhasesFallWhereTheCountsSayAndMoveWithThem) {
    for (const CountsCase& c : countsCases) {
        SCOPED_TRACE(c.name);
        const StudiedRun run = studyDemo(c.args, 40, c.adapter);
        ASSERT_EQ(run.frames.size(), 40u);
        const double lineClocks = double(perLine(run.timing)) / 12;
        const bool vga = c.adapter == pc::Adapter::VGA;
        for (size_t n = 20; n < run.frames.size(); ++n) {
            const FrameStudy& s = run.frames[n];
            const std::vector<std::string> lines = names(s, host::linePhases(s, run.timing));
            const int split = beginLine(s, run.timing, splitPhase), bottom = beginLine(s, run.timing, flipPhase);
            EXPECT_NEAR(split, c.delay / lineClocks, 1.0) << "frame " << n;
            EXPECT_NEAR(bottom, (c.delay + c.bottom) / lineClocks, 1.0) << "frame " << n;
            if (vga) {
                EXPECT_EQ(bankLine(s, run.timing, 0), split) << "frame " << n;
                EXPECT_GE(bankLine(s, run.timing, 8), bottom) << "frame " << n;
                EXPECT_LE(bankLine(s, run.timing, 8), bottom + 1) << "frame " << n;
            }
            int splitLines = 0;
            for (int l = 0; l < int(lines.size()); ++l)
                if (lines[size_t(l)] == splitPhase) {
                    EXPECT_EQ(l, split) << "frame " << n;
                    ++splitLines;
                }
            EXPECT_EQ(splitLines, 1) << "frame " << n;
            // The bottom phase's time begins on the line where it is taken; the line
            // after is its own entirely.
            int firstBottom = -1;
            for (int l = 2; l < run.timing.linesPerFrame && firstBottom < 0; ++l) {
                const auto by = timeByName(s, run.timing, l, l + 1);
                if (by.count(flipPhase) || by.count(retracePhase)) firstBottom = l;
            }
            EXPECT_EQ(firstBottom, bottom) << "frame " << n;
            EXPECT_EQ(lines[size_t(bottom + 1)], retracePhase) << "frame " << n;
            // The bottom phase polls until the frame's end, and draws the scroller
            // from its first line on.
            EXPECT_EQ(lines.back(), retracePhase) << "frame " << n;
            EXPECT_EQ(lines[1], scrollerPhase) << "frame " << n;
        }
    }
}

// Every tick of a frame is told once; the clear is its one run of 2600 word stores,
// before the torus, which is drawn in its depth groups, each once, face by face.
TEST(Study, EveryTickIsToldOnceAndTheClearComesBeforeTheTorus) {
    const StudiedRun run = studyDemo({}, 30);
    for (size_t n = 10; n < run.frames.size(); ++n) {
        const FrameStudy& s = run.frames[n];
        uint64_t total = 0;
        for (uint32_t t : host::lineTimes(s, run.timing)) total += t;
        EXPECT_EQ(total, run.timing.ticksPerFrame) << "frame " << n;
        const auto by = timeByName(s, run.timing);
        EXPECT_GE(by.at(clearPhase), 2600u * 14) << "frame " << n;
        EXPECT_LT(by.at(clearPhase), 2600u * 14 + 400) << "frame " << n; // the poll and two masks
        uint64_t lastClear = 0, firstTorus = UINT64_MAX;
        int faces = 0, lastPart = -1;
        std::vector<int> parts;
        for (const host::Stretch& st : s.stretches) {
            if (st.to <= s.startTick) continue;
            const std::string& name = s.phase(st.phase).name;
            if (name == clearPhase) lastClear = st.to;
            if (name != torusPhase && name != groupPhase) continue;
            firstTorus = std::min(firstTorus, st.from);
            faces += st.marks;
            if (name == groupPhase && st.part != lastPart) parts.push_back(lastPart = st.part);
        }
        EXPECT_LE(lastClear, firstTorus) << "frame " << n;
        EXPECT_GE(faces, 8) << "frame " << n;
        EXPECT_LE(faces, 40) << "frame " << n;
        EXPECT_GE(parts.size(), 2u) << "frame " << n;
        EXPECT_LE(parts.size(), 8u) << "frame " << n;
        std::sort(parts.begin(), parts.end());
        EXPECT_TRUE(std::adjacent_find(parts.begin(), parts.end()) == parts.end()) << "each group once; frame " << n;
        EXPECT_GT(by.count(waitPhase), 0u) << "with the default counts the torus is done before the bottom phase";
    }
}

// The strip colours each row by its scan lines: the split's row is row 50 with the
// default counts and row 21 with 3000 8000, the first row given to the bottom phase
// row 188 and row 127 (it begins late in the row before, and holds the next); the
// picture right of the strip is the frame.
TEST(Study, TheRasterBarsMoveWithTheCountsAndLeaveThePictureBeside) {
    struct Case {
        std::vector<std::string> args;
        int splitRow, bottomRow;
    } cases[] = {{{}, 50, 188}, {{"3000", "8000"}, 21, 127}};
    for (const Case& c : cases) {
        const StudiedRun run = studyDemo(c.args, 25);
        const FrameStudy& s = run.frames.back();
        const std::vector<PhaseId> ids = host::rowPhases(s, run.timing);
        const std::vector<std::string> rows = names(s, ids);
        EXPECT_EQ(firstLineOf(rows, {splitPhase}), c.splitRow);
        EXPECT_EQ(firstLineOf(rows, {flipPhase, retracePhase}), c.bottomRow);
        const pc::Frame strip = host::withStrip(s.frame, s, run.timing);
        for (int y = 0; y < pc::screenHeight; ++y) {
            const uint32_t* row = strip.rgb() + y * pc::screenWidth;
            const uint32_t* frame = s.frame.rgb() + y * pc::screenWidth;
            EXPECT_EQ(row[0], s.phase(ids[size_t(y)]).colour) << y;
            EXPECT_EQ(row[host::stripWidth - 2], s.phase(ids[size_t(y)]).colour) << y;
            EXPECT_TRUE(std::equal(row + host::stripWidth, row + pc::screenWidth, frame + host::stripWidth)) << y;
        }
        EXPECT_EQ(strip.number, s.frame.number);
        EXPECT_EQ(strip.startAddress[40], s.frame.startAddress[40]);
    }
}

// Decoded from the planes at the page the frame shows, every colour index of a band
// (the Colour Select in force) stands for one colour of the frame; decoded from the
// other page, the torus a frame further on, it does not.
TEST(Study, ThePagesViewsPlanesAreWhatTheFrameShows) {
    for (pc::Adapter adapter : {pc::Adapter::VGA, pc::Adapter::EGA}) {
        const StudiedRun run = studyDemo({}, 25, adapter, 20);
        ASSERT_EQ(run.planes.size(), 4u << 16);
        const pc::Frame& f = run.frames[20].frame;
        const uint16_t shown = f.startAddress[run.timing.firstShownLine];
        auto consistent = [&](uint16_t page, size_t* kinds) {
            std::map<std::pair<int, int>, uint32_t> seen;
            bool ok = true;
            for (int y = 0; y < pc::screenHeight; ++y)
                for (int x = 0; x < pc::screenWidth; ++x) {
                    const int band = f.colourSelect[run.timing.firstShownLine + y * run.timing.rowRepeat];
                    const auto key = std::make_pair(band, int(host::pixelIndex(run.planes, page, x, y)));
                    const uint32_t rgb = f.rgb()[y * pc::screenWidth + x];
                    auto [it, fresh] = seen.emplace(key, rgb);
                    if (!fresh && it->second != rgb) ok = false;
                }
            if (kinds) *kinds = seen.size();
            return ok;
        };
        size_t kinds = 0;
        EXPECT_TRUE(consistent(shown, &kinds));
        EXPECT_GE(kinds, 12u) << "logo, torus shades and the scroller";
        EXPECT_FALSE(consistent(uint16_t(shown ^ 0x1F40), nullptr));
        const host::Image view = host::drawPages(f, run.planes, run.timing, 20, host::flippedTo(run.frames[20]));
        EXPECT_GT(view.width, 2 * pc::screenWidth * 2);
        EXPECT_EQ(view.rgb.size(), size_t(view.width) * size_t(view.height));
    }
}

// With a delayTime shorter than the scroller, the split phase comes inside the bottom
// phase; when it returns the scroller goes on, and the frame loop starts only after it.
TEST(Study, ASplitPhaseNestedInTheScrollerReturnsToIt) {
    const StudiedRun run = studyDemo({"100", "15000"}, 25);
    for (size_t n = 15; n < run.frames.size(); ++n) {
        const FrameStudy& s = run.frames[n];
        const std::vector<std::string> lines = names(s, host::linePhases(s, run.timing));
        const int split = beginLine(s, run.timing, splitPhase);
        ASSERT_GT(split, 1) << "frame " << n;
        EXPECT_EQ(lines[size_t(split)], splitPhase) << "frame " << n;
        EXPECT_EQ(lines[size_t(split - 1)], scrollerPhase) << "frame " << n;
        EXPECT_EQ(lines[size_t(split + 1)], scrollerPhase) << "frame " << n;
        for (const host::ContextBegin& c : s.interrupts)
            EXPECT_TRUE(s.phase(c.phase).name != splitPhase || c.depth == 2) << "frame " << n;
        const int clear = firstLineOf(lines, {clearPhase});
        EXPECT_GT(clear, split + 1) << "frame " << n;
        EXPECT_EQ(firstLineOf(lines, {groupPhase}), firstLineOf(lines, {groupPhase}, clear)) << "frame " << n;
    }
}

// The timeline's words name the counts with the lines they land on, in the demo's
// words; without them, by number.
TEST(Study, TheTimelineSaysWhereTheCountsLand) {
    struct Case {
        std::vector<std::string> args;
        host::ViewNotes notes;
        std::vector<std::string> said;
    } cases[] = {
        {{},
         demoNotesForTests(),
         {"line 0: timer armed with delayTime 5200 = 137.1 lines: split phase at line 137",
          "line 137, split phase: Colour Select 0, DAC 0-15: torus shading ramp",
          "line 137: timer armed with bottomTime 10400 = 274.3 lines: bottom phase at line 411",
          "line 412, bottom phase: Colour Select 8", "line 412: start address", "frame loop: wait for the flip",
          "line 412, bottom phase: DAC 143 = ", " (the pulse colour)", "frame loop: draw the torus, depth group "}},
        {{"3000", "8000"},
         demoNotesForTests(3000, 8000),
         {"timer armed with delayTime 3000 = 79.1 lines: split phase at line 79",
          "line 79, split phase: Colour Select 0", "bottomTime 8000 = 211.0 lines: bottom phase at line 290",
          "line 290, bottom phase: Colour Select 8"}},
        {{},
         {},
         {"line 0: timer armed with 5200 = 137.1 lines: split phase at line 137",
          "line 137, split phase: Colour Select 0, DAC 0-15\n",
          "line 412, bottom phase: Colour Select 8, DAC 128-143\n",
          "line 0: the retrace begins; the picture shows start address "}},
    };
    for (const Case& c : cases) {
        const StudiedRun run = studyDemo(c.args, 25);
        std::string all;
        for (const host::TimelineLabel& l : host::timelineLabels(run.frames[20], run.timing, c.notes))
            all += l.text + "\n";
        for (const std::string& s : c.said) EXPECT_NE(all.find(s), std::string::npos) << s << " in\n" << all;
    }
}

// Through the runner: the files are written from the frames asked for, or, when the
// run never reached them, the run fails in one line and leaves no file.
TEST(Study, TheRunnerWritesTheViewsOfTheFrameAskedForOrSaysItNeverCame) {
    host_test::TempDir dir;
    host::RunResult r = host::runProgram(
        host_test::setupOf({"--frames", "12", "--timeline", dir.file("timeline.png"), "--pages", dir.file("pages.png"),
                            "--timeline-frame", "5", "--pages-frame", "11", "--raster-bars"},
                           host_test::theDemo()));
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_TRUE(std::filesystem::file_size(dir.file("timeline.png")) > 1000);
    EXPECT_TRUE(std::filesystem::file_size(dir.file("pages.png")) > 1000);

    r = host::runProgram(host_test::setupOf(
        {"--frames", "12", "--timeline", dir.file("late.png"), "--timeline-frame", "12"}, host_test::theDemo()));
    EXPECT_FALSE(r.ok());
    EXPECT_NE(r.error.find("--timeline: displayed frame 12 never came"), std::string::npos) << r.error;
    EXPECT_EQ(r.error.find('\n'), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(dir.file("late.png")));
}

} // namespace
