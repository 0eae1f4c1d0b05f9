// The attribute controller: the palette from a pixel's four plane bits to a colour
// (on a VGA, to a DAC entry), the mode control, overscan, plane enable, panning and,
// on a VGA, Colour Select. One port, 0x3C0, takes index and data bytes in turn through
// a flip-flop that only a read of input status resets.
#pragma once

#include <cstdint>

namespace pc {

// Attribute Mode Control (index 0x10).
struct AttributeModeControl {
    uint8_t value = 0x01;
    bool graphics() const { return value & 0x01; }
    bool monochrome() const { return value & 0x02; }
    bool lineGraphics() const { return value & 0x04; }
    bool blink() const { return value & 0x08; }
    bool pelPanningCompatibility() const { return value & 0x20; }
    bool eightBitColour() const { return value & 0x40; } // 256 colours, one pixel per byte
    bool p54Select() const { return value & 0x80; }      // bits 5-4 of the DAC index from Colour Select
    bool operator==(const AttributeModeControl&) const = default;
};

// Overscan Colour (index 0x11): the border.
struct OverscanColour {
    uint8_t value = 0;
    uint8_t colour() const { return value; }
    bool operator==(const OverscanColour&) const = default;
};

// Colour Plane Enable (index 0x12): the plane bits that reach the palette.
struct ColourPlaneEnable {
    uint8_t value = 0x0F;
    uint8_t planes() const { return value & 0x0F; }
    uint8_t videoStatusMux() const { return (value >> 4) & 3; }
    bool operator==(const ColourPlaneEnable&) const = default;
};

// Horizontal PEL Panning (index 0x13): how many pixels into its first byte a row starts.
struct HorizontalPelPanning {
    uint8_t value = 0;
    uint8_t shiftCount() const { return value & 0x0F; }
    bool operator==(const HorizontalPelPanning&) const = default;
};

// Colour Select (index 0x14, VGA only): the top bits of the DAC index.
struct ColourSelect {
    uint8_t value = 0;
    uint8_t colour54() const { return value & 0x03; }        // bits 5-4, when P5-4 Select is set
    uint8_t colour76() const { return (value >> 2) & 0x03; } // bits 7-6
    bool operator==(const ColourSelect&) const = default;
};

struct AttributeController {
    // Bits 0-4 select the register; bit 5 is the Palette Address Source: while it is 0
    // the palette can be loaded and the screen shows the border colour, while it is 1
    // the palette is in use and writes to it are ignored.
    uint8_t index = 0x20;
    bool expectData = false; // the flip-flop: the next byte at 0x3C0 is data
    uint8_t palette[16] = {0, 1, 2, 3, 4, 5, 6, 7, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17};
    AttributeModeControl modeControl;
    OverscanColour overscan;
    ColourPlaneEnable planeEnable;
    HorizontalPelPanning panning;
    ColourSelect colourSelect;

    bool displayOn() const { return index & 0x20; }
    // A byte at 0x3C0: an index or, after one, data. Returns true when it was data.
    // The EGA has no Colour Select register.
    bool write(uint8_t value, bool vga);
    // The register the index selects; none above Colour Select (on an EGA, above
    // Horizontal PEL Panning).
    uint8_t* selected(bool vga);
    bool operator==(const AttributeController&) const = default;
};

// The colour that a 6-bit EGA colour value stands for on a display of 350 lines: bits
// 0-2 add two thirds of blue, green, red; bits 3-5 one third.
uint32_t egaColourRgb(uint8_t value);
// The colour an EGA's monitor shows for a palette value in the 200-line modes, where the
// card drives it as a colour display (RGBI): bits 0-2 two thirds of blue, green, red,
// bit 4 the intensity that adds a third to all three, bits 3 and 5 not connected; the
// monitor shows dark yellow as brown, with green at a third.
uint32_t egaRgbiColour(uint8_t value);

} // namespace pc
