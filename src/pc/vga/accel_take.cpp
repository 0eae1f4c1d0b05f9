// The accelerator's side of the beam: a record per scan line, taken again only when
// what the line is made from may have changed.
#include <algorithm>
#include <atomic>
#include <bit>
#include <cassert>
#include <cstring>

#include "pc/vga/accel.h"
#include "pc/vga/vga.h"

namespace pc {

using accel::LineRecord;
using accel::recordBytes;

namespace {
// The versions are handed out in ranges of 2^40, one at a time, to the accelerators of
// the process; an accelerator that has used up most of its range (a few hundred changes
// a frame: years of frames) takes the next one free at the start of a frame, in which
// there are far fewer changes than the 2^20 left.
constexpr uint64_t versionsRange = uint64_t(1) << 40, versionsLeft = uint64_t(1) << 20;
uint64_t versionsStart() {
    static std::atomic<uint64_t> ranges{0};
    return (ranges.fetch_add(1, std::memory_order_relaxed) + 1) * versionsRange;
}
} // namespace

Accelerator::Accelerator(const Timing& t)
    : timing_(t), rowShift_(std::countr_zero(t.rowRepeat)), version_(versionsStart()),
      versionsEnd_(version_ + versionsRange - versionsLeft), palettes_(std::make_shared<accel::PaletteTable>()) {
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
    if (version_ >= versionsEnd_) [[unlikely]] {
        version_ = versionsStart();
        versionsEnd_ = version_ + versionsRange - versionsLeft;
    }
    std::shared_ptr<Store>& s = store_[scanning_];
    // A frame that someone keeps holds this store: the beam works in a copy of it.
    if (s.use_count() > 1) s = std::make_shared<Store>(*s);
    if (s->palettes != palettes_) {
        // Its palette numbers are those of a table since replaced: nothing it took counts.
        for (LineRecord& r : s->records) {
            r.look = 0;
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
// Two looks show the same bytes alike, wherever in memory they are read from.
constexpr bool sameShown(uint64_t a, uint64_t b) { return (a ^ b) >> 16 == 0; }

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

// The common case in as little as it needs: planar lines in the palette last resolved.
// Nothing is written between the lines of a run, so what they are shown with is looked
// at once. A first scan line of a row (every line on the EGA) is as this store last
// took it when it is shown with the same look and no block of its bytes was written
// since; the second shows the first one's bytes while they are still memory's, which
// they are without a look at the stamps when the first was taken in the same run.
// Any other line reads its bytes again (keepPlanar, taken inline: in a frame of a
// moving picture about a third of the lines do).
void Accelerator::takeLines(const Vga& v, int shown, uint64_t absolute, int count) {
    const int end = shown + count;
    if (!planarCurrent_ || !v.attr.displayOn()) [[unlikely]] {
        if (!v.attr.displayOn() || !v.attr.modeControl.graphics() ||
            (v.isVga() && v.attr.modeControl.eightBitColour())) {
            for (; shown < end; ++shown, ++absolute) takeOther(v, shown, absolute);
            return;
        }
        resolvePalette(v, false, shown);
    }
    Store& s = *store_[scanning_];
    const uint8_t pan = v.attr.panning.shiftCount() & 7;
    const uint64_t look = LineRecord::lookOf(LineRecord::Planar, currentId_, 0, pan);
    const int n = pan ? 41 : 40;
    const uint16_t start = v.displayedStart(), rowBytes = v.crtc.offset.rowBytes();
    const int secondLine = timing_.rowRepeat - 1; // the bit of a second scan line (VGA)
    for (int line = shown; line < end; ++line, ++absolute) {
        const auto base = uint16_t(start + (line >> rowShift_) * rowBytes);
        const uint64_t key = look | base;
        LineRecord& r = s.records[size_t(line)];
        if (line & secondLine) {
            const LineRecord& first = s.records[size_t(line) - 1];
            if (line > shown ||
                (first.look == key && !first.sharedVersion && unwrittenSince(v, base, n, first.taken))) {
                const bool same = sameShown(r.look, key) && r.sharedVersion == first.bytesVersion;
                r.look = key;
                if (same) continue;
                r.sharedVersion = first.bytesVersion;
                recordChanged(r);
                continue;
            }
        }
        if (r.look != key || r.sharedVersion || !unwrittenSince(v, base, n, r.taken)) [[unlikely]]
            keepPlanar(v, line, absolute, key);
    }
}

// A border line, or a chained one.
[[gnu::noinline]] void Accelerator::takeOther(const Vga& v, int shown, uint64_t absolute) {
    if (!v.attr.displayOn() || !v.attr.modeControl.graphics())
        return keep(v, shown, absolute, LineRecord::lookOf(LineRecord::Border, 0, 0, 0), v.borderColour());
    const auto base = uint16_t(v.displayedStart() * 4 + (shown >> rowShift_) * screenWidth);
    keep(v, shown, absolute, LineRecord::lookOf(LineRecord::Chained, currentPalette(v, true, shown), base, 0), 0);
}

// A planar line that keeps bytes of its own, read again from memory and compared with
// what it kept on the way: the record changes only when what the line shows does.
// (Unpanned, the 41st word is not looked at.)
[[gnu::always_inline]] inline void Accelerator::keepPlanar(const Vga& v, int shown, uint64_t absolute, uint64_t look) {
    Store& s = *store_[scanning_];
    LineRecord& r = s.records[size_t(shown)];
    uint8_t* const kept = s.bytes.data() + size_t(shown) * recordBytes;
    const uint16_t base = uint16_t(look);
    const int n = uint8_t(look >> 32) ? 41 : 40;
    bool differ;
    if (base + n <= 0x10000) [[likely]] {
        differ = copyChanged(kept, v.planeMemory.get() + base, n);
    } else { // the row wraps around the end of the planes
        uint8_t bytes[4 * 41];
        for (int i = 0; i < 41; ++i) {
            const uint32_t w = i < n ? v.planeMemory[uint16_t(base + i)] : 0;
            std::memcpy(bytes + 4 * i, &w, 4);
        }
        differ = std::memcmp(kept, bytes, sizeof bytes) != 0;
        if (differ) std::memcpy(kept, bytes, sizeof bytes);
    }
    // One that showed the first line's does not count its own bytes as what it showed.
    const bool same = !differ && sameShown(r.look, look) && !r.sharedVersion;
    r.look = look;
    r.taken = absolute;
    r.sharedVersion = 0;
    if (differ) r.bytesVersion = ++version_;
    if (!same) recordChanged(r);
}

// A border or chained line, read again and compared with what it kept.
[[gnu::noinline]] void Accelerator::keep(const Vga& v, int shown, uint64_t absolute, uint64_t look, uint32_t border) {
    Store& s = *store_[scanning_];
    LineRecord& r = s.records[size_t(shown)];
    bool same = sameShown(r.look, look) && r.border == border && !r.sharedVersion;
    r.look = look;
    r.sharedVersion = 0;
    r.taken = absolute;
    if (LineRecord::Kind(look >> 40) == LineRecord::Chained) {
        uint8_t* const kept = s.bytes.data() + size_t(shown) * recordBytes;
        uint8_t bytes[screenWidth];
        for (int x = 0; x < screenWidth; ++x) {
            const auto a = uint16_t(uint16_t(look) + x);
            bytes[x] = v.planeByte(a & 3, a & 0xFFFC);
        }
        if (std::memcmp(kept, bytes, sizeof bytes) != 0) {
            std::memcpy(kept, bytes, sizeof bytes);
            r.bytesVersion = ++version_;
            same = false;
        }
    }
    if (same) return; // read again, but what the line shows is the same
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
    planarCurrent_ = !chained;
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
            r.look = 0;
            recordChanged(r);
        } else if (r.kind() == LineRecord::Planar || r.kind() == LineRecord::Chained) {
            const accel::Palette& p = (*old)[r.palette()];
            const uint16_t id = intern(p.colours, p.size, shown);
            r.look = LineRecord::lookOf(r.kind(), id, r.base(), r.pan());
        }
    }
}

} // namespace pc
