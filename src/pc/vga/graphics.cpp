// The graphics controller's data path: processor reads load the latches, processor
// writes go through set/reset, rotate, the logical function and the bit mask into the
// planes that the map mask enables.
#include <bit>
#include <cassert>
#include <cstring>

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
// count copies of the byte pair a, b from at, in a few wide stores: a span of a few
// words costs no call into the C library, and a long run (the clear) no per-byte string
// instruction. The run is whole pairs, so a store that overlaps the one before it at
// an even distance writes the same bytes again.
typedef uint8_t Bytes16 __attribute__((vector_size(16))); // GCC's and Clang's vector type
inline void fillPairs(uint8_t* at, uint8_t a, uint8_t b, size_t count) {
    const auto pair = uint16_t(std::endian::native == std::endian::little ? a | b << 8 : b | a << 8);
    const size_t bytes = 2 * count;
    if (bytes < 8) {
        for (size_t i = 0; i < bytes; i += 2) std::memcpy(at + i, &pair, 2);
        return;
    }
    const uint64_t pattern = uint64_t(pair) * 0x0001000100010001u;
    if (bytes <= 16) {
        std::memcpy(at, &pattern, 8);
        std::memcpy(at + bytes - 8, &pattern, 8);
        return;
    }
    Bytes16 wide;
    std::memcpy(&wide, &pattern, 8);
    std::memcpy(reinterpret_cast<uint8_t*>(&wide) + 8, &pattern, 8);
    size_t i = 0;
    for (; i + 32 <= bytes; i += 32) {
        std::memcpy(at + i, &wide, 16);
        std::memcpy(at + i + 16, &wide, 16);
    }
    if (i + 16 <= bytes) {
        std::memcpy(at + i, &wide, 16);
        i += 16;
    }
    if (i < bytes) std::memcpy(at + bytes - 16, &wide, 16);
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
    uint8_t result = 0xFF;
    for (int p = 0; p < 4; ++p) {
        if (!(gc.colourDontCare.planes() & (1 << p))) continue;
        uint8_t want = (gc.colourCompare.colour() >> p) & 1 ? 0xFF : 0x00;
        result &= uint8_t(~(latch[p] ^ want));
    }
    return result;
}

// The four planes' bytes of a plain write in write mode 2: the bit mask's pixels take
// the byte's colour, the rest keep the latches.
[[gnu::always_inline]] inline uint32_t Vga::colourData(uint8_t value) const {
    const uint32_t latches = this->latches();
    return latches ^ ((planeBytes[value & 0x0F] ^ latches) & allPlanes(gc.bitMask.mask()));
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
    assert(plainWrite_ == plainWrite() && colourWrite_ == (plainWrite_ && writePath_.mode == 2));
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
    uint8_t* const at = planeMemory.get() + offset;
    at[0] = uint8_t(out);
    at[0x10000] = uint8_t(out >> 8);
    at[0x20000] = uint8_t(out >> 16);
    at[0x30000] = uint8_t(out >> 24);
}
#pragma GCC diagnostic pop

// What goes to memory depends on the byte, the registers and the latches, never on
// what memory holds: the two bytes of the word are worked out once for the whole run.
void Vga::storeWords(uint16_t offset, uint16_t value, size_t count) {
    if (plainWrite_ && count && offset + 2 * count <= 0x10000) [[likely]] {
        // The common run: all four planes, inside them. Most are a word or two (the
        // middle of a span); the clear is long.
        const uint32_t lo = plainData(uint8_t(value)), hi = plainData(uint8_t(value >> 8));
        for (unsigned b = offset >> 4, last = (offset + 2 * count - 1) >> 4; b <= last; ++b) writeStamp_[b] = nextLine_;
        uint8_t* const at = planeMemory.get() + offset;
        if (count <= 2) {
            for (int p = 0; p < 4; ++p) {
                uint8_t* const q = at + (size_t(p) << 16);
                q[0] = uint8_t(lo >> (8 * p));
                q[1] = uint8_t(hi >> (8 * p));
                if (count == 2) std::memcpy(q + 2, q, 2);
            }
            return;
        }
        for (int p = 0; p < 4; ++p)
            fillPairs(at + (size_t(p) << 16), uint8_t(lo >> (8 * p)), uint8_t(hi >> (8 * p)), count);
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
    const uint8_t planes = seq.mapMask.planes();
    if (count > 1 && offset + 2 * count <= 0x10000) {
        // A run inside the planes: each plane takes its two bytes over and over.
        for (unsigned b = offset >> 4, last = (offset + 2 * count - 1) >> 4; b <= last; ++b) writeStamp_[b] = nextLine_;
        for (int p = 0; p < 4; ++p) {
            if (!(planes & (1 << p))) continue;
            uint8_t* at = planeMemory.get() + (size_t(p) << 16) + offset;
            fillPairs(at, uint8_t(lo >> (8 * p)), uint8_t(hi >> (8 * p)), count);
        }
        return;
    }
    for (size_t i = 0; i < count; ++i, offset = uint16_t(offset + 2)) {
        storePlanes(offset, lo, planes);
        storePlanes(uint16_t(offset + 1), hi, planes);
    }
}

// Plane p takes byte p of the word, if the map mask enables it.
[[gnu::always_inline]] inline void Vga::storePlanes(uint16_t offset, uint32_t out, uint8_t planes) {
    writeStamp_[offset >> 4] = nextLine_;
    uint8_t* const at = planeMemory.get() + offset;
    if (planes == 0x0F) { // the common case
        at[0] = uint8_t(out);
        at[0x10000] = uint8_t(out >> 8);
        at[0x20000] = uint8_t(out >> 16);
        at[0x30000] = uint8_t(out >> 24);
        return;
    }
    for (int p = 0; p < 4; ++p)
        if (planes & (1 << p)) at[size_t(p) << 16] = uint8_t(out >> (8 * p));
}

// The four planes' bytes for a written byte, computed at once, each plane in its own
// byte of a word.
[[gnu::always_inline]] inline uint32_t Vga::latches() const {
    if constexpr (std::endian::native == std::endian::little) {
        uint32_t v;
        std::memcpy(&v, latch, sizeof v);
        return v;
    } else {
        return uint32_t(latch[0]) | uint32_t(latch[1]) << 8 | uint32_t(latch[2]) << 16 | uint32_t(latch[3]) << 24;
    }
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
    readPlane_ = size_t(gc.readMapSelect.map()) << 16;
}

[[gnu::always_inline]] inline uint32_t Vga::dataPath(uint8_t value) const {
    assert(writePath_ == gc.writePath()); // every register load has been decoded
    const WritePath& w = writePath_;
    const uint32_t latches = this->latches();
    uint32_t mask = allPlanes(gc.bitMask.mask());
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
    uint8_t planes = seq.mapMask.planes();
    if (seq.memoryMode.chain4()) {
        planes &= uint8_t(1 << (offset & 3));
        offset &= 0xFFFC;
    }
    storePlanes(offset, dataPath(value), planes);
}

} // namespace pc
