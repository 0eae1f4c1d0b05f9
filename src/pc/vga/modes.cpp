// The register sets that the BIOS loads for the modes this machine knows: 80x25 text
// (0x03), EGA 320x200x16 (0x0D) and, on a VGA only, 320x200x256 (0x13).
#include <cstring>

#include "pc/vga/vga.h"

namespace pc {

namespace {
struct ModeRegs {
    uint8_t seq[5];
    uint8_t gc[9];
    uint8_t attr[0x15];
    uint8_t offset;    // CRTC 0x13
    uint8_t underline; // CRTC 0x14
    uint8_t control;   // CRTC 0x17
};
constexpr ModeRegs text03{{0x03, 0x00, 0x03, 0x00, 0x02},
                          {0, 0, 0, 0, 0, 0x10, 0x0E, 0x00, 0xFF},
                          {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07, 0x38, 0x39, 0x3A, 0x3B,
                           0x3C, 0x3D, 0x3E, 0x3F, 0x0C, 0x00, 0x0F, 0x08, 0x00},
                          0x28, 0x1F, 0xA3};
constexpr ModeRegs ega0D{{0x03, 0x09, 0x0F, 0x00, 0x06},
                         {0, 0, 0, 0, 0, 0x00, 0x05, 0x0F, 0xFF},
                         {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x10, 0x11, 0x12, 0x13,
                          0x14, 0x15, 0x16, 0x17, 0x01, 0x00, 0x0F, 0x00, 0x00},
                         0x14, 0x00, 0xE3};
constexpr ModeRegs vga13{{0x03, 0x01, 0x0F, 0x00, 0x0E},
                         {0, 0, 0, 0, 0, 0x40, 0x05, 0x0F, 0xFF},
                         {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B,
                          0x0C, 0x0D, 0x0E, 0x0F, 0x41, 0x00, 0x0F, 0x00, 0x00},
                         0x28, 0x40, 0xA3};
} // namespace

bool Vga::loadMode(uint8_t mode, bool clear, uint64_t now) {
    const ModeRegs* m = nullptr;
    if (mode == 0x03) m = &text03;
    if (mode == 0x0D) m = &ega0D;
    if (mode == 0x13 && isVga()) m = &vga13;
    if (!m) return false;
    catchUp(now);
    std::memcpy(seq.reg, m->seq, sizeof seq.reg);
    std::memcpy(gc.reg, m->gc, sizeof gc.reg);
    std::memcpy(attr.reg, m->attr, sizeof attr.reg);
    if (!isVga()) attr.reg[0x14] = 0;
    attr.index = 0x20; // palette in use, display on
    attr.expectData = false;
    std::memset(crtc.reg, 0, sizeof crtc.reg);
    crtc.reg[0x13] = m->offset;
    crtc.reg[0x14] = m->underline;
    crtc.reg[0x17] = m->control;
    seq.index = gc.index = crtc.index = 0;
    if (isVga()) {
        // The 64 EGA colours in the first 64 DAC entries.
        for (int n = 0; n < 64; ++n) {
            uint32_t c = egaColourRgb(uint8_t(n));
            dac.rgb[n][0] = uint8_t((c >> 16) >> 2);
            dac.rgb[n][1] = uint8_t(((c >> 8) & 0xFF) >> 2);
            dac.rgb[n][2] = uint8_t((c & 0xFF) >> 2);
        }
        dac.pelMask = 0xFF;
        dac.writeComponent = dac.readComponent = 0;
    }
    paletteChanged_ = true;
    if (clear) std::memset(plane(0), 0, 4u << 16);
    return true;
}

} // namespace pc
