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
        if (attr.write(value, isVga())) paletteChanged();
        break;
    case 0x3C2: misc.value = value; break;
    case 0x3D4: crtc.select(value); break;
    case 0x3D5: writeTo(crtc.selected(), value); break;
    case 0x3C6:
        if (!isVga()) break;
        dac.pelMask = value;
        paletteChanged();
        break;
    case 0x3C7:
        if (isVga()) dac.setReadIndex(value);
        break;
    case 0x3C8:
        if (isVga()) dac.setWriteIndex(value);
        break;
    case 0x3C9:
        if (isVga() && dac.writeData(value)) paletteChanged();
        break;
    default: break; // feature control, unused addresses: nothing
    }
    seenChanged();
}

// Decoded with the registers as the write left them: an index register still selects
// what its data byte reached, the attribute flip-flop is back at index after a data
// byte, and the DAC's component count is back at 0 when a third component completed
// an entry (the write index has moved on past it).
void Vga::traceWrite(uint16_t port, uint8_t value, uint64_t t) {
    if (!trace_) return;
    auto record = [&](Reg r, uint8_t index, uint32_t v) { trace_->registerWrite(t, r, index, v); };
    switch (port) {
    case 0x3C5:
        if (seq.selected()) record(Reg::Sequencer, seq.index, value);
        break;
    case 0x3CF:
        if (gc.selected()) record(Reg::Graphics, gc.index, value);
        break;
    case 0x3D5:
        if (crtc.index == 0x0C || crtc.index == 0x0D)
            record(Reg::StartAddress, crtc.index, crtc.startAddress());
        else if (crtc.selected())
            record(Reg::Crtc, crtc.index, value);
        break;
    case 0x3C0: {
        if (attr.expectData) break; // the byte was an index
        const uint8_t r = attr.index & 0x1F;
        const uint8_t* stored = attr.selected(isVga());
        if (!stored || (r < 0x10 && attr.displayOn())) break; // nothing there, or the palette in use
        record(r == 0x14 ? Reg::ColourSelect : Reg::Attribute, r, *stored);
        break;
    }
    case 0x3C2: record(Reg::Misc, 0, misc.value); break;
    default: break;
    }
    if (!isVga()) return; // the EGA has no DAC
    switch (port) {
    case 0x3C6: record(Reg::Misc, 1, dac.pelMask); break;
    case 0x3C7: record(Reg::Misc, 2, value); break;
    case 0x3C8: record(Reg::DacIndex, 0, value); break;
    case 0x3C9:
        if (dac.writeComponent == 0) {
            const uint8_t index = uint8_t(dac.writeIndex - 1);
            const DacEntry& e = dac.entry[index];
            record(Reg::Dac, index, uint32_t(e.red) << 16 | uint32_t(e.green) << 8 | e.blue);
        }
        break;
    default: break;
    }
}

} // namespace pc
