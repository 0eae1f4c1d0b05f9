// The two pages: a flip shows the back page, then makes the other page the back page.
#include <gtest/gtest.h>

#include "ega/ega.h"
#include "pc/machine.h"
#include "support/machine_fixture.h"
#include "video/graphics.h"

namespace {

TEST(Pages, FlipsShowTheBackPageThenSwapThePointer) {
    testing_support::ScopedMachine m(pc::Adapter::VGA);
    setVideoMode(0x0D);
    pBackBuffer = Far<uint8_t>(0xA000, pageSize);
    struct {
        uint16_t shownAfter, backAfter;
    } const flips[] = {{0x1F40, 0x0000}, {0x0000, 0x1F40}, {0x1F40, 0x0000}, {0x0000, 0x1F40}};
    for (auto f : flips) {
        m.trace.start();
        swapBuffers();
        m.trace.stop();
        const auto ops = testing_support::busOperations(m.trace.log);
        ASSERT_EQ(ops.size(), 2u);
        // High byte first, each as one word write of index and data.
        EXPECT_EQ(ops[0].value, uint32_t((f.shownAfter & 0xFF00) | 0x0C));
        EXPECT_EQ(ops[1].value, uint32_t(((f.shownAfter << 8) & 0xFF00) | 0x0D));
        EXPECT_EQ(ops[0].width, 16);
        EXPECT_EQ(pc::chips(m).vga.crtc.startAddress(), f.shownAfter);
        EXPECT_EQ(pBackBuffer.off, f.backAfter);
        EXPECT_EQ(pBackBuffer.seg, 0xA000);
    }
}

TEST(Pages, ClearScreenTouchesOnlyTheBackPage) {
    testing_support::ScopedMachine m(pc::Adapter::EGA);
    setVideoMode(0x0D);
    setWriteMode(2);
    for (uint16_t back : {pageSize, uint16_t(0)}) {
        pc::chips(m).vga.fillPlanes(0, 0x10000, 0x5A);
        enablePlanes(0x03);
        enableBits(0x0F);
        pBackBuffer = Far<uint8_t>(0xA000, back);
        clearScreen();
        uint16_t other = back ^ pageSize;
        for (int p = 0; p < 4; ++p) {
            for (int i = 0; i < pageSize; ++i) {
                ASSERT_EQ(pc::chips(m).vga.planeByte(p, back + i), 0) << p << ' ' << i;
                ASSERT_EQ(pc::chips(m).vga.planeByte(p, other + i), 0x5A);
            }
        }
        EXPECT_EQ(enabledPlanes, 0x0F);
        EXPECT_EQ(enabledBits, 0xFF);
        EXPECT_EQ(pc::chips(m).vga.seq.mapMask.planes(), 0x0F);
        EXPECT_EQ(pc::chips(m).vga.gc.bitMask.mask(), 0xFF);
    }
}

} // namespace
