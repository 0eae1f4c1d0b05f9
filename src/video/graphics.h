// BIOS video and keyboard calls, and one small operation per adapter register.
#pragma once

#include <cstdint>

// Cached copies of the map mask and the bit mask: stored before the ports are written,
// so that the timer interrupt can always put back what the main flow last asked for.
extern uint8_t enabledPlanes;
extern uint8_t enabledBits;

void setVideoMode(uint8_t mode);
uint8_t getVideoMode();
int16_t checkVGA();
int16_t checkEGA(); // 1 when the BIOS is an EGA's or a VGA's with a colour display
int16_t keypressed();

void enablePlanes(uint16_t planes);
void enableBits(uint16_t bits);
void setWriteMode(uint16_t mode);
void setPaletteEntry(uint16_t index, uint16_t value);
void setPaletteEntryVGA(uint16_t index, uint16_t red, uint16_t green, uint16_t blue);
void setPageOffset(uint16_t offset);
void waitVBL(uint16_t flag);
// Part of this module's interface, with no caller in the demo: pel panning, the row
// pitch, the data rotate register's function, and 256 colours with and without chain 4.
void setHorizontalPan(uint16_t pan);
void setRowOffset(uint16_t value);
void setLogicalOp(uint16_t op);
void unchain();
void chain();
