// The graphics controller's data path: processor reads load the latches, processor
// writes go through set/reset, rotate, the logical function and the bit mask into the
// planes that the map mask enables.
#include "pc/vga/vga.h"

namespace pc {

namespace {
inline uint8_t rotateRight(uint8_t v, int n) {
    return n ? uint8_t((v >> n) | (v << (8 - n))) : v;
}
inline uint8_t logical(uint8_t data, uint8_t latch, int function) {
    switch (function) {
    case 1: return data & latch;
    case 2: return data | latch;
    case 3: return data ^ latch;
    default: return data;
    }
}
} // namespace

bool Vga::decodes() const { return gc.memoryMap() <= 1; } // A0000h, 128 or 64 KiB

uint8_t Vga::memRead(uint16_t offset) {
    if (!decodes()) return 0xFF;
    int chainPlane = -1;
    if (seq.chain4()) {
        chainPlane = offset & 3;
        offset &= 0xFFFC;
    }
    for (int p = 0; p < 4; ++p) latch[p] = plane(p)[offset];
    if (gc.readMode() == 0) return latch[chainPlane >= 0 ? chainPlane : gc.readMap()];
    // Read mode 1: a pixel's bit is 1 where every plane that counts matches its bit of
    // the colour compare register.
    uint8_t result = 0xFF;
    for (int p = 0; p < 4; ++p) {
        if (!(gc.colourDontCare() & (1 << p))) continue;
        uint8_t want = (gc.colourCompare() >> p) & 1 ? 0xFF : 0x00;
        result &= uint8_t(~(latch[p] ^ want));
    }
    return result;
}

void Vga::memWrite(uint16_t offset, uint8_t value, uint64_t now) {
    if (!decodes()) return;
    catchUp(now);
    uint8_t planes = seq.mapMask();
    if (seq.chain4()) {
        planes &= uint8_t(1 << (offset & 3));
        offset &= 0xFFFC;
    }
    const uint8_t mask = gc.bitMask();
    const int fn = gc.function();
    const uint8_t rotated = rotateRight(value, gc.rotate());
    for (int p = 0; p < 4; ++p) {
        if (!(planes & (1 << p))) continue;
        const uint8_t l = latch[p];
        const uint8_t setResetBits = (gc.setReset() >> p) & 1 ? 0xFF : 0x00;
        uint8_t out;
        switch (gc.writeMode()) {
        case 0: {
            uint8_t d = (gc.enableSetReset() >> p) & 1 ? setResetBits : rotated;
            d = logical(d, l, fn);
            out = uint8_t((d & mask) | (l & ~mask));
            break;
        }
        case 1: out = l; break;
        case 2: {
            uint8_t d = (value >> p) & 1 ? 0xFF : 0x00;
            d = logical(d, l, fn);
            out = uint8_t((d & mask) | (l & ~mask));
            break;
        }
        default: { // write mode 3: the rotated byte ANDed with the bit mask selects pixels
            uint8_t m = mask & rotated;
            uint8_t d = logical(setResetBits, l, fn);
            out = uint8_t((d & m) | (l & ~m));
            break;
        }
        }
        plane(p)[offset] = out;
    }
}

} // namespace pc
