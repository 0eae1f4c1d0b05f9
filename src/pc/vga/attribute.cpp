#include "pc/vga/attribute.h"

#include "pc/vga/vga.h"

namespace pc {

uint8_t* AttributeController::selected(bool vga) {
    const uint8_t r = index & 0x1F;
    if (r < 0x10) return &palette[r];
    switch (r) {
    case 0x10: return &modeControl.value;
    case 0x11: return &overscan.value;
    case 0x12: return &planeEnable.value;
    case 0x13: return &panning.value;
    case 0x14: return vga ? &colourSelect.value : nullptr;
    default: return nullptr;
    }
}

bool AttributeController::write(uint8_t value, bool vga) {
    if (!expectData) {
        index = value & 0x3F;
        expectData = true;
        return false;
    }
    expectData = false;
    if ((index & 0x1F) < 0x10) {
        if (!displayOn()) palette[index & 0x0F] = value & 0x3F;
    } else if (uint8_t* r = selected(vga)) {
        *r = value;
    }
    return true;
}

uint32_t egaColourRgb(uint8_t v) {
    auto level = [v](int twoThirds, int oneThird) {
        int l = ((v >> twoThirds) & 1) * 2 + ((v >> oneThird) & 1);
        return uint32_t(l * 85);
    };
    return level(2, 5) << 16 | level(1, 4) << 8 | level(0, 3);
}

uint32_t egaRgbiColour(uint8_t v) {
    const uint32_t i = (v & 0x10) ? 85 : 0;
    const uint32_t r = ((v & 0x04) ? 170 : 0) + i, b = ((v & 0x01) ? 170 : 0) + i;
    const uint32_t g = (v & 0x17) == 0x06 ? 85 : ((v & 0x02) ? 170 : 0) + i;
    return r << 16 | g << 8 | b;
}

uint32_t Vga::egaColour(uint8_t value) const {
    return rgbiDisplay && !egaColours64 ? egaRgbiColour(value) : egaColourRgb(value);
}

// A pixel's four plane bits through the palette: on an EGA straight to the monitor's
// six colour lines, on a VGA to a DAC entry whose top bits Colour Select may give.
uint32_t Vga::attributeColour(uint8_t pixel) const {
    const uint8_t pal = attr.palette[pixel & attr.planeEnable.planes()];
    if (!isVga()) return egaColour(pal);
    uint8_t index =
        attr.modeControl.p54Select() ? uint8_t((pal & 0x0F) | attr.colourSelect.colour54() << 4) : uint8_t(pal & 0x3F);
    index |= uint8_t(attr.colourSelect.colour76() << 6);
    return dac.colour(index);
}

// The overscan colour, which the whole line shows while the palette is being loaded
// or in a text mode.
uint32_t Vga::borderColour() const {
    return isVga() ? dac.colour(attr.overscan.colour()) : egaColour(attr.overscan.colour());
}

} // namespace pc
