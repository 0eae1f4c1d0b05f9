// Channel 0 of the 8253/8254 as the timer code drives it: latched reads, the re-arm of
// a rate generator to the PIT clock, count 0, the BIOS's square wave, and mode 1.
#include <gtest/gtest.h>

#include <vector>

#include "pc/machine.h"
#include "pc/runtime.h"
#include "support/machine_fixture.h"

namespace {

constexpr uint64_t pitClock = 12; // crystal ticks per PIT clock

// Writes a command byte and a count, low byte then high, with interrupts off, as the
// timer code does. Returns the tick of the high byte's write, the moment the count
// is loaded.
uint64_t armChannel0(pc::Machine& m, uint8_t command, uint16_t count) {
    disable();
    outp(0x43, command);
    outp(0x40, uint8_t(count));
    nop();
    nop();
    uint64_t at = m.now();
    outp(0x40, uint8_t(count >> 8));
    return at;
}

uint16_t readLatched() {
    uint8_t lo = inp(0x40);
    uint8_t hi = inp(0x40);
    return uint16_t(lo | hi << 8);
}

bool irqRequested(pc::Machine& m) { return pc::chips(m).pic.irr() & 1; }

} // namespace

// The latch holds the count of the moment of the 0x00 command, however long the
// reads come after it. (The load itself takes a bus cycle of 14 ticks, so the latch
// comes two clocks or more after the load.)
TEST(Pit, LatchedReadReturnsTheCountAtTheLatch) {
    struct Case {
        uint16_t count;
        uint64_t clocksBeforeLatch;
        uint16_t expected;
        uint8_t command = 0x34; // mode 2
    };
    const Case cases[] = {
        {1000, 2, 998},
        {1000, 999, 1},
        {1000, 1000, 1000},
        {1000, 1234, 766},
        {0, 2, 65534},
        {0, 256, 65280},
        {0, 65536, 0},
        {300, 299, 1},
        // Mode 3 counts down by two through each half period, from the full count again
        // at the half.
        {1000, 2, 996, 0x36},
        {1000, 499, 2, 0x36},
        {1000, 500, 1000, 0x36},
        {1000, 501, 998, 0x36},
    };
    for (const Case& c : cases) {
        testing_support::ScopedMachine m;
        uint64_t loaded = armChannel0(m, c.command, c.count);
        m.advanceTo(loaded + c.clocksBeforeLatch * pitClock);
        outp(0x43, 0x00);
        m.advanceTo(m.now() + 5000 * pitClock); // the counter runs on
        EXPECT_EQ(readLatched(), c.expected)
            << "count " << c.count << " after " << c.clocksBeforeLatch << " command " << int(c.command);
        // Once both bytes are read the latch is gone: a plain read follows the counter.
        uint16_t live = readLatched();
        EXPECT_NE(live, c.expected);
    }
}

// A second latch command before the first latch has been read does not move it.
TEST(Pit, SecondLatchBeforeTheReadKeepsTheFirst) {
    testing_support::ScopedMachine m;
    uint64_t loaded = armChannel0(m, 0x34, 4000);
    m.advanceTo(loaded + 100 * pitClock);
    outp(0x43, 0x00);
    m.advanceTo(loaded + 700 * pitClock);
    outp(0x43, 0x00);
    EXPECT_EQ(readLatched(), 3900);
}

// A mode-2 command with its count restarts the channel: the next interrupt request
// comes exactly that many PIT clocks after the write, then once every count clocks.
TEST(Pit, RateGeneratorRequestsExactlyCountClocksAfterTheWrite) {
    for (uint16_t count : {uint16_t(2), uint16_t(100), uint16_t(5200), uint16_t(10400), uint16_t(65535), uint16_t(0)}) {
        const uint64_t clocks = count ? count : 65536;
        testing_support::ScopedMachine m;
        // Re-arm in the middle of the BIOS's square wave: the old period is forgotten.
        m.advanceTo(m.now() + 12345);
        uint64_t loaded = armChannel0(m, 0x34, count);
        ASSERT_FALSE(irqRequested(m));
        m.advanceTo(loaded + clocks * pitClock - 1);
        EXPECT_FALSE(irqRequested(m)) << count;
        m.advanceTo(loaded + clocks * pitClock);
        EXPECT_TRUE(irqRequested(m)) << count;
        EXPECT_EQ(pc::chips(m).pit.nextIrq(), loaded + 2 * clocks * pitClock) << "mode 2 repeats: " << count;
    }
}

// The raster handler rewrites the count on every entry; each write starts a new
// period from the moment of the write, not from the last reload.
TEST(Pit, EveryRewriteRestartsThePeriod) {
    testing_support::ScopedMachine m;
    uint64_t first = armChannel0(m, 0x34, 5200);
    m.advanceTo(first + 3000 * pitClock);
    uint64_t second = armChannel0(m, 0x34, 10400);
    EXPECT_EQ(pc::chips(m).pit.nextIrq(), second + 10400 * pitClock);
    m.advanceTo(second + 10400 * pitClock - 1);
    EXPECT_FALSE(irqRequested(m));
}

// A count written without a control word to a running rate generator or square wave
// waits for the reload: the period under way ends as it began.
TEST(Pit, ANewCountInARunningChannelTakesEffectAtTheReload) {
    for (uint8_t command : {uint8_t(0x34), uint8_t(0x36)}) {
        testing_support::ScopedMachine m;
        const uint64_t loaded = armChannel0(m, command, 1000);
        m.advanceTo(loaded + 300 * pitClock);
        outp(0x40, uint8_t(500 & 0xFF));
        outp(0x40, uint8_t(500 >> 8));
        EXPECT_EQ(pc::chips(m).pit.nextIrq(), loaded + 1000 * pitClock) << int(command);
        m.advanceTo(loaded + 1000 * pitClock + 1);
        EXPECT_EQ(pc::chips(m).pit.nextIrq(), loaded + 1500 * pitClock) << int(command);
    }
}

// With interrupts held off for several periods, the request taken leaves the next edge
// after now, on the channel's own grid, not one period after the edge long gone.
TEST(Pit, ARequestTakenLateRearmsOnTheNextEdgeAfterNow) {
    testing_support::ScopedMachine m;
    const uint64_t loaded = armChannel0(m, 0x34, 100);
    m.advanceTo(loaded + 550 * pitClock);
    EXPECT_TRUE(irqRequested(m));
    enable();
    nop(); // the request is taken before it
    EXPECT_EQ(pc::chips(m).pit.nextIrq(), loaded + 600 * pitClock);
}

// The BIOS's setting, and the one the timer hand-back restores: mode 3, count 65,536,
// 1,193,182 / 65,536 = 18.2 interrupts a second, counted at 0040:006C.
TEST(Pit, SquareWaveAt65536GivesTheBiosRate) {
    for (bool restored : {false, true}) {
        testing_support::ScopedMachine m;
        uint64_t start = 0;
        if (restored) {
            armChannel0(m, 0x34, 777); // some raster count, then the hand-back
            disable();
            outp(0x43, 0x36);
            outp(0x40, 0x00);
            nop();
            nop();
            start = m.now();
            outp(0x40, 0x00);
            enable();
        }
        const uint64_t period = 65536 * pitClock;
        EXPECT_EQ(pc::chips(m).pit.nextIrq(), start + period);
        uint32_t ticksBefore = pc::chips(m).bios.ticks();
        while (pc::chips(m).pit.nextIrq() <= start + 10 * pc::crystalHz) halt();
        // 10 s * 18.2065 Hz: 182 ticks, and each came on its edge.
        EXPECT_EQ(pc::chips(m).bios.ticks() - ticksBefore, 182u);
        double hz = double(pc::crystalHz) / double(period);
        EXPECT_NEAR(hz, 18.2, 0.01);
    }
}

// Counting mode 1 waits for a gate trigger that a PC's channel 0 never gets.
TEST(Pit, OneShotOnChannel0NeverInterrupts) {
    testing_support::ScopedMachine m;
    armChannel0(m, 0x32, 1188);
    EXPECT_EQ(pc::chips(m).pit.nextIrq(), pc::never);
    m.advanceTo(m.now() + pc::crystalHz);
    EXPECT_FALSE(irqRequested(m));
}

// Low-byte-only and high-byte-only access, and the counting mode aliases 6 and 7.
TEST(Pit, AccessModesAndModeAliases) {
    struct Case {
        uint8_t command;
        std::vector<uint8_t> bytes;
        uint32_t clocks;
    };
    const Case cases[] = {
        {0x14, {0x64}, 100},         // mode 2, low byte only
        {0x24, {0x02}, 0x200},       // mode 2, high byte only
        {0x14, {0x00}, 65536},       // a count of 0 is 65,536 here too
        {0x3C, {0x10, 0x27}, 10000}, // mode 6 is mode 2
        {0x3E, {0x10, 0x27}, 10000}, // mode 7 is mode 3
    };
    for (const Case& c : cases) {
        testing_support::ScopedMachine m;
        disable();
        outp(0x43, c.command);
        uint64_t at = 0;
        for (uint8_t b : c.bytes) {
            at = m.now();
            outp(0x40, b);
        }
        EXPECT_EQ(pc::chips(m).pit.nextIrq(), at + uint64_t(c.clocks) * pitClock) << int(c.command);
    }
}
