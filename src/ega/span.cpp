// The span and pixel writer. In write mode 2 the written byte is the colour and the bit
// mask picks the pixels; the others keep what the latches hold, so every write that
// leaves pixels of its byte alone is preceded by a read of that byte.
#include "ega/ega.h"
#include "video/graphics.h"

uint8_t expand[256][4];

uint16_t pixelOffset(int16_t x, int16_t y) {
    return uint16_t(y * bytesPerRow + (x >> 3)); // arithmetic shift; 16-bit wrap
}

void putPixel(int16_t x, int16_t y, uint8_t colour) {
    uint16_t offset = pixelOffset(x, y);
    enableBits(uint8_t(0x80 >> (x & 7)));
    (void)uint8_t(pBackBuffer[offset]); // load the latches
    pBackBuffer[offset] = colour;
}

void scanlineMod8(uint16_t offset, uint16_t count, uint8_t colour) {
    enableBits(0xFF);
    for (uint16_t i = 0; i < count; ++i) pBackBuffer[uint16_t(offset + i)] = colour;
}

void scanlineMod16(uint16_t offset, uint16_t count, uint8_t colour) {
    enableBits(0xFF);
    uint16_t word = uint16_t(expand[colour][0] | expand[colour][1] << 8);
    fmemsetw(Far<void>(pBackBuffer.seg, uint16_t(pBackBuffer.off + offset)), word, count);
}

void scanlineMod32(uint16_t offset, uint16_t count, uint8_t colour) {
    enableBits(0xFF);
    uint16_t word = uint16_t(expand[colour][0] | expand[colour][1] << 8);
    fmemsetw(Far<void>(pBackBuffer.seg, uint16_t(pBackBuffer.off + offset)), word, 2u * count);
}

// Left partial byte, words, one whole byte, right partial byte: at most four parts,
// at most two reads of video memory, one bit-mask write per part.
void renderSpan(int16_t x, int16_t y, int16_t width, uint8_t colour) {
    uint16_t offset = pixelOffset(x, y);
    int r = x & 7;
    if (r != 0 || width < 8) {
        uint8_t mask = uint8_t(0xFF >> r);
        width = int16_t(width - (8 - r));
        if (width < 0) {
            // The run ends inside this byte. A width more negative than a byte (no
            // caller passes one) gives an empty mask rather than an undefined shift.
            int cut = -width;
            mask &= cut >= 8 ? 0 : uint8_t(0xFF << cut);
            width = 0;
        }
        enableBits(mask);
        (void)uint8_t(pBackBuffer[offset]);
        pBackBuffer[offset] = colour;
        offset = uint16_t(offset + 1);
    }
    int16_t rem = int16_t(width & 7);
    int16_t n = int16_t(width >> 3);
    if (n > 0) {
        int16_t pairs = int16_t(n & ~1);
        if (pairs > 0) {
            scanlineMod16(offset, uint16_t(pairs / 2), colour);
            offset = uint16_t(offset + pairs);
            n = int16_t(n & 1);
        }
        if (n > 0) {
            scanlineMod8(offset, uint16_t(n), colour);
            offset = uint16_t(offset + n);
        }
    }
    if (rem > 0) {
        enableBits(uint8_t(0xFF << (8 - rem)));
        (void)uint8_t(pBackBuffer[offset]);
        pBackBuffer[offset] = colour;
    }
}

void buildExpandTable() {
    for (int c = 0; c < 256; ++c)
        for (int k = 0; k < 4; ++k) expand[c][k] = uint8_t(c);
}

void initSpanBuffer() {}
void renderSpans() {}
