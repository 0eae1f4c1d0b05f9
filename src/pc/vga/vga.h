// The EGA/VGA adapter: sequencer, graphics controller, attribute controller, CRT
// controller, DAC (VGA only), four 64 KiB planes with their latches, and the beam.
//
// Scan-out is catch-up rendering. The beam's position follows from the master clock;
// before anything that can change what the beam shows is written (video memory, any
// adapter register), every scan line that has begun is rendered with the state in force
// when it began. A finished frame goes to the sink when the next vertical retrace
// starts. So a palette write lands on the scan line the clock says, and a page drawn
// while it is shown tears, as on a monitor.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

namespace pc {

enum class Adapter { VGA, EGA };

// Beam timing of the 200-line graphics mode. A frame starts when the vertical retrace
// starts; line 0 is the first line of the retrace.
struct Timing {
    uint32_t ticksPerLine;  // crystal ticks per scan line
    uint16_t linesPerFrame;
    uint16_t retraceLines;  // vertical retrace pulse: lines 0 .. retraceLines-1
    uint16_t firstShown;    // first scan line that shows pixel row 0
    uint16_t rowRepeat;     // scan lines per pixel row
    uint32_t activeTicks;   // the part of a line in which pixels are shown
    uint16_t shownLines() const { return uint16_t(200 * rowRepeat); }
    uint64_t ticksPerFrame() const { return uint64_t(ticksPerLine) * linesPerFrame; }
};
inline constexpr Timing vgaTiming{455, 449, 2, 37, 2, 364};  // 31.47 kHz, 70.086 Hz
inline constexpr Timing egaTiming{912, 262, 3, 37, 1, 640};  // 15.70 kHz, 59.92 Hz

inline constexpr int screenWidth = 320;
inline constexpr int screenHeight = 200;

class Vga;

// One finished frame, valid for the duration of the sink call (or, for lastFrame(),
// until the adapter renders again). Its pixels are made when they are first asked for.
struct Frame {
    uint64_t number;          // frames since power-on, the first is 0
    uint64_t endTick;         // master clock when the next retrace began
    bool graphics;            // the attribute controller was in a graphics mode
    int shownLines;           // 400 on a VGA, 200 on an EGA
    const uint8_t* colourSelect; // the Colour Select value in force on each line of the frame
    const uint16_t* startAddress; // the start address in force on each line of the frame
    int linesPerFrame;
    const uint32_t* rgb() const;   // 320 x 200, 0x00RRGGBB: each row from its first scan line
    const uint32_t* lines() const; // every shown scan line: 320 x shownLines

    const Vga* source = nullptr;
    int store = 0;
};
using FrameSink = std::function<void(const Frame&)>;

class Vga {
  public:
    explicit Vga(Adapter a);

    const Adapter adapter;
    const Timing timing;
    bool isVga() const { return adapter == Adapter::VGA; }

    // ---- registers (public: the BIOS loads them, tests look at them) ----
    struct Sequencer {
        uint8_t index = 0;
        uint8_t reg[5] = {0x03, 0x09, 0x0F, 0x00, 0x06};
        uint8_t mapMask() const { return reg[2] & 0x0F; }
        bool chain4() const { return reg[4] & 0x08; }
    } seq;
    struct Graphics {
        uint8_t index = 0;
        uint8_t reg[9] = {0, 0, 0, 0, 0, 0, 0x05, 0x0F, 0xFF};
        uint8_t setReset() const { return reg[0]; }
        uint8_t enableSetReset() const { return reg[1]; }
        uint8_t colourCompare() const { return reg[2]; }
        uint8_t rotate() const { return reg[3] & 7; }
        uint8_t function() const { return (reg[3] >> 3) & 3; }
        uint8_t readMap() const { return reg[4] & 3; }
        uint8_t writeMode() const { return reg[5] & 3; }
        uint8_t readMode() const { return (reg[5] >> 3) & 1; }
        uint8_t colourDontCare() const { return reg[7]; }
        uint8_t bitMask() const { return reg[8]; }
        uint8_t memoryMap() const { return (reg[6] >> 2) & 3; }
    } gc;
    struct Attribute {
        uint8_t index = 0x20;  // bits 0-4 register, bit 5 palette address source
        bool expectData = false; // the index/data flip-flop
        uint8_t reg[0x15] = {0, 1, 2, 3, 4, 5, 6, 7, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17,
                             0x01, 0, 0x0F, 0, 0};
        bool displayOn() const { return index & 0x20; }
        uint8_t colourSelect() const { return reg[0x14]; }
    } attr;
    struct Crtc {
        uint8_t index = 0;
        uint8_t reg[0x19] = {};
        uint16_t startAddress() const { return uint16_t(reg[0x0C] << 8 | reg[0x0D]); }
        uint16_t rowBytes() const { return uint16_t(reg[0x13] * 2); }
    } crtc;
    struct Dac {
        uint8_t writeIndex = 0, readIndex = 0;
        uint8_t writeComponent = 0, readComponent = 0;
        uint8_t pending[3] = {};
        uint8_t pelMask = 0xFF;
        uint8_t rgb[256][3] = {}; // 6-bit components
    } dac;
    uint8_t miscOutput = 0x63;

    std::unique_ptr<uint8_t[]> planeMemory; // 4 x 64 KiB
    // Direct access to a plane, past the data path (tests, the BIOS): what the beam has
    // taken from memory is taken again.
    uint8_t* plane(int p) {
        everythingStamp_ = nextLine_;
        return planeMemory.get() + (size_t(p) << 16);
    }
    const uint8_t* plane(int p) const { return planeMemory.get() + (size_t(p) << 16); }
    uint8_t latch[4] = {};

    // ---- the processor's side ----
    uint8_t memRead(uint16_t offset);
    void memWrite(uint16_t offset, uint8_t value, uint64_t now);
    // A word: the low byte at offset, the high byte at the next offset of the window.
    void memWriteWord(uint16_t offset, uint16_t value, uint64_t now);
    // A run of stores of one word at offset, offset + 2, ... (REP STOSW), all at a time
    // when no scan line begins: the caller has brought the beam up to date.
    void storeWords(uint16_t offset, uint16_t value, size_t count);
    uint8_t portRead(uint16_t port, uint64_t now);
    void portWrite(uint16_t port, uint8_t value, uint64_t now);
    // Whether the A000 window is mapped to the planes: A0000h, 128 or 64 KiB.
    bool decodes() const { return gc.memoryMap() <= 1; }

    // ---- the BIOS's side ----
    // Loads the registers of mode 0x03, 0x0D or 0x13 (returns false for any other);
    // clears the planes when asked.
    bool loadMode(uint8_t mode, bool clear, uint64_t now);

    // ---- the beam ----
    uint64_t frameNumber(uint64_t now) const { return now / timing.ticksPerFrame(); }
    uint64_t nextFrameStart() const { return nextFrame_; }
    // Renders every line that has begun by now. Called before every write to the
    // adapter, so the test that nothing is due is kept inline.
    void catchUp(uint64_t now) {
        if (now >= nextLineTick_) [[unlikely]]
            renderLines(now);
    }
    uint64_t nextLineStart() const { return nextLineTick_; }
    void setSink(FrameSink sink) { sink_ = std::move(sink); }
    uint8_t inputStatus(uint64_t now) const;
    // The first tick after now at which input status can read differently: the next
    // line, or the end of this line's shown part.
    uint64_t statusSteadyUntil(uint64_t now) const;
    const Frame& lastFrame() const { return last_; }
    uint16_t displayedStart() const { return shownStart_; } // the latched start address
    // The pixels of a frame store (Frame::rgb and Frame::lines).
    const uint32_t* framePixels(int store, bool everyLine) const;

  private:
    // What a scan line shows is a function of its record alone: the kind of line, the
    // colours (an interned palette), the pel panning and the bytes the line starts at
    // (in 16 colours the 41 bytes of each plane, the 41st only counting when panned; in
    // 256 colours the 320 pixels). A border line has its colour and no bytes. The
    // beam takes a record per line as the line begins; pixels are made from records
    // only when a frame's pixels are asked for.
    struct LineRecord {
        enum Kind : uint8_t { None, Border, Planar, Chained };
        uint64_t taken = 0;   // the absolute beam line at which the bytes were read
        uint64_t version = 0; // changes whenever what the line shows changes
        uint32_t border = 0;
        uint16_t base = 0;    // the plane offset the bytes were read from
        uint16_t palette = 0;
        uint8_t pan = 0;
        Kind kind = None;
        uint64_t bytesVersion = 0; // changes whenever the line's own kept bytes change
        // Not 0: the second scan line of a row shows the bytes the first one kept, as
        // they were at that version of them; its own are not used.
        uint64_t sharedVersion = 0;
    };
    static constexpr size_t recordBytes = 320; // planar: plane p's bytes at [41 p, 41 p + 41)
    struct Palette {
        int size = 0;           // 16 in the planar modes, 256 chained
        uint32_t colours[256] = {};
        bool pairsMade = false;
        uint64_t pairs[256] = {}; // two planar pixels side by side: value lo | hi << 4
    };
    // One of the two frames the beam works with: it takes records into one while the
    // other is the last finished frame. A line whose inputs are provably unchanged since
    // this store last took it (no write to the bytes it covers, same palette, start and
    // panning) is left as it is, without reading memory.
    struct FrameStore {
        std::unique_ptr<LineRecord[]> records;
        std::unique_ptr<uint8_t[]> bytes; // each line's, recordBytes apart
        const uint8_t* bytesOf(size_t line) const {
            return bytes.get() + (records[line].sharedVersion ? line - 1 : line) * recordBytes;
        }
        // Pixels made on demand, each line or row with the record version it was made from.
        std::unique_ptr<uint32_t[]> lines; // every shown scan line, 320 x shownLines
        std::unique_ptr<uint32_t[]> rgb;   // with two scan lines per row: 320 x 200, rows
        std::unique_ptr<uint64_t[]> lineMadeFrom, rowMadeFrom;
        mutable uint64_t linesMadeAt = 0, rowsMadeAt = 0; // the records' version count then
        std::unique_ptr<uint8_t[]> cs;
        std::unique_ptr<uint16_t[]> start;
    };

    void writePlanes(uint16_t offset, uint8_t value);
    uint32_t latches() const; // latch p in byte p
    uint32_t dataPath(uint8_t value) const;
    void storePlanes(uint16_t offset, uint32_t out, uint8_t planes);
    void attributeWrite(uint8_t value);
    uint8_t dacRead(uint16_t port);
    void dacWrite(uint16_t port, uint8_t value);
    void renderLines(uint64_t now);
    void renderLine(uint64_t line);
    void renderShownLine(int shownLine, uint64_t absolute);
    void drawPixels(const LineRecord& r, const uint8_t* bytes, uint32_t* out) const;
    uint16_t currentPalette(bool chained) {
        return !paletteChanged_ && currentKind_ == int(chained) ? currentId_ : resolvePalette(chained);
    }
    uint16_t resolvePalette(bool chained);
    uint16_t intern(const uint32_t* colours, int n);
    uint32_t dacColour(uint8_t index) const;
    bool unwrittenSince(uint16_t base, int n, uint64_t taken) const;
    void deliver(uint64_t number, uint64_t endTick);
    Frame frameOf(const FrameStore& s, uint64_t number, uint64_t endTick, bool graphics) const;

    uint64_t nextLine_ = 0;  // absolute index of the next line to render
    uint16_t lineInFrame_ = 0; // its line within its frame
    uint64_t nextLineTick_ = 0; // the tick at which it begins
    // The attribute controller's and the DAC's colours, resolved again after any write
    // to either of them, as an interned palette: a line records its palette's number.
    bool paletteChanged_ = true;
    int currentKind_ = -1;       // the kind of palette currentId_ is (0 planar, 1 chained)
    uint16_t currentId_ = 0;
    mutable std::vector<Palette> palettes_;
    std::unordered_map<uint64_t, uint16_t> paletteIds_; // by a hash of the colours
    static constexpr size_t maxPalettes = 1024;
    uint64_t version_ = 0;
    // For each 16-byte block of plane offsets, the beam line count when a byte of it was
    // last written: bytes read for line L are still what memory holds while no block
    // they cover has a stamp above L. Writes that bypass the data path (the planes
    // touched directly, a mode set's clear) stamp everything at once.
    std::unique_ptr<uint64_t[]> blockStamp_;
    uint64_t everythingStamp_ = 0;
    void stamp(uint16_t offset) { blockStamp_[offset >> 4] = nextLine_; }
    uint64_t nextFrame_;     // tick of the next frame start
    uint16_t shownStart_ = 0;
    // The beam position of the last input status read: a poll loop reads many times
    // within one line.
    mutable uint64_t statusLineTick_ = 0;
    mutable uint16_t statusLine_ = 0;
    FrameSink sink_;
    FrameStore store_[2];
    int scanning_ = 0; // the store being rendered into
    bool graphicsThisFrame_ = false;
    Frame last_{};
};

// The colour that a 6-bit EGA colour value stands for: bits 0-2 add two thirds of
// blue, green, red; bits 3-5 one third.
uint32_t egaColourRgb(uint8_t value);

} // namespace pc
