// The I/O decode: byte and word accesses reach the same devices, a word as two byte
// accesses (low byte at the port, high byte at the port above); the clock card.
#include <gtest/gtest.h>

#include "pc/machine.h"
#include "pc/runtime.h"
#include "support/machine_fixture.h"

TEST(Ports, ClockCardReadsItsSourceAsPlainBytes) {
    testing_support::ScopedMachine m;
    pc::chips(m).rtc.source = [] { return pc::Rtc::Reading{23, 59, 58, 249}; };
    EXPECT_EQ(inp(0x343), 23);
    EXPECT_EQ(inp(0x342), 59);
    EXPECT_EQ(inp(0x341), 58);
    EXPECT_EQ(inp(0x340), 249);
    EXPECT_EQ(inpw(0x340), 58 << 8 | 249);
    EXPECT_EQ(inpw(0x342), 23 << 8 | 59);
    EXPECT_EQ(inp(0x344), 0xFF) << "nothing answers above the card";
}

// A word write is one operation in the trace and two byte writes at the devices.
TEST(Ports, WordAccessesReachEveryDevice) {
    testing_support::ScopedMachine m;
    // The high byte of a word written to 0x1F is the PIC's EOI at 0x20.
    setvect(8, FarProc{0x0000, 0x1234});
    halt(); // taken, and left in service by a vector with nothing behind it
    ASSERT_TRUE(pc::chips(m).pic.isr() & 1);
    m.trace.start();
    outpw(0x1F, 0x2000);
    m.trace.stop();
    EXPECT_FALSE(pc::chips(m).pic.isr() & 1);
    const auto ops = testing_support::busOperations(m.trace.log);
    ASSERT_EQ(ops.size(), 1u);
    EXPECT_EQ(ops[0].width, 16);

    // 0x21 and 0x22: the mask register, then nothing.
    outpw(0x21, 0xAA01);
    EXPECT_EQ(pc::chips(m).pic.imr(), 0x01);
    EXPECT_EQ(inpw(0x20) >> 8, 0x01);
    outp(0x21, 0x00);

    // The PIT's command and channel 0 as a word: 0x43 then 0x44 (nothing).
    outp(0x43, 0x34);
    outpw(0x40, 0x1234); // low byte to channel 0, high byte to channel 1
    outp(0x40, 0x00);
    EXPECT_EQ(pc::chips(m).pit.channel(0).reload, 0x0034u);
    // Sequencer index and data in one word, as setPageOffset does for the CRTC.
    outpw(0x3C4, 0x0602);
    EXPECT_EQ(pc::chips(m).vga.seq.mapMask.value, 0x06);
}

// Two PIT counts that the clock passes in one jump raise one request: a count of 2
// and an hour's jump do not step through a billion edges.
TEST(Ports, ClockJumpsPassOverMergedTimerEdges) {
    testing_support::ScopedMachine m;
    disable();
    outp(0x43, 0x34);
    outp(0x40, 2);
    outp(0x40, 0);
    const uint64_t hour = 3600 * pc::crystalHz;
    m.advanceTo(m.now() + hour);
    EXPECT_TRUE(pc::chips(m).pic.irr() & 1);
    EXPECT_GT(pc::chips(m).pit.nextIrq(), m.now());
    EXPECT_LE(pc::chips(m).pit.nextIrq(), m.now() + 24);
    // The phase of the rate generator is kept: edges stay on the 2-clock grid of the load.
    const uint64_t loadedAt = pc::chips(m).pit.channel(0).loadTick;
    EXPECT_EQ((pc::chips(m).pit.nextIrq() - loadedAt) % 24, 0u);
}
