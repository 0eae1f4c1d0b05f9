// The face that hosts use: timing facts as exact fractions of the crystal, frames
// handed out in order, a frame limit that ends a program through its own key check.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "pc/machine.h"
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
        // Known before a machine is made, and the machine's own.
        const pc::TimingFacts t = pc::timingFacts(c.adapter);
        EXPECT_EQ(pc::Pc({c.adapter}).timing(), t);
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

// The FM chip's samples in the machine's time: 288 ticks each, at a rate in lowest terms.
TEST(Face, AudioSamplesAreExactFractionsOfTheCrystal) {
    EXPECT_EQ(pc::audioRate, (pc::Rational{3579545, 72})); // 49,715.9 Hz
    EXPECT_EQ(pc::audioRate.num * pc::ticksPerSample, pc::masterClockHz * pc::audioRate.den);
    struct Case {
        uint64_t tick, sample;
    };
    for (const Case c : {Case{0, 0}, Case{287, 0}, Case{288, 1}, Case{288 * 1000 + 5, 1000}}) {
        EXPECT_EQ(pc::sampleAt(c.tick), c.sample) << c.tick;
        EXPECT_LE(pc::sampleStart(c.sample), c.tick);
        EXPECT_GT(pc::sampleStart(c.sample + 1), c.tick);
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

// Graphics with some drawing and a retrace wait in every frame, until a key.
int drawsEveryFrame(int, char**) {
    setVideoMode(0x0D);
    uint8_t v = 0;
    while (!keypressed()) {
        fmemset(Far<void>(0xA000, 0), v++, 300);
        waitVBL(1);
        waitVBL(0);
    }
    setVideoMode(0x03);
    return 0;
}

TEST(Face, TracedFramesCarryEveryBusOperationOnceInOrderAndTheSamePictures) {
    pc::Pc traced;
    std::vector<pc::Access> shares;
    std::vector<std::vector<uint32_t>> tracedPictures;
    uint64_t lastEnd = 0;
    traced.onTrace([&](const pc::Frame& f, std::span<const pc::Access> ops) {
        for (const pc::Access& a : ops) {
            EXPECT_LT(a.tick, f.endTick) << "an operation goes with the frame it began in";
            EXPECT_GE(a.tick, lastEnd) << "and with no later one";
        }
        lastEnd = f.endTick;
        shares.insert(shares.end(), ops.begin(), ops.end());
    });
    traced.onFrame([&](const pc::Frame& f) { tracedPictures.emplace_back(f.rgb(), f.rgb() + 64000); });
    ASSERT_EQ(traced.run(drawsEveryFrame, {}, 12), 0);
    EXPECT_FALSE(pc::machineOf(traced).trace.enabled) << "recording ends with the run";

    // The machine's own recorder, on for a whole run of the same program.
    pc::Pc plain;
    std::vector<std::vector<uint32_t>> plainPictures;
    plain.onFrame([&](const pc::Frame& f) { plainPictures.emplace_back(f.rgb(), f.rgb() + 64000); });
    pc::machineOf(plain).trace.start();
    ASSERT_EQ(plain.run(drawsEveryFrame, {}, 12), 0);
    std::vector<pc::Access> whole = pc::machineOf(plain).trace.log;
    whole.erase(std::find_if(whole.begin(), whole.end(), [&](const pc::Access& a) { return a.tick >= lastEnd; }),
                whole.end());
    EXPECT_GT(shares.size(), 12u * 300 / 2);
    EXPECT_TRUE(shares == whole) << "the shares are the whole trace up to the last frame, nothing lost or repeated";
    EXPECT_EQ(tracedPictures, plainPictures) << "watching changes nothing";
}

TEST(Face, WithoutATraceSinkNothingIsRecorded) {
    pc::Pc pc;
    ASSERT_EQ(pc.run(drawsEveryFrame, {}, 3), 0);
    EXPECT_FALSE(pc::machineOf(pc).trace.enabled);
    EXPECT_TRUE(pc::machineOf(pc).trace.log.empty());
}

TEST(Face, APlaneSnapshotIsTheMemoryBehindTheFrame) {
    pc::Pc pc;
    std::vector<uint8_t> planes;
    pc.onFrame([&](const pc::Frame& f) {
        if (f.graphics && planes.empty() && f.number > 3) planes = pc.snapshotPlanes();
    });
    ASSERT_EQ(pc.run(drawsEveryFrame, {}, 8), 0);
    ASSERT_EQ(planes.size(), 4u << 16);
    // The fill's byte went to all four planes alike; past it the planes are clear.
    for (int p = 0; p < 4; ++p) {
        EXPECT_EQ(planes[size_t(p) << 16], planes[0]);
        EXPECT_EQ(planes[(size_t(p) << 16) + 299], planes[0]);
        EXPECT_EQ(planes[(size_t(p) << 16) + 300], 0);
    }
}

} // namespace
