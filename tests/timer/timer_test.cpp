// The timer hand-over and the interval-timer utilities.
#include <gtest/gtest.h>

#include "pc/machine.h"
#include "support/machine_fixture.h"
#include "timer/timer.h"
#include "video/graphics.h"

namespace {

TEST(SetTimerRate, LoadsTheQuotientLessFiveInModeTwo) {
    struct {
        uint16_t frequency;
        uint32_t reload; // 65,536 for a count of 0
    } const cases[] = {{19, 62793}, {1000, 1188}, {65535, 13}, {18, 65536}, {0, 65536}};
    for (auto c : cases) {
        testing_support::ScopedMachine m;
        m.trace.start();
        SetTimerRate(c.frequency);
        const auto& ch = pc::chips(m).pit.channel(0);
        EXPECT_EQ(ch.mode, 2) << c.frequency;
        EXPECT_EQ(ch.reload, c.reload) << c.frequency;
        EXPECT_TRUE(pc::chips(m).cpu.interruptFlag);
        // Command, low byte, high byte, with interrupts off around them.
        std::vector<uint32_t> outs;
        for (const auto& a : m.trace.log)
            if (a.kind == pc::Access::Out) outs.push_back(a.address << 8 | a.value);
        uint16_t count = uint16_t(c.reload);
        std::vector<uint32_t> want = {0x4334, 0x4000u | (count & 0xFF), 0x4000u | (count >> 8)};
        EXPECT_EQ(outs, want);
        // The next interrupt comes a whole count after the high byte.
        uint64_t written = m.trace.log.back().tick;
        EXPECT_EQ(pc::chips(m).pit.nextIrq(), written + uint64_t(c.reload) * pc::ticksPerPitClock);
    }
}

TEST(TimerHandOver, RestoresThePreviousHandlerAndTheSystemRate) {
    // Another resident program has put its own handler on interrupt 8.
    testing_support::ScopedMachine m;
    int residentCalls = 0;
    FarProc resident{0x0056, 0x1234};
    pc::chips(m).cpu.place(resident, [&] {
        ++residentCalls;
        outp(0x20, 0x20);
    });
    setvect(8, resident);
    setVideoMode(0x0D);
    SetTimerIrq();
    EXPECT_EQ(Old1C, resident);
    FarProc installed = getvect(8);
    EXPECT_EQ(*pc::chips(m).cpu.codeAt(installed)->target<void (*)()>(), &TimerIRQ);
    for (int i = 0; i < 20; ++i) halt(); // a few raster phases
    EXPECT_EQ(residentCalls, 0);         // the replaced handler is never called
    RestoreTimer();
    EXPECT_EQ(getvect(8), resident);
    EXPECT_EQ(pc::chips(m).pit.channel(0).mode, 3);
    EXPECT_EQ(pc::chips(m).pit.channel(0).reload, 65536u);
    halt();
    EXPECT_GE(residentCalls, 1);
}

TEST(GetRtc, WeighsTheFourPortsWithoutBcd) {
    struct {
        pc::Rtc::Reading r;
        int32_t want;
    } const cases[] = {{{23, 59, 59, 255}, 86399255}, {{0, 0, 0, 0}, 0}, {{1, 2, 3, 4}, 3723004}};
    testing_support::ScopedMachine m;
    for (auto c : cases) {
        pc::chips(m).rtc.source = [&] { return c.r; };
        EXPECT_EQ(getrtc(), c.want);
    }
}

TEST(GetTicks, IsNegativeOnceTheTickCountsTopBitIsSet) {
    testing_support::ScopedMachine m;
    SetTimerRate(18); // rate generator at 65,536: the latch counts the current tick down
    for (uint16_t t : {uint16_t(0x7FFF), uint16_t(0x8000), uint16_t(0xFFFF)}) {
        pc::chips(m).memory.write(pc::bda::tickCount, uint8_t(t));
        pc::chips(m).memory.write(pc::bda::tickCount + 1, uint8_t(t >> 8));
        int32_t v = getticks();
        EXPECT_EQ(v < 0, t >= 0x8000) << t;
        EXPECT_EQ(v >> 6, int16_t(t)) << t;
    }
}

TEST(GetTicks, NeverGoesBackWhenATickFallsBetweenItsReadings) {
    // Put the BIOS tick at every phase of one call of getticks: the reading before,
    // during and after a tick must rise monotonically.
    for (uint64_t phase = 0; phase < 1200; phase += 7) {
        testing_support::ScopedMachine m;
        SetTimerRate(18);
        m.advanceTo(pc::chips(m).pit.nextIrq() - 20000);
        int32_t before = getticks();
        m.advanceTo(pc::chips(m).pit.nextIrq() - phase);
        int32_t during = getticks();
        m.advanceTo(m.now() + 20000);
        int32_t after = getticks();
        ASSERT_LE(before, during) << phase;
        ASSERT_LE(during, after) << phase;
    }
}

} // namespace
