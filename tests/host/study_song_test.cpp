// The views with the song playing: the music driver's clock interrupt comes some fifteen
// times a frame, in the frame loop and inside the raster handler alike. Its ticks are
// contexts of their own, at the depth where they nest, and the demo's phases keep the
// lines they have without it.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "demo/demo.h"
#include "host/views/study.h"
#include "study_fixture.h"

namespace {

using namespace study_test;

const std::vector<std::string> song = {"assets/music/egatorus.d00", "0"};

TEST(StudyWithTheSong, ItsTicksAreContextsOfTheirOwnNestedWhereTheyNest) {
    const StudiedRun run = studyRun(demo::mainWithMusic, song, 60);
    ASSERT_GE(run.frames.size(), 60u);
    std::set<std::string> nestedIn;
    for (size_t n = 20; n < 55; ++n) {
        const FrameStudy& s = run.frames[n];
        int ticks = 0;
        for (const host::ContextBegin& c : s.interrupts) {
            if (s.phase(c.phase).name != clockPhase) continue;
            ++ticks;
            // A level deeper than the work it came in, whatever that was.
            const int line = int((c.tick - s.startTick) / perLine(run.timing));
            const auto before = std::find_if(s.stretches.rbegin(), s.stretches.rend(),
                                             [&](const host::Stretch& st) { return st.to == c.tick; });
            ASSERT_NE(before, s.stretches.rend()) << "frame " << n << ", line " << line;
            EXPECT_EQ(c.depth, before->depth + 1) << "frame " << n << ", line " << line;
            if (c.depth > 1) nestedIn.insert(s.phase(before->phase).name);
            // From its entry to its IRET's end, the tick's time is its own, but for an
            // interrupt that nests in it in turn.
            if (c.end == UINT64_MAX) continue;
            uint64_t own = 0, nested = 0;
            for (const host::Stretch& st : s.stretches) {
                if (st.context == c.context) {
                    const std::string name = s.phase(st.phase).name;
                    EXPECT_TRUE(name == clockPhase || name == songPhase) << name;
                    EXPECT_EQ(st.depth, c.depth);
                    own += st.to - st.from;
                } else if (st.from >= c.tick && st.to <= c.end) {
                    EXPECT_GT(st.depth, c.depth);
                    nested += st.to - st.from;
                }
            }
            EXPECT_EQ(own + nested, c.end - c.tick) << "frame " << n << ", line " << line;
        }
        EXPECT_GE(ticks, 13) << "1,024 Hz over a 70 Hz frame; frame " << n;
        EXPECT_LE(ticks, 16) << "frame " << n;
    }
    EXPECT_TRUE(nestedIn.count(scrollerPhase)) << "inside the raster handler's scroller, after the retrace";
}

TEST(StudyWithTheSong, TheDemosPhasesKeepTheirLines) {
    const StudiedRun with = studyRun(demo::mainWithMusic, song, 40), without = studyDemo({}, 40);
    ASSERT_GE(with.frames.size(), 38u);
    ASSERT_GE(without.frames.size(), 38u);
    for (size_t n = 20; n < 38; ++n) {
        const FrameStudy& s = with.frames[n];
        const pc::TimingFacts& t = with.timing;
        // A tick just before a phase holds it up by its few microseconds, no more.
        EXPECT_NEAR(beginLine(s, t, splitPhase), beginLine(without.frames[n], t, splitPhase), 1) << "frame " << n;
        EXPECT_NEAR(beginLine(s, t, flipPhase), beginLine(without.frames[n], t, flipPhase), 1) << "frame " << n;
        EXPECT_EQ(bankLine(s, t, 0), beginLine(s, t, splitPhase)) << "frame " << n;
        uint64_t total = 0;
        for (uint32_t tick : host::lineTimes(s, t)) total += tick;
        EXPECT_EQ(total, t.ticksPerFrame) << "frame " << n;
        // The frame loop clears and draws as it does without the song, a little slower.
        const auto by = timeByName(s, t);
        const auto alone = timeByName(without.frames[n], t);
        EXPECT_EQ(by.at(clearPhase), alone.at(clearPhase)) << "the same stores; frame " << n;
        EXPECT_GT(by.at(groupPhase), t.ticksPerFrame / 10) << "frame " << n;
        EXPECT_GT(by.at(clockPhase), 0u) << "frame " << n;
        EXPECT_EQ(by.count("interrupt 70h"), 0u) << "every tick names itself; frame " << n;
        // The strip shows the clear, the torus, the wait and the bottom phase's wait, and
        // the bottom phase's own first part only where it begins.
        const std::vector<std::string> rows = names(s, host::rowPhases(s, t));
        const std::set<std::string> shown(rows.begin(), rows.end());
        for (const char* phase : {clearPhase, groupPhase, waitPhase, retracePhase, clockPhase, splitPhase})
            EXPECT_EQ(shown.count(phase), 1u) << phase << ", frame " << n;
        EXPECT_LE(std::count(rows.begin(), rows.end(), flipPhase), 1) << "frame " << n;
    }
}

} // namespace
