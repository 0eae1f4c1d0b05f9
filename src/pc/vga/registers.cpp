// Port decode of the adapter: sequencer, graphics controller, CRT controller, the
// miscellaneous output and input status registers. The attribute controller and the
// DAC have files of their own. An index register keeps its last index, so a data
// write reaches whatever register was selected last, as on the card.
#include "pc/vga/vga.h"

namespace pc {

uint8_t Vga::portRead(uint16_t port, uint64_t now) {
    switch (port) {
    case 0x3DA: {
        attr.expectData = false; // reading input status resets the flip-flop
        return inputStatus(now);
    }
    case 0x3C0: return isVga() ? attr.index : 0xFF;
    case 0x3C1: return isVga() && (attr.index & 0x1F) < 0x15 ? attr.reg[attr.index & 0x1F] : 0xFF;
    case 0x3C4: return isVga() ? seq.index : 0xFF;
    case 0x3C5: return isVga() && seq.index < 5 ? seq.reg[seq.index] : 0xFF;
    case 0x3CE: return isVga() ? gc.index : 0xFF;
    case 0x3CF: return isVga() && gc.index < 9 ? gc.reg[gc.index] : 0xFF;
    case 0x3D4: return isVga() ? crtc.index : 0xFF;
    case 0x3D5: return isVga() && crtc.index < 0x19 ? crtc.reg[crtc.index] : 0xFF;
    case 0x3CC: return isVga() ? miscOutput : 0xFF;
    case 0x3C6: case 0x3C7: case 0x3C8: case 0x3C9: return dacRead(port);
    default: return 0xFF;
    }
}

void Vga::portWrite(uint16_t port, uint8_t value, uint64_t now) {
    catchUp(now);
    switch (port) {
    case 0x3C0: attributeWrite(value); break;
    case 0x3C2: miscOutput = value; break;
    case 0x3C4: seq.index = value & 0x07; break;
    case 0x3C5:
        if (seq.index < 5) seq.reg[seq.index] = value;
        break;
    case 0x3CE: gc.index = value & 0x0F; break;
    case 0x3CF:
        if (gc.index < 9) gc.reg[gc.index] = value;
        break;
    case 0x3D4: crtc.index = value & 0x1F; break;
    case 0x3D5:
        if (crtc.index < 0x19) crtc.reg[crtc.index] = value;
        break;
    case 0x3C6: case 0x3C7: case 0x3C8: case 0x3C9: dacWrite(port, value); break;
    default: break; // feature control, unused addresses: nothing
    }
}

} // namespace pc
