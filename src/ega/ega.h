// The two display pages, the back buffer, and the span and pixel writer that every
// rasterizer draws through (write mode 2 and the bit mask).
#pragma once

#include <cstdint>

#include "pc/runtime.h"

inline constexpr uint16_t pageSize = 0x1F40; // 8000 bytes: 200 rows of 40
inline constexpr uint16_t bytesPerRow = 40;

extern Far<uint8_t> pBackBuffer; // the page being drawn: 0xA000:0x0000 or 0xA000:0x1F40
extern Far<uint8_t> pEGA;        // the start of page 0

void swapBuffers();
void clearScreen();

uint16_t pixelOffset(int16_t x, int16_t y);
void putPixel(int16_t x, int16_t y, uint8_t colour);
void renderSpan(int16_t x, int16_t y, int16_t width, uint8_t colour);
void scanlineMod8(uint16_t offset, uint16_t count, uint8_t colour);
void scanlineMod16(uint16_t offset, uint16_t count, uint8_t colour);
void scanlineMod32(uint16_t offset, uint16_t count, uint8_t colour); // part of this module's interface; no caller

extern uint8_t expand[256][4]; // entry c: the byte c four times
void buildExpandTable();

extern const uint8_t ega_palette[64][3]; // the 64 EGA colours as 6-bit DAC values
void setVGAPalette();                    // part of this module's interface; no caller

// Span-buffer hooks, part of this module's interface: spans are drawn at once, so
// there is nothing to do.
void initSpanBuffer();
void renderSpans();
