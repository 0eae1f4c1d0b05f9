// The beam. Lines are rendered in order, each once it has begun, with the registers
// and memory as they stand at that moment; rendering is driven by catchUp() before
// every write to the adapter and by the machine at every frame start.
#include <array>
#include <bit>
#include <cstring>

#include "pc/vga/vga.h"

namespace pc {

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
    if constexpr (std::endian::native == std::endian::little) return left | uint64_t(right) << 32;
    else return uint64_t(left) << 32 | right;
}
} // namespace

uint32_t egaColourRgb(uint8_t v) {
    auto level = [v](int twoThirds, int oneThird) {
        int l = ((v >> twoThirds) & 1) * 2 + ((v >> oneThird) & 1);
        return uint32_t(l * 85);
    };
    return level(2, 5) << 16 | level(1, 4) << 8 | level(0, 3);
}

Vga::Vga(Adapter a)
    : adapter(a), timing(a == Adapter::VGA ? vgaTiming : egaTiming),
      planeMemory(new uint8_t[4u << 16]()), nextFrame_(timing.ticksPerFrame()) {
    crtc.reg[0x13] = 0x28;
    const size_t shown = timing.shownLines();
    blockStamp_.reset(new uint64_t[0x10000 >> 4]());
    for (FrameStore& s : store_) {
        s.records.reset(new LineRecord[shown]()); // kind None: nothing taken yet, black
        s.bytes.reset(new uint8_t[shown * recordBytes]());
        s.lines.reset(new uint32_t[size_t(screenWidth) * shown]());
        s.lineMadeFrom.reset(new uint64_t[shown]());
        if (timing.rowRepeat > 1) {
            s.rgb.reset(new uint32_t[size_t(screenWidth) * screenHeight]());
            s.rowMadeFrom.reset(new uint64_t[screenHeight]());
        }
        s.cs.reset(new uint8_t[timing.linesPerFrame]());
        s.start.reset(new uint16_t[timing.linesPerFrame]());
    }
    last_ = frameOf(store_[1], 0, 0, false);
}

Frame Vga::frameOf(const FrameStore& s, uint64_t number, uint64_t endTick, bool graphics) const {
    return Frame{number, endTick, graphics, timing.shownLines(), s.cs.get(), s.start.get(), timing.linesPerFrame,
                 this, int(&s - store_)};
}

const uint32_t* Frame::rgb() const { return source->framePixels(store, false); }
const uint32_t* Frame::lines() const { return source->framePixels(store, true); }

// Pixels are made for the lines whose records changed since they were last made.
const uint32_t* Vga::framePixels(int store, bool everyLine) const {
    const FrameStore& s = store_[store];
    const bool rows = !everyLine && timing.rowRepeat > 1;
    const int n = rows ? screenHeight : timing.shownLines();
    uint32_t* out = rows ? s.rgb.get() : s.lines.get();
    uint64_t* madeFrom = rows ? s.rowMadeFrom.get() : s.lineMadeFrom.get();
    // Asked again with no record changed anywhere since: made already.
    uint64_t& madeAt = rows ? s.rowsMadeAt : s.linesMadeAt;
    if (madeAt == version_ && version_ != 0) return out;
    madeAt = version_;
    const int step = rows ? timing.rowRepeat : 1; // a row is made from its first scan line
    for (int i = 0; i < n; ++i) {
        const size_t line = size_t(i) * size_t(step);
        const LineRecord& r = s.records[line];
        if (madeFrom[i] == r.version) continue;
        madeFrom[i] = r.version;
        drawPixels(r, s.bytesOf(line), out + size_t(i) * screenWidth);
    }
    return out;
}

uint8_t Vga::inputStatus(uint64_t now) const {
    const uint64_t tpl = timing.ticksPerLine;
    if (now - statusLineTick_ >= tpl) { // another line (unsigned: also one before it)
        const uint64_t absolute = now / tpl;
        statusLineTick_ = absolute * tpl;
        statusLine_ = uint16_t(absolute % timing.linesPerFrame);
    }
    const uint64_t line = statusLine_;
    const uint64_t x = now - statusLineTick_;
    bool retrace = line < timing.retraceLines;
    bool shown = line >= timing.firstShown && line < uint64_t(timing.firstShown) + timing.shownLines();
    bool blank = !shown || x >= timing.activeTicks;
    return uint8_t((retrace ? 0x08 : 0) | (blank ? 0x01 : 0));
}

uint64_t Vga::statusSteadyUntil(uint64_t now) const {
    const uint64_t lineStart = now / timing.ticksPerLine * timing.ticksPerLine;
    const uint64_t shownEnd = lineStart + timing.activeTicks;
    return now < shownEnd ? shownEnd : lineStart + timing.ticksPerLine;
}

void Vga::renderLines(uint64_t now) {
    const uint64_t tpl = timing.ticksPerLine;
    const uint64_t lpf = timing.linesPerFrame;
    // Without a sink only the last finished frame can be seen: after a long jump of the
    // clock, rendering starts with the frame before the one `now` falls in. The state
    // is the same for all of them, so that frame comes out as it would have anyway.
    if (!sink_ && now - nextLineTick_ >= lpf * tpl) { // at least a frame behind
        const uint64_t frameOfNow = now / tpl / lpf;
        if (frameOfNow >= 2 && nextLine_ < (frameOfNow - 1) * lpf) {
            const uint64_t target = (frameOfNow - 1) * lpf;
            // A start address take-over passed over still happens.
            const uint64_t latchLine = isVga() ? 0 : timing.retraceLines;
            uint64_t firstLatch = nextLine_ - nextLine_ % lpf + latchLine;
            if (firstLatch < nextLine_) firstLatch += lpf;
            if (firstLatch < target) shownStart_ = crtc.startAddress();
            nextLine_ = target;
            nextLineTick_ = nextLine_ * tpl;
            lineInFrame_ = 0;
        }
    }
    while (nextLineTick_ <= now) {
        renderLine(nextLine_++);
        nextLineTick_ += tpl;
        if (++lineInFrame_ == lpf) lineInFrame_ = 0;
    }
    // The next frame starts with the first line of a frame not yet begun.
    nextFrame_ = nextLineTick_ + uint64_t(lineInFrame_ ? lpf - lineInFrame_ : 0) * tpl;
}

void Vga::renderLine(uint64_t absolute) {
    const int line = lineInFrame_; // absolute % linesPerFrame, kept as the lines go
    if (line == 0) {
        if (absolute > 0) deliver(absolute / timing.linesPerFrame - 1, absolute * timing.ticksPerLine);
        // The VGA takes the start address over when the retrace begins...
        if (isVga()) shownStart_ = crtc.startAddress();
    }
    // ...the EGA when it ends.
    if (!isVga() && line == timing.retraceLines) shownStart_ = crtc.startAddress();
    FrameStore& s = store_[scanning_];
    s.cs[line] = isVga() ? attr.reg[0x14] : 0;
    s.start[line] = shownStart_;
    int shown = line - timing.firstShown;
    if (shown >= 0 && shown < timing.shownLines()) renderShownLine(shown, absolute);
}

bool Vga::unwrittenSince(uint16_t base, int n, uint64_t taken) const {
    if (everythingStamp_ > taken) return false;
    for (int b = base >> 4, last = (base + n - 1) >> 4; b <= last; ++b)
        if (blockStamp_[b & 0xFFF] > taken) return false;
    return true;
}

void Vga::renderShownLine(int shown, uint64_t absolute) {
    FrameStore& s = store_[scanning_];
    LineRecord& r = s.records[shown];
    uint8_t* const kept = s.bytes.get() + size_t(shown) * recordBytes;
    const bool graphics = attr.reg[0x10] & 0x01;
    const bool on = attr.displayOn();
    if (graphics && on) graphicsThisFrame_ = true;
    const int row = shown / timing.rowRepeat;
    LineRecord::Kind kind;
    uint16_t palette = 0, base = 0;
    uint8_t pan = 0;
    uint32_t border = 0;
    int n = 0;
    if (!on || !graphics) {
        // Palette being loaded: the border colour only. Text is not drawn by this
        // machine; a text screen shows its border.
        const uint8_t o = attr.reg[0x11];
        kind = LineRecord::Border;
        border = isVga() ? dacColour(o) : egaColourRgb(o);
    } else if (isVga() && (attr.reg[0x10] & 0x40)) {
        // 256 colours, chain 4: pixel x of a row lies in plane x & 3.
        kind = LineRecord::Chained;
        palette = currentPalette(true);
        base = uint16_t(shownStart_ * 4 + row * screenWidth);
    } else {
        kind = LineRecord::Planar;
        palette = currentPalette(false);
        pan = attr.reg[0x13] & 7;
        base = uint16_t(shownStart_ + row * crtc.rowBytes());
        n = pan ? 41 : 40; // panned: the row takes one byte more
        const LineRecord* first = shown % timing.rowRepeat ? &s.records[shown - 1] : nullptr;
        // The common case: the same bytes of the same memory in the same colours (and,
        // shown from the first line's bytes, those bytes as they were).
        if (r.kind == kind && r.palette == palette && r.pan == pan && r.base == base &&
            unwrittenSince(base, n, r.taken) && (!r.sharedVersion || r.sharedVersion == first->bytesVersion))
            return;
        // The second scan line of a row: when the first one's kept bytes are still what
        // memory holds, they are this line's too.
        if (first && first->kind == kind && first->base == base && (first->pan ? 41 : 40) >= n &&
            !first->sharedVersion && unwrittenSince(base, n, first->taken)) {
            const bool same = r.kind == kind && r.palette == palette && r.pan == pan &&
                              r.sharedVersion == first->bytesVersion;
            r.taken = absolute;
            r.base = base;
            if (same) return;
            r.kind = kind;
            r.palette = palette;
            r.pan = pan;
            r.border = 0;
            r.sharedVersion = first->bytesVersion;
            r.version = ++version_;
            return;
        }
    }
    // From here on the line keeps bytes of its own; one that showed the first line's
    // does not count its own bytes as what it showed.
    const bool sameKind = r.kind == kind && r.palette == palette && r.pan == pan && r.border == border &&
                          !r.sharedVersion;
    r.sharedVersion = 0;
    r.taken = absolute;
    r.base = base;
    bool same = sameKind;
    bool copied = false;
    if (kind == LineRecord::Planar && base + n <= 0x10000) {
        // Compared with what the line showed last in place, plane by plane; copied from
        // the first plane that differs. (Unpanned, the 41st byte is not looked at.)
        for (int p = 0; p < 4; ++p) {
            const uint8_t* from = planeMemory.get() + (size_t(p) << 16) + base;
            uint8_t* to = kept + 41 * p;
            if (same && std::memcmp(to, from, size_t(n)) == 0) continue;
            same = false;
            copied = true;
            std::memcpy(to, from, size_t(n));
        }
    } else if (kind != LineRecord::Border) {
        uint8_t bytes[recordBytes];
        size_t size = 0;
        if (kind == LineRecord::Planar) { // the row wraps around the end of the planes
            size = 4 * 41;
            for (int p = 0; p < 4; ++p)
                for (int i = 0; i < 41; ++i)
                    bytes[41 * p + i] = i < n ? planeMemory[(size_t(p) << 16) + uint16_t(base + i)] : 0;
        } else {
            size = screenWidth;
            for (int x = 0; x < screenWidth; ++x) {
                const uint16_t a = uint16_t(base + x);
                bytes[x] = planeMemory[(size_t(a & 3) << 16) + (a & 0xFFFC)];
            }
        }
        if (std::memcmp(kept, bytes, size) != 0) {
            std::memcpy(kept, bytes, size);
            copied = true;
            same = false;
        }
    }
    if (copied) r.bytesVersion = ++version_;
    if (same) return; // read again, but what the line shows is the same
    r.kind = kind;
    r.palette = palette;
    r.pan = pan;
    r.border = border;
    r.version = ++version_;
}

uint32_t Vga::dacColour(uint8_t index) const {
    const uint8_t* c = dac.rgb[index & dac.pelMask];
    // 6-bit components to 8 bits, the top bits repeated below: 63 is 255. The DAC keeps
    // 6 bits, but a component poked into it directly is masked to them here.
    auto eight = [](uint8_t six) { return uint32_t(((six & 0x3F) << 2) | ((six & 0x3F) >> 4)); };
    return eight(c[0]) << 16 | eight(c[1]) << 8 | eight(c[2]);
}

// The palette the beam uses now, resolved again after a write to the attribute
// controller or the DAC. Planar: the attribute controller's path from a 4-bit pixel to
// a colour; chained: the DAC's 256 entries.
uint16_t Vga::resolvePalette(bool chained) {
    uint32_t colours[256];
    int n = 256;
    if (chained) {
        for (int i = 0; i < 256; ++i) colours[i] = dacColour(uint8_t(i));
    } else {
        n = 16;
        const uint8_t enable = attr.reg[0x12] & 0x0F;
        const uint8_t cs = attr.reg[0x14];
        const bool p54 = attr.reg[0x10] & 0x80;
        for (int i = 0; i < 16; ++i) {
            uint8_t pal = attr.reg[i & enable];
            if (!isVga()) {
                colours[i] = egaColourRgb(pal);
                continue;
            }
            uint8_t index = p54 ? uint8_t((pal & 0x0F) | (cs & 0x03) << 4) : uint8_t(pal & 0x3F);
            index |= uint8_t((cs & 0x0C) << 4);
            colours[i] = dacColour(index);
        }
    }
    currentId_ = intern(colours, n);
    currentKind_ = int(chained);
    paletteChanged_ = false;
    return currentId_;
}

// The same colours always get the same number, so that a line shown in a palette that
// comes back (the raster split's, every frame) is seen to be unchanged.
uint16_t Vga::intern(const uint32_t* colours, int n) {
    uint64_t h = 1469598103934665603ull ^ uint64_t(n);
    for (int i = 0; i < n; ++i) h = (h ^ colours[i]) * 1099511628211ull;
    const size_t bytes = size_t(n) * sizeof(uint32_t);
    auto same = [&](uint16_t id) {
        const Palette& p = palettes_[id];
        return p.size == n && std::memcmp(p.colours, colours, bytes) == 0;
    };
    if (auto it = paletteIds_.find(h); it != paletteIds_.end()) {
        if (same(it->second)) return it->second;
        for (size_t id = 0; id < palettes_.size(); ++id) // two palettes of one hash
            if (same(uint16_t(id))) return uint16_t(id);
    }
    if (palettes_.size() == maxPalettes) {
        // Numbers are about to be used again: nothing taken before may be trusted.
        palettes_.clear();
        paletteIds_.clear();
        for (FrameStore& s : store_)
            for (int i = 0; i < timing.shownLines(); ++i) {
                s.records[i].kind = LineRecord::None;
                s.records[i].version = ++version_;
            }
    }
    Palette& p = palettes_.emplace_back();
    p.size = n;
    std::memcpy(p.colours, colours, bytes);
    const auto id = uint16_t(palettes_.size() - 1);
    paletteIds_.emplace(h, id);
    return id;
}

void Vga::drawPixels(const LineRecord& r, const uint8_t* bytes, uint32_t* out) const {
    switch (r.kind) {
    case LineRecord::None:
        std::memset(out, 0, screenWidth * sizeof(uint32_t));
        return;
    case LineRecord::Border:
        for (int x = 0; x < screenWidth; ++x) out[x] = r.border;
        return;
    case LineRecord::Chained: {
        const uint32_t* colours = palettes_[r.palette].colours;
        for (int x = 0; x < screenWidth; ++x) out[x] = colours[bytes[x]];
        return;
    }
    case LineRecord::Planar: break;
    }
    Palette& pal = palettes_[r.palette];
    const uint8_t *p0 = bytes, *p1 = bytes + 41, *p2 = bytes + 82, *p3 = bytes + 123;
    if (r.pan == 0) {
        if (!pal.pairsMade) {
            for (int v = 0; v < 256; ++v) pal.pairs[v] = pixelPair(pal.colours[v & 15], pal.colours[v >> 4]);
            pal.pairsMade = true;
        }
        // Eight pixels of one byte column as four pairs.
        for (int i = 0; i < 40; ++i, out += 8) {
            const uint32_t v = spreadPairs[p0[i]] | spreadPairs[p1[i]] << 1 | spreadPairs[p2[i]] << 2 |
                               spreadPairs[p3[i]] << 3;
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
        const uint64_t v = spread[p0[i]] | spread[p1[i]] << 1 | spread[p2[i]] << 2 | spread[p3[i]] << 3;
        std::memcpy(pix + 8 * i, &v, 8);
    }
    for (int x = 0; x < screenWidth; ++x) out[x] = pal.colours[pix[x + r.pan]];
}

void Vga::deliver(uint64_t number, uint64_t endTick) {
    FrameStore& s = store_[scanning_];
    last_ = frameOf(s, number, endTick, graphicsThisFrame_);
    scanning_ ^= 1;
    graphicsThisFrame_ = false;
    if (sink_) sink_(last_);
}

} // namespace pc
