// Hand-over of interrupt 8 and the small interval-timer utilities on the same chip.
#include "timer/timer.h"

#include "video/graphics.h"

FarProc Old1C{};
static NearImage old1CImage(&Old1C, sizeof Old1C);

void loadTimerChannel(uint8_t command, uint16_t count) {
    disable();
    outp(0x43, command);
    outp(0x40, uint8_t(count));
    nop();
    nop();
    outp(0x40, uint8_t(count >> 8));
    enable();
}

void SetTimerIrq() {
    Old1C = getvect(8);
    // Outside retrace, with the attribute flip-flop reset by the status reads: the
    // handler's first Colour Select pair starts with an index byte.
    waitVBL(0);
    setvect(8, TimerIRQ);
}

// The vector goes back before the timer is slowed down: any interrupt after the reset
// reaches the restored handler, and TimerIRQ never re-arms a raster count again.
void RestoreTimer() {
    setvect(8, Old1C);
    loadTimerChannel(0x36, 0); // mode 3, 65,536: the system's 18.2 Hz
}

// Mode 2, the rate generator, so that channel 0 really interrupts at the rate (mode 1
// waits for a gate trigger that never comes on a PC). Below 19 per second the quotient
// does not fit a 16-bit count (the 286 would raise a divide fault); the slowest count,
// 0 for 65,536, is loaded instead.
void SetTimerRate(uint16_t frequency) {
    uint16_t count = 0;
    if (frequency >= 19) count = uint16_t(pitInputHz / frequency - 5);
    loadTimerChannel(0x34, count);
}

// Time in units of 1024 PIT clocks: the BIOS tick count above, the latched count of
// the current tick below. A tick that falls between the two readings would pair the
// old tick count with the new tick's count and make the time jump back by a whole
// tick, so the tick count is read again after the latch and the reading is repeated
// until both agree.
int32_t getticks() {
    for (;;) {
        REGS r{};
        r.h.ah = 0x00;
        int86(0x1A, &r, &r);
        uint16_t t = r.x.dx;
        outp(0x43, 0x00);
        uint8_t lo = inp(0x40);
        uint8_t hi = inp(0x40);
        REGS again{};
        again.h.ah = 0x00;
        int86(0x1A, &again, &again);
        if (again.x.dx != t) continue;
        uint32_t c = uint32_t(lo) | uint32_t(hi) << 8;
        uint32_t v = (uint32_t(t) << 16) + (65536u - c);
        return int32_t(v) >> 10; // the sign bit is copied in
    }
}

// The add-on clock card: hours, minutes, seconds, milliseconds as plain binary bytes,
// read from the top register down without a latch.
int32_t getrtc() {
    uint32_t h = inp(0x343);
    uint32_t m = inp(0x342);
    uint32_t s = inp(0x341);
    uint32_t f = inp(0x340);
    return int32_t(h * 3600000u + m * 60000u + s * 1000u + f);
}
