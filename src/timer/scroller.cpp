// The scroller draws whole bytes with the graphics controller's rotator: each glyph byte,
// rotated right by the pixel phase s, carries its left 8 - s pixels in the right part of
// the byte and its right s pixels in the left part. Pass 1 writes the right part of every
// byte column from the next character; pass 2 reads the byte (loading the latches with
// what pass 1 wrote) and writes the left part from the current character.
#include "timer/scroller.h"

#include "ega/ega.h"
#include "video/graphics.h"

int16_t scrollLength = 1130;
int16_t scrollPos = 0;
uint8_t scroll = 0;
static NearImage scrollLengthImage(&scrollLength, sizeof scrollLength);
static NearImage scrollPosImage(&scrollPos, sizeof scrollPos);
static NearImage scrollImage(&scroll, sizeof scroll);

const uint8_t scrollRightMask[8] = {0xFF, 0x7F, 0x3F, 0x1F, 0x0F, 0x07, 0x03, 0x01};
const uint8_t scrollLeftMask[8] = {0x00, 0x80, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC, 0xFE};

namespace {

// Glyph byte r of character index t of the text. Codes are signed bytes, as the text
// may hold only 0-127; a far read wraps inside the font's segment whatever the code.
// With scrollLength and scrollPos inside their limits t stays within 0-1129; any index
// outside the text reads as its closing NUL, so a bad scroll state cannot reach past
// the array.
uint8_t glyphRow(int t, int r) {
    if (t < 0 || t >= scrollTextSize) t = scrollTextSize - 1;
    const int8_t c = int8_t(scrollText[t]);
    return pCharSet[8 * long(c) + r];
}

} // namespace

void drawScroller() {
    // The page on the screen is the one pBackBuffer does not designate.
    const Far<uint8_t> page(pBackBuffer.seg, uint16_t(pBackBuffer.off ^ pageSize));

    scroll = uint8_t((scroll - 1) & 7);
    if (scroll == 7) {
        scrollPos = int16_t(scrollPos + 1);
        if (scrollPos >= scrollLength - 40) scrollPos = 0;
    }

    // Write mode 0 with set/reset off: every written byte goes, rotated, to all planes,
    // so a set bit inside the bit mask is colour 15 and a clear one colour 0.
    setWriteMode(0);
    enablePlanes(0x0F);
    outp(0x3CE, 3);
    outp(0x3CF, scroll);

    // Pass 1 does not read: the left s pixels of each byte take whatever the latches
    // hold, and pass 2 puts them right before the beam gets there.
    enableBits(scrollRightMask[scroll]);
    for (int i = 0; i < 40; ++i) {
        const int t = scrollPos + i + 1;
        for (int r = 0; r < 8; ++r) page[scrollBandOffset + i + 40 * r] = glyphRow(t, r);
    }

    // With s = 0 the mask is empty and the pass changes nothing.
    enableBits(scrollLeftMask[scroll]);
    for (int i = 0; i < 40; ++i) {
        const int t = scrollPos + i;
        for (int r = 0; r < 8; ++r) {
            FarRef<uint8_t> cell = page[scrollBandOffset + i + 40 * r];
            (void)uint8_t(cell); // loads the latches from this very byte
            cell = glyphRow(t, r);
        }
    }
}
