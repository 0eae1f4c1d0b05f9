// The system's only BIOS services: mode set and query, the VGA probe, the key poll.
#include "pc/runtime.h"
#include "video/graphics.h"

void setVideoMode(uint8_t mode) {
    REGS r{};
    r.h.ah = 0x00;
    r.h.al = mode;
    int86(0x10, &r, &r);
}

uint8_t getVideoMode() {
    REGS r{};
    r.h.ah = 0x0F;
    int86(0x10, &r, &r);
    return r.h.al; // bit 7 is not masked: the VGA BIOS reports the no-clear bit there
}

// Mode 0x13 exists only on a VGA, and only the VGA BIOS reports the no-clear bit of
// the last mode set. Both switches keep video memory, so the text on the screen
// survives the probe.
int16_t checkVGA() {
    uint8_t previous = getVideoMode();
    setVideoMode(0x93);
    int16_t isVga = getVideoMode() == 0x93 ? 1 : 0;
    setVideoMode(previous | 0x80);
    return isVga;
}

int16_t keypressed() {
    REGS r{};
    r.h.ah = 0x01;
    int86(0x16, &r, &r);
    return (r.x.flags & flagZero) ? 0 : 1; // the key stays in the buffer
}
