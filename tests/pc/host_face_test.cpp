// The face that hosts use: timing facts as exact fractions of the crystal, frames
// handed out in order, a frame limit that ends a program through its own key check.
#include <gtest/gtest.h>

#include <vector>

#include "pc/pc.h"
#include "pc/runtime.h"
#include "video/graphics.h"

namespace {

TEST(Face, TimingFactsAreExactFractionsOfTheCrystal) {
    struct Case {
        pc::Adapter adapter;
        uint64_t ticksPerFrame;
        pc::Rational rate;
        int lines, retrace, firstShown, shown, repeat;
    };
    const Case cases[] = {
        {pc::Adapter::VGA, 455 * 449, {2863636, 40859}, 449, 2, 37, 400, 2}, // 70.086 Hz
        {pc::Adapter::EGA, 912 * 262, {3579545, 59736}, 262, 3, 37, 200, 1}, // 59.923 Hz
    };
    for (const Case& c : cases) {
        pc::Pc pc({c.adapter});
        const pc::TimingFacts t = pc.timing();
        EXPECT_EQ(t.clockHz, 14'318'180u);
        EXPECT_EQ(t.ticksPerFrame, c.ticksPerFrame);
        EXPECT_EQ(t.frameRate, c.rate);
        EXPECT_EQ(t.frameRate.num * t.ticksPerFrame, t.clockHz * t.frameRate.den);
        EXPECT_EQ(t.linesPerFrame, c.lines);
        EXPECT_EQ(t.retraceLines, c.retrace);
        EXPECT_EQ(t.firstShownLine, c.firstShown);
        EXPECT_EQ(t.shownLines, c.shown);
        EXPECT_EQ(t.rowRepeat, c.repeat);
    }
}

// Graphics until a key, then text mode: the way the demo leaves.
int untilKey(int, char**) {
    setVideoMode(0x0D);
    while (!keypressed()) halt();
    setVideoMode(0x03);
    return 7;
}

TEST(Face, AFrameLimitPressesEscapeAfterThatManyGraphicsFrames) {
    pc::Pc pc;
    std::vector<pc::Frame> frames;
    pc.onFrame([&](const pc::Frame& f) { frames.push_back(f); });
    EXPECT_EQ(pc.run(untilKey, {}, 5), 7);
    int graphics = 0;
    uint64_t expected = frames.empty() ? 0 : frames.front().number;
    for (const pc::Frame& f : frames) {
        EXPECT_EQ(f.number, expected++) << "frames come in order, none left out";
        graphics += f.graphics;
    }
    // The key is seen at the next check, so the fifth frame may be followed by the one
    // in which the program sets text mode again; no more.
    EXPECT_GE(graphics, 5);
    EXPECT_LE(graphics, 6);
    EXPECT_EQ(pc.now() / pc.timing().ticksPerFrame, frames.back().number + 1);
}

TEST(Face, KeysWaitInTheBiosBufferWhichHoldsFifteen) {
    pc::Pc pc;
    int accepted = 0;
    for (int i = 0; i < 20; ++i) accepted += pc.pushKey(uint16_t(0x1E61 + i));
    EXPECT_EQ(accepted, 15);
    EXPECT_EQ(pc.run(untilKey), 7) << "a key waiting before the run ends it at once";
}

} // namespace
