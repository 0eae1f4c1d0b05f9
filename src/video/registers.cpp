// One operation per adapter register. The cached copies are written before the ports,
// so an interrupt that falls between the two sees (and later restores) the new value.
#include "pc/runtime.h"
#include "video/graphics.h"

uint8_t enabledPlanes = 0x0F;
uint8_t enabledBits = 0xFF;
static NearImage planesImage(&enabledPlanes, sizeof enabledPlanes);
static NearImage bitsImage(&enabledBits, sizeof enabledBits);

void enablePlanes(uint16_t planes) {
    enabledPlanes = uint8_t(planes);
    outp(0x3C4, 0x02);
    outp(0x3C5, uint8_t(planes));
}

void enableBits(uint16_t bits) {
    enabledBits = uint8_t(bits);
    outp(0x3CE, 0x08);
    outp(0x3CF, uint8_t(bits));
}

void setWriteMode(uint16_t mode) {
    outp(0x3CE, 0x05);
    outp(0x3CF, uint8_t(mode));
}

// Palette registers take writes only while the display is off (index bit 5 clear);
// the trailing 0x20 turns it on again.
void setPaletteEntry(uint16_t index, uint16_t value) {
    inp(0x3DA);
    outp(0x3C0, uint8_t(index));
    outp(0x3C0, uint8_t(value));
    outp(0x3C0, 0x20);
}

void setPaletteEntryVGA(uint16_t index, uint16_t red, uint16_t green, uint16_t blue) {
    outp(0x3C8, uint8_t(index));
    outp(0x3C9, uint8_t(red));
    outp(0x3C9, uint8_t(green));
    outp(0x3C9, uint8_t(blue));
}

// Start address high, then low, each as one word write of index and data.
void setPageOffset(uint16_t offset) {
    outpw(0x3D4, uint16_t((offset & 0xFF00) | 0x0C));
    outpw(0x3D4, uint16_t((offset << 8) | 0x0D));
}

// Polls input status until the retrace bit is as asked (1: in the retrace).
void waitVBL(uint16_t flag) { inpUntil(0x3DA, 0x08, flag ? 0x08 : 0x00); }

void setHorizontalPan(uint16_t pan) {
    inp(0x3DA);
    outp(0x3C0, 0x33); // register 0x13 with the display-enable bit already set
    outp(0x3C0, uint8_t(pan));
}

void setRowOffset(uint16_t value) {
    outp(0x3D4, 0x13);
    outp(0x3D5, uint8_t(value));
}

// The data rotate register's function field is bits 3-4; this operation shifts its
// argument by two, as it always has. It has no caller to settle what the argument means.
void setLogicalOp(uint16_t op) {
    outp(0x3CE, 0x03);
    outp(0x3CF, uint8_t(op << 2));
}

void unchain() {
    outp(0x3C4, 0x04);
    outp(0x3C5, 0x06);
    outp(0x3D4, 0x14);
    outp(0x3D5, 0x00);
    outp(0x3D4, 0x17);
    outp(0x3D5, 0xE3);
    outp(0x3CE, 0x06);
    outp(0x3CF, 0x01);
}

void chain() {
    outp(0x3C4, 0x04);
    outp(0x3C5, 0x0E);
    outp(0x3D4, 0x14);
    outp(0x3D5, 0x40);
    outp(0x3D4, 0x17);
    outp(0x3D5, 0xA3);
    outp(0x3CE, 0x06);
    outp(0x3CF, 0x01);
}
