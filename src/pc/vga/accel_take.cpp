// The accelerator's side of the beam: a record per scan line, taken again only when
// what the line is made from may have changed.
#include <algorithm>
#include <bit>
#include <cassert>
#include <cstring>

#include "pc/vga/accel.h"
#include "pc/vga/vga.h"

namespace pc {

using accel::LineRecord;
using accel::recordBytes;

Accelerator::Accelerator(const Timing& t)
    : timing_(t), rowShift_(std::countr_zero(t.rowRepeat)), palettes_(std::make_shared<accel::PaletteTable>()) {
    palettes_->reserve(maxPalettes);
    for (auto& s : store_) {
        s = std::make_shared<Store>(t);
        s->palettes = palettes_;
    }
}

std::shared_ptr<const FrameImage> Accelerator::finish() {
    std::shared_ptr<const FrameImage> done = store_[scanning_];
    scanning_ ^= 1;
    return done;
}

void Accelerator::beginFrame() {
    std::shared_ptr<Store>& s = store_[scanning_];
    // A frame that someone keeps holds this store: the beam works in a copy of it.
    if (s.use_count() > 1) s = std::make_shared<Store>(*s);
    if (s->palettes != palettes_) {
        // Its palette numbers are those of a table since replaced: nothing it took counts.
        for (LineRecord& r : s->records) {
            r.kind = LineRecord::None;
            recordChanged(r);
        }
        s->palettes = palettes_;
    }
}

// Bytes read for line L are still what memory holds while no block they cover has a
// write stamp above L. A planar line's 40 or 41 bytes lie in three or four blocks: the
// first three, and the one its last byte is in.
[[gnu::always_inline]] inline bool Accelerator::unwrittenSince(const Vga& v, uint16_t base, int n, uint64_t taken) {
    assert(n == 40 || n == 41);
    const unsigned b = base >> 4, last = unsigned(base + n - 1) >> 4;
    const uint64_t a = std::max(v.everythingStamp(), v.blockStamp(b));
    const uint64_t c = std::max(v.blockStamp(b + 1), v.blockStamp(b + 2));
    return std::max(std::max(a, c), v.blockStamp(last)) <= taken;
}

namespace {
// Sixteen bytes as one value (GCC's and Clang's vector types).
typedef uint8_t Bytes16 __attribute__((vector_size(16)));
inline Bytes16 load16(const uint8_t* p) {
    Bytes16 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Copies a line's words (40, or 41 when panned) over what the line kept, each in the
// bytes of its place as memory holds it; true when they differ. Sixteen bytes at a
// time, no call into the C library.
inline bool copyChanged(uint8_t* to, const uint32_t* from, int n) {
    Bytes16 differ = {};
    for (int i = 0; i < 10; ++i) {
        Bytes16 a;
        std::memcpy(&a, from + 4 * i, sizeof a);
        differ |= a ^ load16(to + 16 * i);
        std::memcpy(to + 16 * i, &a, sizeof a);
    }
    uint64_t halves[2];
    std::memcpy(halves, &differ, 16);
    uint64_t any = halves[0] | halves[1];
    if (n == 41) {
        uint32_t was;
        std::memcpy(&was, to + 160, 4);
        any |= was ^ from[40];
        std::memcpy(to + 160, from + 40, 4);
    }
    return any != 0;
}
} // namespace

// Whether the line's record in this store still shows what the line would with look:
// the same bytes of the same memory in the same colours as when the store took it (and,
// shown from the first line's bytes, those bytes as they were). The stamps are looked
// at last.
[[gnu::always_inline]] inline bool Accelerator::stillShows(const Vga& v, const Store& s, int shown, Look look) {
    const LineRecord& r = s.records[size_t(shown)];
    return r.kind == LineRecord::Planar && r.palette == look.palette && r.pan == look.pan && r.base == look.base &&
           (!r.sharedVersion || r.sharedVersion == s.records[size_t(shown) - 1].bytesVersion) &&
           unwrittenSince(v, look.base, look.pan ? 41 : 40, r.taken);
}

// The common case first, in as little as it needs: planar lines in the palette last
// resolved that are as this store last took them. Everything else goes on out of line.
// Nothing is written between the lines, so what they are shown with is looked at once;
// a line alone (the run most often) is looked at without the run's own work.
void Accelerator::takeLines(const Vga& v, int shown, uint64_t absolute, int count) {
    const int end = shown + count;
    if (!v.attr.displayOn() || !v.attr.modeControl.graphics() || (v.isVga() && v.attr.modeControl.eightBitColour()))
        [[unlikely]] {
        for (; shown < end; ++shown, ++absolute) takeOther(v, shown, absolute);
        return;
    }
    const int first = shown;
    if (paletteChanged_ || currentKind_ != 0) [[unlikely]] // the first line resolves the palette
        takeOther(v, shown++, absolute++);
    Store& s = *store_[scanning_];
    const uint16_t palette = currentId_;
    const uint8_t pan = v.attr.panning.shiftCount() & 7;
    const uint16_t start = v.displayedStart(), rowBytes = v.crtc.offset.rowBytes();
    if (count == 1) {
        if (shown == end) return; // the line resolved the palette
        const Look look{palette, uint16_t(start + (shown >> rowShift_) * rowBytes), pan};
        if (!stillShows(v, s, shown, look)) takeChanged(v, shown, absolute, look);
        return;
    }
    for (; shown < end; ++shown, ++absolute) {
        LineRecord& r = s.records[size_t(shown)];
        const Look look{palette, uint16_t(start + (shown >> rowShift_) * rowBytes), pan};
        if (shown > first && (shown & (timing_.rowRepeat - 1))) {
            // The second scan line of a row whose first was taken in this run: that one
            // keeps the row's bytes as memory holds them now, in the same colours and
            // panning, so they are this line's too.
            const uint64_t shared = s.records[size_t(shown) - 1].bytesVersion;
            const bool same =
                r.kind == LineRecord::Planar && r.palette == palette && r.pan == pan && r.sharedVersion == shared;
            r.taken = absolute;
            r.base = look.base;
            if (same) continue;
            r.kind = LineRecord::Planar;
            r.palette = palette;
            r.pan = pan;
            r.border = 0;
            r.sharedVersion = shared;
            recordChanged(r);
            continue;
        }
        if (!stillShows(v, s, shown, look)) takeChanged(v, shown, absolute, look);
    }
}

// A border line, a chained one, or the palette to be resolved first.
[[gnu::noinline]] void Accelerator::takeOther(const Vga& v, int shown, uint64_t absolute) {
    if (!v.attr.displayOn() || !v.attr.modeControl.graphics())
        return keep(v, shown, absolute, {.border = v.borderColour(), .kind = LineRecord::Border});
    if (v.isVga() && v.attr.modeControl.eightBitColour()) {
        const auto base = uint16_t(v.displayedStart() * 4 + (shown >> rowShift_) * screenWidth);
        return keep(v, shown, absolute,
                    {.base = base, .palette = currentPalette(v, true, shown), .kind = LineRecord::Chained});
    }
    const uint16_t palette = currentPalette(v, false, shown);
    const uint8_t pan = v.attr.panning.shiftCount() & 7;
    const auto base = uint16_t(v.displayedStart() + (shown >> rowShift_) * v.crtc.offset.rowBytes());
    takePlanar(v, shown, absolute, {palette, base, pan});
}

void Accelerator::takePlanar(const Vga& v, int shown, uint64_t absolute, Look look) {
    if (!stillShows(v, *store_[scanning_], shown, look)) takeChanged(v, shown, absolute, look);
}

// A planar line that is not as this store last took it.
[[gnu::noinline]] void Accelerator::takeChanged(const Vga& v, int shown, uint64_t absolute, Look look) {
    const uint16_t palette = look.palette, base = look.base;
    const uint8_t pan = look.pan;
    Store& s = *store_[scanning_];
    LineRecord& r = s.records[size_t(shown)];
    const int n = pan ? 41 : 40;
    const LineRecord* first = shown & (timing_.rowRepeat - 1) ? &s.records[size_t(shown) - 1] : nullptr;
    // The second scan line of a row: when the first one's kept bytes are still what
    // memory holds, they are this line's too.
    if (first && first->kind == LineRecord::Planar && first->base == base && (first->pan ? 41 : 40) >= n &&
        !first->sharedVersion && unwrittenSince(v, base, n, first->taken)) {
        const bool same = r.kind == LineRecord::Planar && r.palette == palette && r.pan == pan &&
                          r.sharedVersion == first->bytesVersion;
        r.taken = absolute;
        r.base = base;
        if (same) return;
        r.kind = LineRecord::Planar;
        r.palette = palette;
        r.pan = pan;
        r.border = 0;
        r.sharedVersion = first->bytesVersion;
        recordChanged(r);
        return;
    }
    keep(v, shown, absolute, {.base = base, .palette = palette, .pan = pan, .kind = LineRecord::Planar});
}

// The line keeps bytes of its own, read again from memory and compared with what it
// kept: the record changes only when what the line shows does.
[[gnu::noinline]] void Accelerator::keep(const Vga& v, int shown, uint64_t absolute, const LineRecord& as) {
    Store& s = *store_[scanning_];
    LineRecord& r = s.records[size_t(shown)];
    uint8_t* const kept = s.bytes.data() + size_t(shown) * recordBytes;
    const LineRecord::Kind kind = as.kind;
    const uint16_t palette = as.palette, base = as.base;
    const uint8_t pan = as.pan;
    const uint32_t border = as.border;
    const int n = kind == LineRecord::Planar ? (pan ? 41 : 40) : 0;
    // One that showed the first line's does not count its own bytes as what it showed.
    const bool sameKind =
        r.kind == kind && r.palette == palette && r.pan == pan && r.border == border && !r.sharedVersion;
    r.sharedVersion = 0;
    r.taken = absolute;
    r.base = base;
    bool same = sameKind;
    bool copied = false;
    if (kind == LineRecord::Planar && base + n <= 0x10000) {
        // Copied over what the line showed last in place, and compared on the way.
        // (Unpanned, the 41st byte is not looked at.)
        const bool differ = copyChanged(kept, v.planeMemory.get() + base, n);
        if (differ || !same) {
            same = false;
            copied = true;
        }
    } else if (kind != LineRecord::Border) {
        uint8_t bytes[recordBytes];
        size_t size = 0;
        if (kind == LineRecord::Planar) { // the row wraps around the end of the planes
            size = 4 * 41;
            for (int i = 0; i < 41; ++i) {
                const uint32_t w = i < n ? v.planeMemory[uint16_t(base + i)] : 0;
                std::memcpy(bytes + 4 * i, &w, 4);
            }
        } else {
            size = screenWidth;
            for (int x = 0; x < screenWidth; ++x) {
                const uint16_t a = uint16_t(base + x);
                bytes[x] = v.planeByte(a & 3, a & 0xFFFC);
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
    recordChanged(r);
}

// The palette the beam uses now, resolved again after a write to the attribute
// controller or the DAC. Planar: the attribute controller's path from a 4-bit pixel to
// a colour; chained: the DAC's 256 entries.
[[gnu::noinline]] uint16_t Accelerator::resolvePalette(const Vga& v, bool chained, int shown) {
    uint32_t colours[256];
    const int n = chained ? 256 : 16;
    for (int i = 0; i < n; ++i) colours[i] = chained ? v.dac.colour(uint8_t(i)) : v.attributeColour(uint8_t(i));
    currentId_ = intern(colours, n, shown);
    currentKind_ = int(chained);
    paletteChanged_ = false;
    return currentId_;
}

// The same colours always get the same number, so that a line shown in a palette that
// comes back (the raster split's, every frame) is seen to be unchanged.
uint16_t Accelerator::intern(const uint32_t* colours, int n, int shown) {
    uint64_t h = 1469598103934665603ull ^ uint64_t(n);
    for (int i = 0; i < n; ++i) h = (h ^ colours[i]) * 1099511628211ull;
    const size_t bytes = size_t(n) * sizeof(uint32_t);
    const accel::PaletteTable& table = *palettes_;
    auto same = [&](size_t id) { return table[id].size == n && std::memcmp(table[id].colours, colours, bytes) == 0; };
    if (auto it = paletteIds_.find(h); it != paletteIds_.end()) {
        if (same(it->second)) return it->second;
        for (size_t id = 0; id < table.size(); ++id) // two palettes of one hash
            if (same(id)) return uint16_t(id);
    }
    if (palettes_->size() == maxPalettes) newTable(shown);
    accel::Palette& p = palettes_->emplace_back();
    p.size = n;
    std::memcpy(p.colours, colours, bytes);
    const auto id = uint16_t(palettes_->size() - 1);
    paletteIds_.emplace(h, id);
    return id;
}

// The table is full: a new one, in which the lines taken so far in this frame keep
// their colours under new numbers. The lines still to come are taken afresh; the
// other store learns of the new table when the beam next works in it.
void Accelerator::newTable(int shown) {
    const std::shared_ptr<const accel::PaletteTable> old = palettes_;
    palettes_ = std::make_shared<accel::PaletteTable>();
    palettes_->reserve(maxPalettes);
    paletteIds_.clear();
    Store& s = *store_[scanning_];
    s.palettes = palettes_;
    for (int i = 0; i < timing_.shownLines(); ++i) {
        LineRecord& r = s.records[size_t(i)];
        if (i >= shown) {
            r.kind = LineRecord::None;
            recordChanged(r);
        } else if (r.kind == LineRecord::Planar || r.kind == LineRecord::Chained) {
            const accel::Palette& p = (*old)[r.palette];
            r.palette = intern(p.colours, p.size, shown);
        }
    }
}

} // namespace pc
