// The raster-split handler's port sequence, both phases, in the order the hardware
// needs it: the EOI first; in the bottom phase the bank for the bottom band, the pulse,
// the flip outside the retrace, the wait for the retrace, then the timer re-armed
// before the logo bank is selected, and the scroller bracketed by the loop's state; in
// the split phase the re-arm before the torus bank.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "ega/ega.h"
#include "pc/machine.h"
#include "support/machine_fixture.h"
#include "timer/scroller.h"
#include "timer/timer.h"
#include "video/graphics.h"

namespace {

// The port operations of the trace as text, memory left out; a run of polls of the
// input status register is one poll.
std::vector<std::string> portSequence(const pc::Trace& t) {
    std::vector<std::string> out;
    for (const pc::Access& a : t.log) {
        char line[32];
        if (a.kind == pc::Access::In)
            std::snprintf(line, sizeof line, "in %X", a.address);
        else if (a.kind == pc::Access::Out && a.width == 16)
            std::snprintf(line, sizeof line, "outw %X %04X", a.address, a.value);
        else if (a.kind == pc::Access::Out)
            std::snprintf(line, sizeof line, "out %X %02X", a.address, a.value);
        else
            continue;
        if (a.kind == pc::Access::In && !out.empty() && out.back() == line) continue;
        out.push_back(line);
    }
    return out;
}

TEST(TimerIrq, BothPhasesWriteTheirPortsInTheirOrder) {
    testing_support::ScopedMachine m;
    setVideoMode(0x0D);
    // Counts long enough that no interrupt comes inside the phases under test.
    delayTime = 0x9A7B;
    bottomTime = 0xC8E1;
    rate = 0;
    timer = 200 * 8; // pulse level 200 & 0x7F = 72, folded to 127 - 72 = 55 (0x37)
    doSwap = 1;
    scroll = 0; // the scroller steps it to 7: pass masks 0x01 and 0xFE
    const uint16_t shownAfterFlip = pBackBuffer.off;
    setWriteMode(2);
    enableBits(0x5A);
    enablePlanes(0x06);

    m.trace.start();
    TimerIRQ(); // rate 0 -> 1: the bottom phase
    const std::vector<std::string> bottom = portSequence(m.trace);
    m.trace.start();
    TimerIRQ(); // rate 1 -> 0: the split phase
    const std::vector<std::string> split = portSequence(m.trace);

    char flipHigh[16], flipLow[16];
    std::snprintf(flipHigh, sizeof flipHigh, "outw 3D4 %04X", (shownAfterFlip & 0xFF00) | 0x0C);
    std::snprintf(flipLow, sizeof flipLow, "outw 3D4 %04X", uint16_t(shownAfterFlip << 8) | 0x0D);
    const std::vector<std::string> wantBottom = {
        "out 20 20",                                            // EOI
        "out 3C0 34", "out 3C0 08",                             // bank 128: the bottom band
        "out 3C8 8F", "out 3C9 37", "out 3C9 37", "out 3C9 1B", // the pulse colour
        "in 3DA",                                               // outside the retrace
        flipHigh,     flipLow,                                  // the flip
        "in 3DA",                                               // the retrace has begun
        "out 43 34",  "out 40 7B",  "out 40 9A",                // re-armed: delayTime
        "out 3C0 34", "out 3C0 04",                             // bank 64: the logo
        "out 3CE 05", "out 3CF 00", "out 3C4 02", "out 3C5 0F", // the scroller: mode 0, planes
        "out 3CE 03", "out 3CF 07",                             // rotate by its phase
        "out 3CE 08", "out 3CF 01", "out 3CE 08", "out 3CF FE", // its two passes
        "out 3CE 03", "out 3CF 00",                             // rotate 0 again
        "out 3CE 05", "out 3CF 02",                             // write mode 2
        "out 3CE 08", "out 3CF 5A", "out 3C4 02", "out 3C5 06", // the loop's masks
    };
    EXPECT_EQ(bottom, wantBottom);
    const std::vector<std::string> wantSplit = {
        "out 20 20",                             // EOI
        "out 43 34",  "out 40 E1",  "out 40 C8", // re-armed: bottomTime
        "out 3C0 34", "out 3C0 00",              // bank 0: the torus
    };
    EXPECT_EQ(split, wantSplit);
    EXPECT_EQ(doSwap, 0);
}

} // namespace
