// The graphics controller's data path: processor reads load the latches, processor
// writes go through set/reset, rotate, the logical function and the bit mask into the
// planes that the map mask enables.
#include <bit>
#include <cassert>
#include <cstring>
#include <stdexcept>

#include "pc/vga/vga.h"

namespace pc {

namespace {
// n from 0 to 7; by 0 both halves are v.
inline uint8_t rotateRight(uint8_t v, int n) { return uint8_t((v >> n) | (v << ((8 - n) & 7))); }
// The four planes side by side in one word, plane p in byte p: a 4-bit value (one bit
// per plane) becomes 0xFF in the bytes of the planes whose bit is set.
constexpr uint32_t planeBytes[16] = {0x00000000, 0x000000FF, 0x0000FF00, 0x0000FFFF, 0x00FF0000, 0x00FF00FF,
                                     0x00FFFF00, 0x00FFFFFF, 0xFF000000, 0xFF0000FF, 0xFF00FF00, 0xFF00FFFF,
                                     0xFFFF0000, 0xFFFF00FF, 0xFFFFFF00, 0xFFFFFFFF};
constexpr uint32_t allPlanes(uint8_t b) { return uint32_t(b) * 0x01010101u; }
// count copies of the word pair a, b from at, in a few wide stores: a span of a few
// words costs no call into the C library, and a long run (the clear) eight stores of
// four words a turn of its loop.
// The run is whole pairs, so a store that overlaps the one before it at a distance of
// whole pairs writes the same words again.
typedef uint32_t Words4 __attribute__((vector_size(16))); // GCC's and Clang's vector type
inline void fillPairs(uint32_t* at, uint32_t a, uint32_t b, size_t count) {
    if (count < 2) {
        if (count) {
            at[0] = a;
            at[1] = b;
        }
        return;
    }
    const Words4 wide = {a, b, a, b};
    const size_t words = 2 * count;
    size_t i = 0;
    for (; i + 32 <= words; i += 32)
        for (size_t k = 0; k < 32; k += 4) std::memcpy(at + i + k, &wide, 16);
    if (i + 16 <= words) {
        for (size_t k = 0; k < 16; k += 4) std::memcpy(at + i + k, &wide, 16);
        i += 16;
    }
    if (i + 8 <= words) {
        std::memcpy(at + i, &wide, 16);
        std::memcpy(at + i + 4, &wide, 16);
        i += 8;
    }
    if (i + 4 <= words) {
        std::memcpy(at + i, &wide, 16);
        i += 4;
    }
    if (i < words) std::memcpy(at + words - 4, &wide, 16);
}
inline uint32_t logical(uint32_t data, uint32_t latch, int function) {
    switch (function) {
    case 1: return data & latch;
    case 2: return data | latch;
    case 3: return data ^ latch;
    default: return data;
    }
}
} // namespace

// Read mode 1, out of line so that the common read (vga.h) stays small: a pixel's bit is 1
// where every plane that counts matches its bit of the colour compare register.
uint8_t Vga::colourCompareRead() const {
    const uint32_t match = ~(latch ^ planeBytes[gc.colourCompare.colour()]) | ~planeBytes[gc.colourDontCare.planes()];
    return uint8_t(match & match >> 8 & match >> 16 & match >> 24);
}

// The four planes' bytes of a plain write in write mode 2: the bit mask's pixels take
// the byte's colour, the rest keep the latches.
[[gnu::always_inline]] inline uint32_t Vga::colourData(uint8_t value) const {
    return latch ^ ((planeBytes[value & 0x0F] ^ latch) & bitMaskBytes_);
}
// ... and in any write mode.
[[gnu::always_inline]] inline uint32_t Vga::plainData(uint8_t value) const {
    return colourWrite_ ? colourData(value) : dataPath(value);
}

// Taken inline into the bus's quiet stores (bus.cpp), and with them into system code.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wattributes"
[[gnu::always_inline]] void Vga::storeByte(uint16_t offset, uint8_t value) {
    // Every register load has been decoded. The demo's drawn bytes first (write mode 2),
    // then the other plain writes, then any other path.
    assert(plainWrite_ == plainWrite() && colourWrite_ == (plainWrite_ && writePath_.mode == 2) &&
           bitMaskBytes_ == allPlanes(gc.bitMask.mask()));
    uint32_t out;
    if (colourWrite_) [[likely]] {
        out = colourData(value);
    } else if (plainWrite_) {
        out = dataPath(value);
    } else {
        if (decodes()) writePlanes(offset, value);
        return;
    }
    writeStamp_[offset >> 4] = nextLine_;
    planeMemory[offset] = out;
}

// One or two words in write mode 2 through all four planes: the middle of a span the
// demo draws. Their bytes fall in at most two blocks of the write stamps.
[[gnu::always_inline]] bool Vga::storeColourWords(uint16_t offset, uint16_t value, size_t count) {
    assert(count - 1 < 2 && offset <= 0x10000 - 2 * count);
    if (!colourWrite_) [[unlikely]]
        return false;
    const uint32_t lo = colourData(uint8_t(value)), hi = colourData(uint8_t(value >> 8));
    writeStamp_[offset >> 4] = nextLine_;
    writeStamp_[(offset + 2 * count - 1) >> 4] = nextLine_;
    uint32_t* const at = planeMemory.get() + offset;
    at[0] = lo;
    at[1] = hi;
    if (count == 2) {
        at[2] = lo;
        at[3] = hi;
    }
    return true;
}
#pragma GCC diagnostic pop

// What goes to memory depends on the byte, the registers and the latches, never on
// what memory holds: the two bytes of the word are worked out once for the whole run.
void Vga::storeWords(uint16_t offset, uint16_t value, size_t count) {
    if (plainWrite_ && count && offset + 2 * count <= 0x10000) [[likely]] {
        // The common run: all four planes, inside them. The bus makes the short runs of
        // write mode 2 itself (storeColourWords); the clear is long.
        const uint32_t lo = plainData(uint8_t(value)), hi = plainData(uint8_t(value >> 8));
        for (unsigned b = offset >> 4, last = (offset + 2 * count - 1) >> 4; b <= last; ++b) writeStamp_[b] = nextLine_;
        uint32_t* const at = planeMemory.get() + offset;
        if (count <= 2) {
            at[0] = lo;
            at[1] = hi;
            if (count == 2) {
                at[2] = lo;
                at[3] = hi;
            }
            return;
        }
        fillPairs(at, lo, hi, count);
        return;
    }
    storeWordsThroughPath(offset, value, count);
}

// Any other run: chained, some planes only, another logical function, or wrapping at
// the end of the planes.
[[gnu::noinline]] void Vga::storeWordsThroughPath(uint16_t offset, uint16_t value, size_t count) {
    if (!decodes()) return;
    if (seq.memoryMode.chain4()) {
        for (size_t i = 0; i < count; ++i, offset = uint16_t(offset + 2)) {
            writePlanes(offset, uint8_t(value));
            writePlanes(uint16_t(offset + 1), uint8_t(value >> 8));
        }
        return;
    }
    const uint32_t lo = dataPath(uint8_t(value)), hi = dataPath(uint8_t(value >> 8));
    const uint32_t planes = mapMaskBytes_;
    if (count > 1 && offset + 2 * count <= 0x10000) {
        // A run inside the planes: each word takes the enabled planes' bytes of the two.
        for (unsigned b = offset >> 4, last = (offset + 2 * count - 1) >> 4; b <= last; ++b) writeStamp_[b] = nextLine_;
        uint32_t* const at = planeMemory.get() + offset;
        if (planes == 0xFFFFFFFFu) return fillPairs(at, lo, hi, count);
        for (size_t i = 0; i < 2 * count; i += 2) {
            at[i] = (at[i] & ~planes) | (lo & planes);
            at[i + 1] = (at[i + 1] & ~planes) | (hi & planes);
        }
        return;
    }
    for (size_t i = 0; i < count; ++i, offset = uint16_t(offset + 2)) {
        storePlanes(offset, lo, planes);
        storePlanes(uint16_t(offset + 1), hi, planes);
    }
}

// Plane p takes byte p of the word where planes (0xFF in the bytes of the enabled
// planes) says so.
[[gnu::always_inline]] inline void Vga::storePlanes(uint16_t offset, uint32_t out, uint32_t planes) {
    writeStamp_[offset >> 4] = nextLine_;
    planeMemory[offset] = (planeMemory[offset] & ~planes) | (out & planes);
}

WritePath GraphicsController::writePath() const {
    const uint8_t mode = graphicsMode.writeMode();
    const uint32_t enabled = mode == 3 ? 0xFFFFFFFFu : planeBytes[enableSetReset.planes()];
    return {mode, dataRotate.rotateCount(), dataRotate.functionSelect(), ~enabled,
            planeBytes[setReset.planes()] & enabled};
}

bool Vga::plainWrite() const {
    return decodes() && !seq.memoryMode.chain4() && seq.mapMask.planes() == 0x0F &&
           gc.dataRotate.functionSelect() == DataRotate::Replace;
}

bool Vga::plainRead() const { return decodes() && !seq.memoryMode.chain4() && gc.graphicsMode.readMode() == 0; }

void Vga::writePathChanged() {
    writePath_ = gc.writePath();
    plainWrite_ = plainWrite();
    colourWrite_ = plainWrite_ && writePath_.mode == 2;
    plainRead_ = plainRead();
    readShift_ = uint8_t(8 * gc.readMapSelect.map());
    mapMaskBytes_ = planeBytes[seq.mapMask.planes()];
    bitMaskBytes_ = allPlanes(gc.bitMask.mask());
}

[[gnu::always_inline]] inline uint32_t Vga::dataPath(uint8_t value) const {
    assert(writePath_ == gc.writePath() && bitMaskBytes_ == allPlanes(gc.bitMask.mask())); // every load decoded
    const WritePath& w = writePath_;
    const uint32_t latches = latch;
    uint32_t mask = bitMaskBytes_;
    uint32_t data;
    if (w.mode == 2) [[likely]] { // the colour in the byte: every pixel the demo draws
        data = planeBytes[value & 0x0F];
    } else if (w.mode == 0) {
        data = (allPlanes(rotateRight(value, w.rotate)) & w.rotatedPlanes) | w.setResetBytes;
    } else if (w.mode == 1) {
        return latches; // the latches, whatever the bit mask says
    } else {            // 3: the rotated byte ANDed with the bit mask selects the pixels
        mask &= allPlanes(rotateRight(value, w.rotate));
        data = w.setResetBytes;
    }
    if (w.function != DataRotate::Replace) [[unlikely]]
        data = logical(data, latches, w.function);
    return latches ^ ((data ^ latches) & mask); // the bit mask's pixels from data, the rest from the latches
}

[[gnu::always_inline]] inline void Vga::writePlanes(uint16_t offset, uint8_t value) {
    uint32_t planes = mapMaskBytes_;
    if (seq.memoryMode.chain4()) {
        planes &= uint32_t(0xFF) << (8 * (offset & 3));
        offset &= 0xFFFC;
    }
    storePlanes(offset, dataPath(value), planes);
}

} // namespace pc

namespace pc {

std::vector<uint8_t> Vga::planeCopy() const {
    // A plane at a time, so that each stretch is written in order.
    std::vector<uint8_t> planes(4u << 16);
    const uint32_t* const words = planeMemory.get();
    for (int p = 0; p < 4; ++p) {
        uint8_t* const out = planes.data() + (size_t(p) << 16);
        const int shift = 8 * p;
        for (uint32_t a = 0; a < 0x10000; ++a) out[a] = uint8_t(words[a] >> shift);
    }
    return planes;
}

void Vga::setPlanes(const std::vector<uint8_t>& planes) {
    // Anything but four whole planes would be read past its end.
    if (planes.size() != 4u << 16) throw std::length_error("Vga::setPlanes: four planes of 64 KiB, plane 0 first");
    everythingStamp_ = nextLine_;
    for (uint32_t a = 0; a < 0x10000; ++a)
        planeMemory[a] = uint32_t(planes[a]) | uint32_t(planes[0x10000 + a]) << 8 |
                         uint32_t(planes[0x20000 + a]) << 16 | uint32_t(planes[0x30000 + a]) << 24;
}

} // namespace pc
