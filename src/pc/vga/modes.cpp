// The register sets that the BIOS loads for the modes this machine knows: 80x25 text
// (0x03), EGA 320x200x16 (0x0D) and, on a VGA only, 320x200x256 (0x13).
#include <cstring>

#include "pc/vga/vga.h"

namespace pc {

namespace {
struct ModeRegs {
    Sequencer seq;
    GraphicsController gc;
    AttributeController attr;
    Offset offset;
    UnderlineLocation underline;
    CrtcModeControl control;
};
// What a mode set loads, over the power-on values: every index and flip-flop as a mode
// set leaves them, the palette in use and the display on.
ModeRegs text03() {
    ModeRegs m;
    m.seq.clockingMode = 0x00;
    m.seq.mapMask.value = 0x03;
    m.seq.memoryMode.value = 0x02;
    m.gc.graphicsMode.value = 0x10;
    m.gc.miscellaneous.value = 0x0E;
    m.gc.colourDontCare.value = 0x00;
    const uint8_t palette[16] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07,
                                 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};
    std::memcpy(m.attr.palette, palette, sizeof palette);
    m.attr.modeControl.value = 0x0C;
    m.attr.panning.value = 0x08;
    m.offset.value = 0x28;
    m.underline.value = 0x1F;
    m.control.value = 0xA3;
    return m;
}
ModeRegs ega0D() {
    ModeRegs m; // the power-on values are mode 0x0D's
    m.offset.value = 0x14;
    m.underline.value = 0x00;
    m.control.value = 0xE3;
    return m;
}
ModeRegs vga13() {
    ModeRegs m;
    m.seq.clockingMode = 0x01;
    m.seq.memoryMode.value = 0x0E;
    m.gc.graphicsMode.value = 0x40;
    for (int i = 0; i < 16; ++i) m.attr.palette[i] = uint8_t(i);
    m.attr.modeControl.value = 0x41;
    m.offset.value = 0x28;
    m.underline.value = 0x40;
    m.control.value = 0xA3;
    return m;
}
} // namespace

bool Vga::loadMode(uint8_t mode, bool clear, uint64_t now) {
    ModeRegs regs;
    if (mode == 0x03)
        regs = text03();
    else if (mode == 0x0D)
        regs = ega0D();
    else if (mode == 0x13 && isVga())
        regs = vga13();
    else
        return false;
    const ModeRegs* m = &regs;
    catchUp(now);
    seq = m->seq;
    gc = m->gc;
    writePathChanged();
    attr = m->attr;
    crtc = Crtc{}; // the timing registers are not modelled; the start address is 0
    crtc.offset = m->offset;
    crtc.underlineLocation = m->underline;
    crtc.modeControl = m->control;
    // Mode 0Dh runs the EGA's 200-line timing, in which the monitor takes RGBI; the text
    // mode's 350 lines take all six colour lines.
    rgbiDisplay = !isVga() && mode == 0x0D;
    if (isVga()) {
        // The 64 EGA colours in the first 64 DAC entries.
        for (int n = 0; n < 64; ++n) {
            const uint32_t c = egaColourRgb(uint8_t(n));
            dac.entry[n] = {uint8_t((c >> 16) >> 2), uint8_t(((c >> 8) & 0xFF) >> 2), uint8_t((c & 0xFF) >> 2)};
        }
        dac.pelMask = 0xFF;
        dac.writeComponent = dac.readComponent = 0;
    }
    paletteChanged();
    seenChanged();
    if (clear) fillPlanes(0, 0x10000, 0);
    return true;
}

} // namespace pc
