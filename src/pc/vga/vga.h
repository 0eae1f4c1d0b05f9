// The EGA/VGA adapter: sequencer, graphics controller, attribute controller, CRT
// controller, DAC (VGA only), four 64 KiB planes with their latches, and the beam.
//
// Scan-out is catch-up rendering. The beam's position follows from the master clock;
// before anything is written that can change what a begun line shows (the bytes of the
// shown rows, any register the beam reads), every scan line that has begun is taken
// with the state in force when it began. A finished frame goes to the sink when the
// next vertical retrace starts. So a palette write lands on the scan line the clock says, and a page drawn
// while it is shown tears, as on a monitor.
#pragma once

#include <cassert>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "pc/frame.h"
#include "pc/trace.h"
#include "pc/vga/accel.h"
#include "pc/vga/attribute.h"
#include "pc/vga/crtc.h"
#include "pc/vga/dac.h"
#include "pc/vga/graphics.h"
#include "pc/vga/sequencer.h"

namespace pc {

// Miscellaneous Output (written at 0x3C2, read at 0x3CC on a VGA).
struct MiscellaneousOutput {
    uint8_t value = 0x63;
    bool ioAddressSelect() const { return value & 0x01; } // 1: the CRTC at 0x3D4, status at 0x3DA
    bool ramEnable() const { return value & 0x02; }
    uint8_t clockSelect() const { return (value >> 2) & 3; }
    bool operator==(const MiscellaneousOutput&) const = default;
};

class Vga {
  public:
    explicit Vga(Adapter a, Beam b = Beam::Accelerated, Trace* trace = nullptr);
    ~Vga();
    Vga(const Vga&) = delete;
    Vga& operator=(const Vga&) = delete;

    const Adapter adapter;
    const Beam beam;
    const Timing timing;
    bool isVga() const { return adapter == Adapter::VGA; }
    // An EGA's colours: its monitor reads the palette's six bits in the 350-line modes
    // and red, green, blue and intensity in the 200-line ones (rgbiDisplay, which the
    // mode set decides); egaColours64 keeps the six-bit reading in every mode.
    bool egaColours64 = false;
    bool rgbiDisplay = false;

    // ---- registers (public: the BIOS loads them, tests look at them) ----
    Sequencer seq;
    GraphicsController gc;
    Crtc crtc;
    AttributeController attr;
    Dac dac;
    MiscellaneousOutput misc;

    // The four planes side by side: for each of the 64 Ki offsets one word holding the
    // four planes' bytes there, plane p in bits 8p to 8p + 7, so that a processor store
    // or a latch load is one access. The latches are one word in the same order.
    std::unique_ptr<uint32_t[]> planeMemory;
    uint32_t latch = 0;
    uint8_t planeByte(int p, uint16_t offset) const { return uint8_t(planeMemory[offset] >> (8 * p)); }
    uint8_t latchByte(int p) const { return uint8_t(latch >> (8 * p)); }
    // A byte put into one plane past the data path (tests, tools): what the beam has
    // taken from memory is taken again.
    void setPlaneByte(int p, uint16_t offset, uint8_t value) {
        everythingStamp_ = nextLine_;
        const uint32_t mask = uint32_t(0xFF) << (8 * p);
        planeMemory[offset] = (planeMemory[offset] & ~mask) | uint32_t(value) << (8 * p);
    }
    // Every plane's bytes from offset on (wrapping at 64 KiB) set to value, past the data path.
    void fillPlanes(uint16_t offset, size_t count, uint8_t value) {
        everythingStamp_ = nextLine_;
        for (size_t i = 0; i < count; ++i) planeMemory[uint16_t(offset + i)] = uint32_t(value) * 0x01010101u;
    }
    // The planes as four stretches of 64 KiB, plane 0 first, and back.
    std::vector<uint8_t> planeCopy() const;
    void setPlanes(const std::vector<uint8_t>& planes);

    // ---- the processor's side ----
    // The writes that take a time bring the beam up to it first; those without one are
    // made when no line that has begun and is not yet taken can show what they change
    // (the caller has seen to that: beamMayRead, beamReadsPort), so they never render.
    uint8_t memRead(uint16_t offset);
    void memWrite(uint16_t offset, uint8_t value, uint64_t now) {
        catchUp(now);
        storeByte(offset, value);
    }
    void storeByte(uint16_t offset, uint8_t value);
    // Whether a read (a write) of the window is the plain one, decided when the
    // registers are loaded: only while the window is mapped to the planes.
    bool readsPlainly() const { return plainRead_; }
    bool writesPlainly() const { return plainWrite_; }
    // A run of stores of one word at offset, offset + 2, ... (REP STOSW); one of them is
    // a word store, its high byte at the next offset of the window.
    void storeWords(uint16_t offset, uint16_t value, size_t count);
    // The same for one or two words inside the planes, made only when they are the
    // plain write in write mode 2 (false: nothing stored). Taken inline into the bus.
    bool storeColourWords(uint16_t offset, uint16_t value, size_t count);
    uint8_t portRead(uint16_t port, uint64_t now);
    void portWrite(uint16_t port, uint8_t value, uint64_t now) {
        catchUp(now);
        registerWrite(port, value);
    }
    void registerWrite(uint16_t port, uint8_t value);
    void otherPortWrite(uint16_t port, uint8_t value);
    // The register a port write just made reached, decoded for the trace. The
    // registers are written inline on every byte that is drawn, so the adapter decodes
    // a write a second time for the trace, out of line, when the bus asks it to.
    void traceWrite(uint16_t port, uint8_t value, uint64_t t);
    // Whether the A000 window is mapped to the planes: A0000h, 128 or 64 KiB.
    bool decodes() const { return gc.miscellaneous.memoryMapSelect() <= 1; }

    // ---- the BIOS's side ----
    // Loads the registers of mode 0x03, 0x0D or 0x13 (returns false for any other);
    // clears the planes when asked.
    bool loadMode(uint8_t mode, bool clear, uint64_t now);

    // ---- the beam ----
    // Whether a line may show the byte at this offset of the window this frame: in 16
    // colours the rows from either start address the lines can take (the one taken over
    // and the one to come), every byte otherwise, and every byte while writes are
    // chained. A write elsewhere cannot change a line that has begun, which can then be
    // taken later, as it would have been taken then. A run of bytes from the offset,
    // not past the end of the window, counts when any of them does: of two stretches of
    // the circle of offsets that meet, one starts in the other.
    bool beamMayRead(uint16_t offset, uint32_t bytes = 1) const {
        assert(seenBytes_ == seenExtent() && seenFrom_[0] == shownStart_ && seenFrom_[1] == crtc.startAddress());
        for (const uint16_t from : seenFrom_)
            if (uint16_t(offset - from) < seenBytes_ || uint16_t(from - offset) < bytes) return true;
        return false;
    }
    // The sequencer's and the graphics controller's registers steer the processor's
    // reads and writes; the beam never looks at them.
    static bool beamReadsPort(uint16_t port) {
        return !(port == 0x3C4 || port == 0x3C5 || port == 0x3CE || port == 0x3CF);
    }
    uint64_t nextFrameStart() const { return nextFrame_; }
    // Takes every line that has begun by now. Called before every write that a begun
    // line may show, so the test that nothing is due is kept inline.
    void catchUp(uint64_t now) {
        if (now >= nextLineTick_) [[unlikely]]
            renderLines(now);
    }
    uint64_t nextLineStart() const { return nextLineTick_; }
    // For each 16-byte block of plane offsets (its number wrapping at 64 KiB), the beam
    // line count when a byte of it was last written through the data path; for the
    // planes as a whole, when they were last reached past it (setPlaneByte(), a mode
    // set's clear). What a line took from memory at line L is still there while no stamp of
    // its bytes is above L. The accelerator reads them; the reference has no use for them.
    uint64_t blockStamp(unsigned block) const { return writeStamp_[block & 0xFFF]; }
    uint64_t everythingStamp() const { return everythingStamp_; }
    void setSink(FrameSink sink) { sink_ = std::move(sink); }
    uint8_t inputStatus(uint64_t now) const;
    // The first tick after now at which the input status bits of mask can read
    // differently: bit 0 at the end of this line's shown part or the next line, bit 3
    // only where the vertical retrace begins and ends.
    uint64_t statusSteadyUntil(uint64_t now, uint8_t mask) const;
    const Frame& lastFrame() const { return last_; }
    uint16_t displayedStart() const { return shownStart_; } // the start address taken over

    // ---- the colours in force ----
    uint32_t attributeColour(uint8_t pixel) const; // a 4-bit planar pixel
    uint32_t egaColour(uint8_t value) const;       // a palette value on an EGA's monitor
    uint32_t borderColour() const;

  private:
    void writePlanes(uint16_t offset, uint8_t value);
    uint8_t colourCompareRead() const;
    uint32_t dataPath(uint8_t value) const;
    // After a graphics controller register other than the bit mask, the map mask or the
    // sequencer's memory mode: the write path and the plain read worked out again.
    void writePathChanged();
    // The write nearly every drawn byte makes: planar memory in the window, all four
    // planes enabled, the data replacing what the latches hold.
    bool plainWrite() const;
    // The read nearly every drawn partial byte begins with: planar memory in the window,
    // read mode 0.
    bool plainRead() const;
    uint32_t plainData(uint8_t value) const;  // what a plain write stores, plane p in byte p
    uint32_t colourData(uint8_t value) const; // the same in write mode 2
    void storePlanes(uint16_t offset, uint32_t out, uint32_t planes);
    void storeWordsThroughPath(uint16_t offset, uint16_t value, size_t count);
    void renderLines(uint64_t now);
    void renderRuns(uint64_t now);
    uint32_t seenExtent() const;
    void seenChanged(); // after the start address, the offset or the kind of line changes
    void skipUnseenFrames(uint64_t now);
    void takeRun(uint64_t absolute, int count); // lines from this one on, nothing happening between them
    void passLines(int line, int count);        // the beam past them
    void showRun(int line, uint64_t absolute, int count);
    void beginFrameOrTakeOver(uint64_t absolute, int line);
    int takeOverLine() const { return isVga() ? 0 : timing.retraceLines; } // where the start address is taken over
    void takeOverStart(); // the CRTC's start address becomes the one the lines show
    void deliver(uint64_t number, uint64_t endTick);
    void paletteChanged() { // the attribute controller's or the DAC's colours may have changed
        if (accel_) accel_->paletteChanged();
    }

    uint64_t writeStamp_[0x10000 >> 4] = {};
    uint64_t everythingStamp_ = 0;
    uint64_t nextLine_ = 0;     // absolute index of the next line to take
    uint16_t lineInFrame_ = 0;  // its line within its frame
    uint64_t nextLineTick_ = 0; // the tick at which it begins
    uint64_t nextFrame_;        // tick of the next frame start
    uint16_t shownStart_ = 0;
    uint16_t seenFrom_[2] = {};    // what beamMayRead measures from: shownStart_ and the CRTC's start
    uint32_t seenBytes_ = 0x10000; // and how far, wrapping at 64 KiB
    // The beam position of the last input status read: a poll loop reads many times
    // within one line.
    mutable uint64_t statusLineTick_ = 0;
    mutable uint16_t statusLine_ = 0;
    FrameSink sink_;
    WritePath writePath_;
    bool plainWrite_ = false;        // plainWrite(), worked out with the write path
    bool colourWrite_ = false;       // and in write mode 2: the colour in the byte
    bool plainRead_ = false;         // plainRead(), worked out with it
    uint8_t readShift_ = 0;          // where read mode 0's plane lies in a word: 8 times its number
    uint32_t mapMaskBytes_ = 0;      // the map mask's planes as 0xFF in their bytes of a word
    uint32_t bitMaskBytes_ = 0;      // the bit mask in each plane's byte of a word
    std::unique_ptr<BeamForm> form_; // what the lines are made into: chosen once, by beam
    Accelerator* accel_ = nullptr;   // the form when it is the accelerator: told of colour changes
    FrameImage* scanning_ = nullptr; // the form's image of the frame under way
    bool graphicsThisFrame_ = false;
    Frame last_{};
    Trace* trace_;
};

// The drawing state's registers come first, decoded here inline: the map mask and the
// bit mask are written before nearly every partial byte that is drawn, so this part is
// always taken inline into the OUT that makes it. The rest of the
// decode is out of line, in ports.cpp.
[[gnu::always_inline]] inline void Vga::registerWrite(uint16_t port, uint8_t value) {
    // An index past the last register selects nothing.
    switch (port) {
    case 0x3C4: seq.select(value); return;
    case 0x3C5:
        if (uint8_t* r = seq.selected()) {
            *r = value;
            if (seq.index == 4) seenChanged(); // writes chained or not
            if (seq.index == 2 || seq.index == 4) writePathChanged();
        }
        return;
    case 0x3CE: gc.select(value); return;
    case 0x3CF:
        if (gc.index == 8) { // the bit mask, before nearly every partial byte
            gc.bitMask.value = value;
            bitMaskBytes_ = uint32_t(value) * 0x01010101u;
            return;
        }
        if (uint8_t* r = gc.selected()) {
            *r = value;
            writePathChanged();
        }
        return;
    default: otherPortWrite(port, value); return;
    }
}

// A processor read: it loads the four latches from the planes at the offset and returns
// a plane's byte (read mode 0) or the colour compare (read mode 1). Inline, as the port
// writes above: every partial byte drawn starts with one.
inline uint8_t Vga::memRead(uint16_t offset) {
    assert(plainRead_ == plainRead()); // every register load has been decoded
    if (plainRead_) [[likely]] {
        latch = planeMemory[offset];
        return uint8_t(latch >> readShift_);
    }
    if (!decodes()) return 0xFF;
    int chainPlane = -1;
    if (seq.memoryMode.chain4()) {
        chainPlane = offset & 3;
        offset &= 0xFFFC;
    }
    latch = planeMemory[offset];
    if (gc.graphicsMode.readMode() == 0) [[likely]]
        return uint8_t(latch >> (8 * (chainPlane >= 0 ? chainPlane : gc.readMapSelect.map())));
    return colourCompareRead();
}

} // namespace pc
