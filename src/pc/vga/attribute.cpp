// The attribute controller: one port, index and data bytes alternating through a
// flip-flop that only a read of input status resets. Bit 5 of the index byte is the
// palette address source: while it is 0 the palette can be loaded and the screen shows
// the border colour; while it is 1 the palette is in use and writes to it are ignored.
#include "pc/vga/vga.h"

namespace pc {

void Vga::attributeWrite(uint8_t value) {
    if (!attr.expectData) {
        attr.index = value & 0x3F;
        attr.expectData = true;
        return;
    }
    attr.expectData = false;
    paletteChanged_ = true;
    uint8_t r = attr.index & 0x1F;
    if (r < 0x10) {
        if (!attr.displayOn()) attr.reg[r] = value & 0x3F;
    } else if (r < 0x14 || (r == 0x14 && isVga())) {
        attr.reg[r] = value; // the EGA has no Colour Select register
    }
}

} // namespace pc
