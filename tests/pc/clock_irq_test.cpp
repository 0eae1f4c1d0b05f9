// The AT's clock chip at ports 0x70/0x71 and its periodic interrupt, IRQ 8, through the
// second 8259 on the first one's IRQ 2, as a resident driver programs and serves them.
#include <gtest/gtest.h>

#include "pc/clock.h"
#include "pc/machine.h"
#include "pc/runtime.h"
#include "support/machine_fixture.h"

namespace {

using testing_support::ScopedMachine;

uint8_t cmosRead(uint8_t reg) {
    outp(0x70, reg);
    return inp(0x71);
}
void cmosWrite(uint8_t reg, uint8_t value) {
    outp(0x70, reg);
    outp(0x71, value);
}

// Spends machine time in port reads, which is when interrupts are taken.
void wait(pc::Machine& m, uint64_t ticks) {
    const uint64_t end = m.now() + ticks;
    while (m.now() < end) inp(0x61);
}

TEST(ClockChip, PeriodicRateIsTheCrystalDividedAsRegisterAChooses) {
    const struct {
        uint8_t rate;
        double hz;
    } cases[] = {{6, 1024}, {3, 8192}, {15, 2}, {1, 256}, {2, 128}, {10, 64}};
    for (const auto& c : cases) {
        pc::Cmos cmos;
        cmos.write(0x70, 0x0A, 0);
        cmos.write(0x71, uint8_t(0x20 | c.rate), 0);
        cmos.write(0x70, 0x0B, 0);
        cmos.write(0x71, 0x42, 0); // periodic interrupt on
        uint64_t first = cmos.nextIrq(), last = first;
        for (int i = 0; i < 64; ++i) {
            cmos.irqTaken();
            last = cmos.nextIrq();
        }
        EXPECT_NEAR(double(last - first) / 64, double(pc::crystalHz) / c.hz, 1.0) << int(c.rate);
    }
    pc::Cmos off;
    off.write(0x70, 0x0A, 0);
    off.write(0x71, 0x20, 0); // rate 0: no edges at all
    off.write(0x70, 0x0B, 0);
    off.write(0x71, 0x42, 0);
    EXPECT_EQ(off.nextIrq(), pc::never);
}

TEST(ClockChip, RegisterCReportsTheEdgeAndReadingItClearsIt) {
    ScopedMachine m;
    EXPECT_EQ(cmosRead(0x0A) & 0x0F, 6) << "the BIOS's 1,024 Hz";
    EXPECT_EQ(cmosRead(0x0D), 0x80) << "the battery is good";
    // Interrupt off: the edge still raises the periodic flag, but not the request bit.
    cmosRead(0x0C);
    wait(m, pc::crystalHz / 1024 + 100);
    EXPECT_EQ(cmosRead(0x0C), 0x40);
    EXPECT_EQ(cmosRead(0x0C), 0x00) << "the read cleared it";
    // Interrupt on, but masked at the controller: both bits, once.
    cmosWrite(0x0B, uint8_t(cmosRead(0x0B) | 0x40));
    wait(m, pc::crystalHz / 1024 + 100);
    EXPECT_EQ(cmosRead(0x0C), 0xC0);
    EXPECT_EQ(cmosRead(0x0C), 0x00);
}

int entries = 0;
bool eoiSlave = true, readC = true;
void clockHandler() {
    ++entries;
    if (readC) cmosRead(0x0C);
    if (eoiSlave) outp(0xA0, 0x20);
    outp(0x20, 0x20);
}

TEST(ClockChip, Irq8ComesThroughTheCascadeAtTheRateAsLongAsItIsServed) {
    const struct {
        const char* name;
        uint8_t slaveMask, masterMask;
        bool eoiSlave;
        int entries; // in a tenth of a second at 1,024 Hz
    } cases[] = {
        {"served", 0xFE, 0xFB, true, 102},
        {"masked at the second controller", 0xFF, 0xFB, true, 0},
        {"the cascade masked at the first", 0xFE, 0xFF, true, 0},
        {"no end of interrupt to the second: blocked after one", 0xFE, 0xFB, false, 1},
    };
    for (const auto& c : cases) {
        ScopedMachine m;
        entries = 0;
        eoiSlave = c.eoiSlave;
        readC = true;
        disable();
        const FarProc old = getvect(0x70);
        setvect(0x70, clockHandler);
        cmosWrite(0x0B, uint8_t(cmosRead(0x0B) | 0x40));
        outp(0xA1, c.slaveMask);
        outp(0x21, c.masterMask);
        cmosRead(0x0C);
        enable();
        wait(m, pc::crystalHz / 10);
        disable();
        EXPECT_NEAR(entries, c.entries, 1) << c.name;
        setvect(0x70, old);
    }
}

} // namespace
