// The accelerator's side of the beam: a record per scan line, taken again only when
// what the line is made from may have changed.
#include <bit>
#include <cstring>

#include "pc/vga/accel.h"
#include "pc/vga/vga.h"

namespace pc {

using accel::LineRecord;
using accel::recordBytes;

Accelerator::Accelerator(const Timing& t)
    : timing_(t), rowShift_(std::countr_zero(t.rowRepeat)), palettes_(std::make_shared<accel::PaletteTable>()),
      blockStamp_(new uint64_t[0x10000 >> 4]()) {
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

bool Accelerator::unwrittenSince(uint16_t base, int n, uint64_t taken) const {
    if (everythingStamp_ > taken) return false;
    for (int b = base >> 4, last = (base + n - 1) >> 4; b <= last; ++b)
        if (blockStamp_[b & 0xFFF] > taken) return false;
    return true;
}

void Accelerator::takeLine(const Vga& v, int shown, uint64_t absolute) {
    Store& s = *store_[scanning_];
    LineRecord& r = s.records[size_t(shown)];
    uint8_t* const kept = s.bytes.data() + size_t(shown) * recordBytes;
    const int row = shown >> rowShift_;
    LineRecord::Kind kind;
    uint16_t palette = 0, base = 0;
    uint8_t pan = 0;
    uint32_t border = 0;
    int n = 0;
    if (!v.attr.displayOn() || !v.attr.modeControl.graphics()) {
        kind = LineRecord::Border;
        border = v.borderColour();
    } else if (v.isVga() && v.attr.modeControl.eightBitColour()) {
        kind = LineRecord::Chained;
        palette = currentPalette(v, true, shown);
        base = uint16_t(v.displayedStart() * 4 + row * screenWidth);
    } else {
        kind = LineRecord::Planar;
        palette = currentPalette(v, false, shown);
        pan = v.attr.panning.shiftCount() & 7;
        base = uint16_t(v.displayedStart() + row * v.crtc.offset.rowBytes());
        n = pan ? 41 : 40; // panned: the row takes one byte more
        const LineRecord* first = shown & (timing_.rowRepeat - 1) ? &s.records[size_t(shown) - 1] : nullptr;
        // The common case: the same bytes of the same memory in the same colours (and,
        // shown from the first line's bytes, those bytes as they were).
        if (r.kind == kind && r.palette == palette && r.pan == pan && r.base == base &&
            unwrittenSince(base, n, r.taken) && (!r.sharedVersion || r.sharedVersion == first->bytesVersion))
            return;
        // The second scan line of a row: when the first one's kept bytes are still what
        // memory holds, they are this line's too.
        if (first && first->kind == kind && first->base == base && (first->pan ? 41 : 40) >= n &&
            !first->sharedVersion && unwrittenSince(base, n, first->taken)) {
            const bool same =
                r.kind == kind && r.palette == palette && r.pan == pan && r.sharedVersion == first->bytesVersion;
            r.taken = absolute;
            r.base = base;
            if (same) return;
            r.kind = kind;
            r.palette = palette;
            r.pan = pan;
            r.border = 0;
            r.sharedVersion = first->bytesVersion;
            recordChanged(r);
            return;
        }
    }
    // From here on the line keeps bytes of its own; one that showed the first line's
    // does not count its own bytes as what it showed.
    const bool sameKind =
        r.kind == kind && r.palette == palette && r.pan == pan && r.border == border && !r.sharedVersion;
    r.sharedVersion = 0;
    r.taken = absolute;
    r.base = base;
    bool same = sameKind;
    bool copied = false;
    if (kind == LineRecord::Planar && base + n <= 0x10000) {
        // Compared with what the line showed last in place, plane by plane; copied from
        // the first plane that differs. (Unpanned, the 41st byte is not looked at.)
        for (int p = 0; p < 4; ++p) {
            const uint8_t* from = v.plane(p) + base;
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
                for (int i = 0; i < 41; ++i) bytes[41 * p + i] = i < n ? v.plane(p)[uint16_t(base + i)] : 0;
        } else {
            size = screenWidth;
            for (int x = 0; x < screenWidth; ++x) {
                const uint16_t a = uint16_t(base + x);
                bytes[x] = v.plane(a & 3)[a & 0xFFFC];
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
uint16_t Accelerator::resolvePalette(const Vga& v, bool chained, int shown) {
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
