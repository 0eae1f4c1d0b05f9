// The VGA's colour DAC: 256 entries of three 6-bit components, a write index that
// advances after every third data byte, and a separate read index. An EGA has none of
// it: its ports are not decoded.
#include "pc/vga/vga.h"

namespace pc {

uint8_t Vga::dacRead(uint16_t port) {
    if (!isVga()) return 0xFF;
    switch (port) {
    case 0x3C6: return dac.pelMask;
    case 0x3C7: return dac.readComponent == 0 && dac.writeComponent == 0 ? 0x00 : 0x03;
    case 0x3C8: return dac.writeIndex;
    default: {
        uint8_t v = dac.rgb[dac.readIndex][dac.readComponent];
        if (++dac.readComponent == 3) {
            dac.readComponent = 0;
            ++dac.readIndex;
        }
        return v;
    }
    }
}

void Vga::dacWrite(uint16_t port, uint8_t value) {
    if (!isVga()) return;
    switch (port) {
    case 0x3C6:
        dac.pelMask = value;
        paletteChanged_ = true;
        break;
    case 0x3C7:
        dac.readIndex = value;
        dac.readComponent = 0;
        break;
    case 0x3C8:
        dac.writeIndex = value;
        dac.writeComponent = 0;
        break;
    default:
        // The card keeps the three components and loads the entry with the third.
        dac.pending[dac.writeComponent] = value & 0x3F;
        if (++dac.writeComponent == 3) {
            for (int c = 0; c < 3; ++c) dac.rgb[dac.writeIndex][c] = dac.pending[c];
            paletteChanged_ = true;
            dac.writeComponent = 0;
            ++dac.writeIndex;
        }
        break;
    }
}

} // namespace pc
