// Port decode of the adapter. An index register keeps its last index, so a data
// write reaches whatever register was selected last, as on the card. The EGA's
// registers are write-only: reading them gives what an undriven bus gives.
#include "pc/vga/vga.h"

namespace pc {

namespace {
uint8_t readBack(const uint8_t* r) { return r ? *r : 0xFF; }
void writeTo(uint8_t* r, uint8_t value) {
    if (r) *r = value;
}
} // namespace

uint8_t Vga::portRead(uint16_t port, uint64_t now) {
    if (port == 0x3DA) {
        attr.expectData = false; // reading input status resets the flip-flop
        return inputStatus(now);
    }
    if (!isVga()) return 0xFF;
    switch (port) {
    case 0x3C0: return attr.index;
    case 0x3C1: return readBack(attr.selected(true));
    case 0x3C4: return seq.index;
    case 0x3C5: return readBack(seq.selected());
    case 0x3CE: return gc.index;
    case 0x3CF: return readBack(gc.selected());
    case 0x3D4: return crtc.index;
    case 0x3D5: return readBack(crtc.selected());
    case 0x3CC: return misc.value;
    case 0x3C6: return dac.pelMask;
    case 0x3C7: return dac.state();
    case 0x3C8: return dac.writeIndex;
    case 0x3C9: return dac.readData();
    default: return 0xFF;
    }
}

// Everything but the drawing state's registers, which vga.h decodes inline.
void Vga::otherPortWrite(uint16_t port, uint8_t value) {
    switch (port) {
    case 0x3C0:
        if (attr.write(value, isVga())) accel_.paletteChanged();
        break;
    case 0x3C2: misc.value = value; break;
    case 0x3D4: crtc.select(value); break;
    case 0x3D5: writeTo(crtc.selected(), value); break;
    case 0x3C6:
        if (!isVga()) break;
        dac.pelMask = value;
        accel_.paletteChanged();
        break;
    case 0x3C7:
        if (isVga()) dac.setReadIndex(value);
        break;
    case 0x3C8:
        if (isVga()) dac.setWriteIndex(value);
        break;
    case 0x3C9:
        if (isVga() && dac.writeData(value)) accel_.paletteChanged();
        break;
    default: break; // feature control, unused addresses: nothing
    }
    seenChanged();
}

} // namespace pc
