// The accelerator's frame store as a frame's image: pixels made from the line records
// when they are asked for, only for the lines whose records changed since.
#include <array>
#include <bit>
#include <cstring>

#include "pc/vga/accel.h"

namespace pc::accel {

namespace {
// For a plane byte, eight bytes holding its pixels' bits, leftmost pixel first.
constexpr std::array<uint64_t, 256> makeSpread() {
    std::array<uint64_t, 256> t{};
    for (int b = 0; b < 256; ++b) {
        uint64_t v = 0;
        for (int j = 0; j < 8; ++j)
            if (b & (0x80 >> j)) v |= uint64_t(1) << (8 * j);
        t[size_t(b)] = v;
    }
    return t;
}
constexpr std::array<uint64_t, 256> spread = makeSpread();

// The same in pairs: byte k holds the bits of pixels 2k (bit 0) and 2k + 1 (bit 4).
constexpr std::array<uint32_t, 256> makeSpreadPairs() {
    std::array<uint32_t, 256> t{};
    for (int b = 0; b < 256; ++b) {
        uint32_t v = 0;
        for (int j = 0; j < 8; ++j)
            if (b & (0x80 >> j)) v |= uint32_t(1) << (8 * (j / 2) + 4 * (j % 2));
        t[size_t(b)] = v;
    }
    return t;
}
constexpr std::array<uint32_t, 256> spreadPairs = makeSpreadPairs();

// Two 0x00RRGGBB pixels as they lie in memory, left then right.
constexpr uint64_t pixelPair(uint32_t left, uint32_t right) {
    if constexpr (std::endian::native == std::endian::little)
        return left | uint64_t(right) << 32;
    else
        return uint64_t(left) << 32 | right;
}
} // namespace

Store::Store(const Timing& t)
    : FrameImage(t), records(t.shownLines()), bytes(size_t(t.shownLines()) * recordBytes), rowRepeat_(t.rowRepeat),
      lines_(size_t(screenWidth) * t.shownLines()), lineMadeFrom_(t.shownLines()) {
    // Records of kind None: nothing taken yet, black.
    if (rowRepeat_ > 1) {
        rgb_.resize(size_t(screenWidth) * screenHeight);
        rowMadeFrom_.resize(screenHeight);
    }
}

const uint32_t* Store::pixels(bool everyLine) const {
    const bool rows = !everyLine && rowRepeat_ > 1;
    const int n = rows ? screenHeight : int(records.size());
    uint32_t* out = rows ? rgb_.data() : lines_.data();
    uint64_t* madeFrom = rows ? rowMadeFrom_.data() : lineMadeFrom_.data();
    // Asked again with no record changed since: made already.
    uint64_t& madeAt = rows ? rowsMadeAt_ : linesMadeAt_;
    if (madeAt == changedAt && changedAt != 0) return out;
    madeAt = changedAt;
    const int step = rows ? rowRepeat_ : 1; // a row is made from its first scan line
    for (int i = 0; i < n; ++i) {
        const size_t line = size_t(i) * size_t(step);
        const LineRecord& r = records[line];
        if (madeFrom[i] == r.version) continue;
        madeFrom[i] = r.version;
        draw(r, bytesOf(line), out + size_t(i) * screenWidth);
    }
    return out;
}

void Store::draw(const LineRecord& r, const uint8_t* bytes, uint32_t* out) const {
    switch (r.kind()) {
    case LineRecord::None: std::memset(out, 0, screenWidth * sizeof(uint32_t)); return;
    case LineRecord::Border:
        for (int x = 0; x < screenWidth; ++x) out[x] = r.border;
        return;
    case LineRecord::Chained: {
        const uint32_t* colours = (*palettes)[r.palette()].colours;
        for (int x = 0; x < screenWidth; ++x) out[x] = colours[bytes[x]];
        return;
    }
    case LineRecord::Planar: break;
    }
    const Palette& pal = (*palettes)[r.palette()];
    // Byte column i is the word the line kept at 4 i, as memory held it: plane p in
    // bits 8p to 8p + 7.
    const auto column = [bytes](int i) {
        uint32_t w;
        std::memcpy(&w, bytes + 4 * i, 4);
        return w;
    };
    if (r.pan() == 0) {
        if (!pal.pairsMade) {
            for (int v = 0; v < 256; ++v) pal.pairs[v] = pixelPair(pal.colours[v & 15], pal.colours[v >> 4]);
            pal.pairsMade = true;
        }
        // Eight pixels of one byte column as four pairs.
        for (int i = 0; i < 40; ++i, out += 8) {
            const uint32_t w = column(i);
            const uint32_t v = spreadPairs[w & 0xFF] | spreadPairs[(w >> 8) & 0xFF] << 1 |
                               spreadPairs[(w >> 16) & 0xFF] << 2 | spreadPairs[w >> 24] << 3;
            for (int k = 0; k < 4; ++k) {
                const uint64_t pair = pal.pairs[(v >> (8 * k)) & 0xFF];
                std::memcpy(out + 2 * k, &pair, sizeof pair);
            }
        }
        return;
    }
    // Panned: the row starts `pan` pixels into its first byte.
    uint8_t pix[8 * 41];
    for (int i = 0; i < 41; ++i) {
        const uint32_t w = column(i);
        const uint64_t v =
            spread[w & 0xFF] | spread[(w >> 8) & 0xFF] << 1 | spread[(w >> 16) & 0xFF] << 2 | spread[w >> 24] << 3;
        std::memcpy(pix + 8 * i, &v, 8);
    }
    for (int x = 0; x < screenWidth; ++x) out[x] = pal.colours[pix[x + r.pan()]];
}

} // namespace pc::accel
