// The reference beam's line: the registers and the planes as the card's documentation
// describes them, read as the line begins.
#include <algorithm>

#include "pc/vga/reference.h"
#include "pc/vga/vga.h"

namespace pc {

void ReferenceBeam::takeLine(const Vga& v, int shown) {
    uint32_t* const out = image_->line(shown);
    const int row = shown / timing_.rowRepeat; // a pixel row, on one scan line or two
    const auto& attr = v.attr;

    // While the palette is being loaded (Palette Address Source 0), and in a text mode,
    // whose characters this machine does not draw, the line shows the overscan colour.
    if (!attr.displayOn() || !attr.modeControl.graphics()) {
        std::fill(out, out + screenWidth, v.borderColour());
        return;
    }

    // 256 colours, chain 4: a byte per pixel, pixel x of the row in plane x & 3 at the
    // address with its two low bits cleared, the byte a DAC index. The row starts at four
    // times the start address.
    if (v.isVga() && attr.modeControl.eightBitColour()) {
        const uint16_t base = uint16_t(v.displayedStart() * 4 + row * screenWidth);
        for (int x = 0; x < screenWidth; ++x) {
            const uint16_t a = uint16_t(base + x);
            out[x] = v.dac.colour(v.planeByte(a & 3, a & 0xFFFC));
        }
        return;
    }

    // 16 colours, planar: the row starts at the start address plus Offset words per row
    // above it; a pixel is one bit of each plane's byte, the leftmost in bit 7, plane p
    // giving bit p of the colour value, which goes through the attribute palette. PEL
    // panning starts the row that many pixels into its first byte (counts of 8 and more
    // are taken modulo 8 here), so a panned row reaches into a 41st byte.
    uint32_t colours[16];
    for (int c = 0; c < 16; ++c) colours[c] = v.attributeColour(uint8_t(c));
    const uint16_t base = uint16_t(v.displayedStart() + row * v.crtc.offset.rowBytes());
    const int pan = attr.panning.shiftCount() & 7;
    uint8_t bytes[4] = {}; // the four planes' bytes of the pixel's column
    for (int x = 0; x < screenWidth; ++x) {
        const int at = x + pan; // the pixel's place in the row
        if (x == 0 || at % 8 == 0)
            for (int p = 0; p < 4; ++p) bytes[p] = v.planeByte(p, uint16_t(base + at / 8));
        const int bit = 7 - at % 8;
        const int value = (bytes[0] >> bit & 1) | (bytes[1] >> bit & 1) << 1 | (bytes[2] >> bit & 1) << 2 |
                          (bytes[3] >> bit & 1) << 3;
        out[x] = colours[value];
    }
}

const uint32_t* ReferenceImage::rgb() const {
    if (rowRepeat_ == 1) return lines_.data();
    if (rgb_.empty()) {
        rgb_.resize(size_t(screenWidth) * screenHeight);
        for (int y = 0; y < screenHeight; ++y)
            std::copy_n(lines_.data() + size_t(y) * rowRepeat_ * screenWidth, screenWidth,
                        rgb_.data() + size_t(y) * screenWidth);
    }
    return rgb_.data();
}

} // namespace pc
