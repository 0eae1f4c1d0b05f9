// The palette step and the logo step of the start-up, with the colour tables they load.
#include "demo/content.h"

#include "ega/ega.h"
#include "pc/runtime.h"
#include "video/graphics.h"

uint8_t logoPal[16][3] = {
    {0, 0, 0},       {127, 127, 127}, {92, 92, 92},    {46, 46, 46},    {40, 40, 40},  {175, 172, 175},
    {107, 108, 110}, {247, 218, 62},  {235, 227, 186}, {251, 250, 249}, {150, 90, 33}, {241, 104, 22},
    {21, 16, 15},    {205, 32, 14},   {126, 13, 9},    {70, 69, 69},
};
static NearImage logoPalImage(logoPal, sizeof logoPal);

uint8_t donutPal[16][3] = {};
static NearImage donutPalImage(donutPal, sizeof donutPal);

// Black, then blues rising to white: on an EGA this one palette serves the logo, the
// torus and the scroller alike.
const uint8_t egaAttributePalette[egaAttributeCount] = {
    0x00, 0x08, 0x01, 0x09, 0x11, 0x19, 0x2B, 0x33, 0x3B, 0x1F, 0x3F,
};

namespace {
int16_t clamp63(int16_t v) { return v < 0 ? int16_t(0) : v > 63 ? int16_t(63) : v; }
} // namespace

void setupPalettes(int16_t isVga) {
    for (int r = 0; r < egaAttributeCount; ++r) setPaletteEntry(uint16_t(r), egaAttributePalette[r]);
    if (!isVga) return;

    // Three DAC banks, one per screen band; the raster split picks the bank with the
    // Colour Select register, so the attribute palette must pass colour c through as c.
    for (int i = 0; i < 16; ++i) {
        const int16_t v = int16_t(16 * i);
        const uint8_t red = uint8_t(clamp63(int16_t(v / 2 - 75)));
        const uint8_t green = uint8_t(clamp63(int16_t(v / 2 - 80)));
        const uint8_t blue = uint8_t(v / 4);

        for (uint8_t& c : logoPal[i]) c = uint8_t(c >> 2); // the DAC takes 6 bits
        donutPal[i][0] = red;
        donutPal[i][1] = green;
        donutPal[i][2] = blue;

        setPaletteEntryVGA(uint16_t(i), red, green, blue);
        setPaletteEntryVGA(uint16_t(64 + i), logoPal[i][0], logoPal[i][1], logoPal[i][2]);
        setPaletteEntry(uint16_t(i), uint16_t(i));
    }
    setPaletteEntryVGA(128, 0, 0, 0); // the scroller's background
}

// Write mode 0 with rotate 0 and set/reset off, as the mode set leaves them: a byte
// written with a single plane enabled lands unchanged in that plane only.
void setupLogo() {
    setWriteMode(0);
    for (int page = 0; page < 2; ++page) {
        swapBuffers();
        enableBits(0xFF);
        for (int p = 0; p < 4; ++p) {
            enablePlanes(uint16_t(1u << p));
            fmemcpy(Far<void>(pBackBuffer), VantorLogo + logoPlaneBytes * p, logoPlaneBytes);
        }
    }
}
