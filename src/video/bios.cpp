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

// Mode 0Dh needs an EGA or a VGA with a colour display, and only their BIOSes know the
// two calls asked here: a VGA BIOS answers Display Combination (AX = 1A00h) with AL =
// 1Ah and the active display's code in BL (4 an EGA with a colour display, 7 and 8 a
// VGA with a monochrome or colour one); an EGA BIOS leaves that call alone and answers
// Get EGA Information (AH = 12h, BL = 10h) with its memory size in BL, where any other
// BIOS leaves the 10h, and with BH 0 for a colour display. Nothing here touches a port.
int16_t checkEGA() {
    REGS r{};
    r.x.ax = 0x1A00;
    int86(0x10, &r, &r);
    if (r.h.al == 0x1A) return r.h.bl == 0x04 || r.h.bl == 0x07 || r.h.bl == 0x08 ? 1 : 0;
    REGS e{};
    e.h.ah = 0x12;
    e.h.bl = 0x10;
    e.h.bh = 0xFF;
    int86(0x10, &e, &e);
    return e.h.bl != 0x10 && e.h.bh == 0 ? 1 : 0;
}

int16_t keypressed() {
    REGS r{};
    r.h.ah = 0x01;
    int86(0x16, &r, &r);
    return (r.x.flags & flagZero) ? 0 : 1; // the key stays in the buffer
}
