// The accelerator of the beam: it makes the same frames as the reference, with the
// work it can prove unchanged left out.
//
// What a scan line shows is a function of its record alone: the kind of line, the
// colours (an interned palette), the pel panning and the bytes the line starts at (in
// 16 colours the 41 bytes of each plane, the 41st only counting when panned; in 256
// colours the 320 pixels). A border line has its colour and no bytes. The beam takes a
// record per line as the line begins; pixels are made from records only when a
// frame's pixels are asked for.
//
// The beam works with two frame stores: it takes records into one while the other is
// the last finished frame. A line whose inputs are provably unchanged since this store
// last took it (no write to the bytes it covers, same palette, start and panning) is
// left as it is, without reading memory. A finished store is a frame's image and is
// never changed while a frame holds it: the beam takes a copy to work in instead.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "pc/frame.h"
#include "pc/vga/beam_form.h"

namespace pc {

class Vga;

namespace accel {

struct Palette {
    int size = 0; // 16 in the planar modes, 256 chained
    uint32_t colours[256] = {};
    // Two planar pixels side by side, value lo | hi << 4: made when first drawn.
    mutable bool pairsMade = false;
    mutable uint64_t pairs[256] = {};
};
// Interned palettes by number. Only ever appended to; when it is full a new table
// takes its place, and the old one lives on with the frames that refer to it.
using PaletteTable = std::vector<Palette>;

struct LineRecord {
    enum Kind : uint8_t { None, Border, Planar, Chained };
    // What the line is shown with, in one word so that one compare says whether it is
    // the same: the plane offset its bytes are read from (bits 0-15), its palette
    // number (16-31), its pel panning (32-39) and its kind (40-47).
    static constexpr uint64_t lookOf(Kind kind, uint16_t palette, uint16_t base, uint8_t pan) {
        return uint64_t(kind) << 40 | uint64_t(pan) << 32 | uint64_t(palette) << 16 | base;
    }
    uint64_t look = 0;         // kind None: nothing taken yet
    uint64_t taken = 0;        // the absolute beam line at which the bytes were last known to be memory's
    uint64_t version = 0;      // changes whenever what the line shows changes
    uint64_t bytesVersion = 0; // changes whenever the line's own kept bytes change
    // Not 0: the second scan line of a row shows the bytes the first one kept, as they
    // were at that version of them; its own are not used.
    uint64_t sharedVersion = 0;
    uint32_t border = 0;
    Kind kind() const { return Kind(look >> 40); }
    uint8_t pan() const { return uint8_t(look >> 32); }
    uint16_t palette() const { return uint16_t(look >> 16); }
    uint16_t base() const { return uint16_t(look); }
};
// Planar: the 41 words of the four planes' bytes (vga.h) as memory holds them, word i
// at 4 i; chained: the 320 pixels.
inline constexpr size_t recordBytes = 320;

class Store final : public FrameImage {
  public:
    explicit Store(const Timing& t);
    Store(const Store&) = default;
    const uint32_t* rgb() const override { return pixels(false); }
    const uint32_t* lines() const override { return pixels(true); }
    // A row's stamp is the version of the record its pixels were made from.
    const uint64_t* rowStamps() const override {
        pixels(false);
        return rowRepeat_ > 1 ? rowMadeFrom_.data() : lineMadeFrom_.data();
    }

    const uint8_t* bytesOf(size_t line) const {
        return bytes.data() + (records[line].sharedVersion ? line - 1 : line) * recordBytes;
    }

    std::vector<LineRecord> records;
    std::vector<uint8_t> bytes;                   // each line's, recordBytes apart
    std::shared_ptr<const PaletteTable> palettes; // what the records' palette numbers mean
    uint64_t changedAt = 0;                       // the version of the last change of a record

  private:
    const uint32_t* pixels(bool everyLine) const;
    void draw(const LineRecord& r, const uint8_t* bytes, uint32_t* out) const;

    uint16_t rowRepeat_;
    // Pixels made on demand, each line or row with the record version it was made from.
    mutable std::vector<uint32_t> lines_; // every shown scan line, 320 x shownLines
    mutable std::vector<uint32_t> rgb_;   // with two scan lines per row: 320 x 200, rows
    mutable std::vector<uint64_t> lineMadeFrom_, rowMadeFrom_;
    mutable uint64_t linesMadeAt_ = 0, rowsMadeAt_ = 0; // changedAt then
};

} // namespace accel

class Accelerator final : public BeamForm {
  public:
    explicit Accelerator(const Timing& t);

    // The attribute controller's or the DAC's colours may have changed.
    void paletteChanged() {
        paletteChanged_ = true;
        planarCurrent_ = false;
    }

    FrameImage& scanning() override { return *store_[scanning_]; }
    void takeLines(const Vga& v, int shown, uint64_t absolute, int count) override;
    // The store just scanned becomes the finished frame's image; the beam goes on in
    // the other one.
    std::shared_ptr<const FrameImage> finish() override;
    // Before the first line of a frame: the store to scan into is made the beam's own.
    void beginFrame() override;
    std::shared_ptr<const FrameImage> idle() const override { return store_[scanning_ ^ 1]; }

  private:
    using Store = accel::Store;
    using LineRecord = accel::LineRecord;
    uint16_t currentPalette(const Vga& v, bool chained, int shown) {
        return !paletteChanged_ && currentKind_ == int(chained) ? currentId_ : resolvePalette(v, chained, shown);
    }
    uint16_t resolvePalette(const Vga& v, bool chained, int shown);
    uint16_t intern(const uint32_t* colours, int n, int shown);
    void newTable(int shown);
    static bool unwrittenSince(const Vga& v, uint16_t base, int n, uint64_t taken);
    // A border line or a chained one.
    void takeOther(const Vga& v, int shown, uint64_t absolute);
    // A planar line whose record may no longer show what the line shows: its bytes read
    // again, with `look` (LineRecord::lookOf).
    void keepPlanar(const Vga& v, int shown, uint64_t absolute, uint64_t look);
    // A border or chained line keeps bytes of its own (a border none), shown with look
    // and, on a border line, its colour.
    void keep(const Vga& v, int shown, uint64_t absolute, uint64_t look, uint32_t border);
    void recordChanged(LineRecord& r) {
        r.version = ++version_;
        store_[scanning_]->changedAt = version_;
    }

    const Timing timing_;
    const int rowShift_; // a row is 1 or 2 scan lines: row = line >> rowShift_
    std::shared_ptr<Store> store_[2];
    int scanning_ = 0;
    // Versions are numbered in a range of this accelerator's own (accel_take.cpp), so
    // that a version names one record's content across every accelerator of the
    // process (the frames' row stamps); none is 0.
    uint64_t version_;
    uint64_t versionsEnd_; // where the next range is taken
    bool paletteChanged_ = true;
    int currentKind_ = -1;       // the kind of palette currentId_ is (0 planar, 1 chained)
    bool planarCurrent_ = false; // currentId_ is the planar palette in force: !paletteChanged_ and kind 0
    uint16_t currentId_ = 0;
    std::shared_ptr<accel::PaletteTable> palettes_;
    std::unordered_map<uint64_t, uint16_t> paletteIds_; // by a hash of the colours
    static constexpr size_t maxPalettes = 1024;
};

} // namespace pc
