// TIMER.EXE file: what a program leaves behind for the next, as text: vectors 8 and 70h
// (segment << 16 | offset), the BIOS video mode, whether the BIOS tick count advances,
// the highest count of timer channel 0 seen meanwhile (near 65,535 at the system's
// 18.2 Hz; a raster count left behind stays far below that), and the clock chip's
// register B (its periodic interrupt, bit 6, left on would be a driver left behind).
#include "dos/dos.h"
#include "tools/dos/probe.h"

namespace {

uint16_t biosTicks() { return pc::farRead16(0x0040, 0x006C); }

uint16_t channel0() {
    disable();
    outp(0x43, 0x00); // latch
    uint16_t c = inp(0x40);
    c = uint16_t(c | inp(0x40) << 8);
    enable();
    return c;
}

} // namespace

int programMain(int argc, char** argv) {
    if (argc != 2) return 2;
    const FarProc v = getvect(8), clock = getvect(0x70);
    disable();
    outp(0x70, 0x0B);
    const uint8_t registerB = inp(0x71);
    enable();
    // Two whole ticks, so that a whole period of the counter is seen; bounded, since a
    // vector that no longer reaches the BIOS would never tick.
    const uint16_t t0 = biosTicks();
    uint16_t highest = 0;
    bool ticked = false;
    for (uint32_t i = 0; i < 2000000u && !ticked; ++i) {
        const uint16_t c = channel0();
        if (c > highest) highest = c;
        ticked = uint16_t(biosTicks() - t0) >= 3;
    }
    char text[160];
    char* p = probe::putLine(text, "vector8", uint32_t(v.seg) << 16 | v.off);
    p = probe::putLine(p, "vector70", uint32_t(clock.seg) << 16 | clock.off);
    p = probe::putLine(p, "clockb", registerB);
    p = probe::putLine(p, "mode", getVideoMode());
    p = probe::putLine(p, "ticked", ticked);
    probe::putLine(p, "count", highest);
    return dos::writeTextFile(argv[1], text) ? 0 : 1;
}
