// What a host receives from the adapter: the beam's timing facts and finished frames.
// A frame is a value: it keeps what its lines showed, shared and immutable, and stays
// valid for as long as anyone holds it, whatever the adapter does afterwards.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace pc {

enum class Adapter { VGA, EGA };

// How the adapter's beam makes a frame: the reference makes each scan line from the
// registers and memory as the line begins; the accelerator keeps what each line was
// made from and skips the work it can prove unchanged. Both give the same frames.
enum class Beam { Accelerated, Reference };

// Beam timing of the 200-line graphics mode. A frame starts when the vertical retrace
// starts; line 0 is the first line of the retrace.
struct Timing {
    uint32_t ticksPerLine; // crystal ticks per scan line
    uint16_t linesPerFrame;
    uint16_t retraceLines; // vertical retrace pulse: lines 0 .. retraceLines-1
    uint16_t firstShown;   // first scan line that shows pixel row 0
    uint16_t rowRepeat;    // scan lines per pixel row
    uint32_t activeTicks;  // the part of a line in which pixels are shown
    constexpr uint16_t shownLines() const { return uint16_t(200 * rowRepeat); }
    constexpr uint64_t ticksPerFrame() const { return uint64_t(ticksPerLine) * linesPerFrame; }
};
inline constexpr Timing vgaTiming{455, 449, 2, 37, 2, 364}; // 31.47 kHz, 70.086 Hz
inline constexpr Timing egaTiming{912, 262, 3, 37, 1, 640}; // 15.70 kHz, 59.92 Hz
constexpr const Timing& timingOf(Adapter a) { return a == Adapter::VGA ? vgaTiming : egaTiming; }

inline constexpr int screenWidth = 320;
inline constexpr int screenHeight = 200;

// What the lines of one frame showed, in the form the beam that made it keeps. Once
// the frame is finished nothing changes it; the pixels are made from it the first
// time they are asked for and kept with it.
class FrameImage {
  public:
    explicit FrameImage(const Timing& t) : colourSelect(t.linesPerFrame), startAddress(t.linesPerFrame) {}
    virtual ~FrameImage() = default;
    virtual const uint32_t* rgb() const = 0;   // 320 x 200, each row from its first scan line
    virtual const uint32_t* lines() const = 0; // 320 x every shown scan line
    // Per row of rgb(), a stamp that two frames share only where the row's pixels are
    // the same, in this run or any other of this process; 0 where it is not known. An
    // output that remembers the stamps of the rows it drew leaves a row with one of
    // them as it is, without comparing its pixels. Null: this beam keeps none.
    virtual const uint64_t* rowStamps() const { return nullptr; }

    std::vector<uint8_t> colourSelect;  // the Colour Select value in force on each line
    std::vector<uint16_t> startAddress; // the start address in force on each line

  protected:
    FrameImage(const FrameImage&) = default;
};

// One finished frame. Cheap to copy: the copies share one image.
struct Frame {
    uint64_t number = 0;                    // frames since power-on, the first is 0
    uint64_t endTick = 0;                   // master clock when the next retrace began
    bool graphics = false;                  // the attribute controller was in a graphics mode
    int shownLines = 0;                     // 400 on a VGA, 200 on an EGA
    const uint8_t* colourSelect = nullptr;  // linesPerFrame entries, owned by the image
    const uint16_t* startAddress = nullptr; // linesPerFrame entries, owned by the image
    int linesPerFrame = 0;
    const uint32_t* rgb() const { return image->rgb(); }             // 320 x 200, 0x00RRGGBB
    const uint32_t* lines() const { return image->lines(); }         // 320 x shownLines
    const uint64_t* rowStamps() const { return image->rowStamps(); } // 200, or null

    std::shared_ptr<const FrameImage> image;

    static Frame of(std::shared_ptr<const FrameImage> image, const Timing& t, uint64_t number, uint64_t endTick,
                    bool graphics) {
        Frame f;
        f.number = number;
        f.endTick = endTick;
        f.graphics = graphics;
        f.shownLines = t.shownLines();
        f.colourSelect = image->colourSelect.data();
        f.startAddress = image->startAddress.data();
        f.linesPerFrame = t.linesPerFrame;
        f.image = std::move(image);
        return f;
    }
};
using FrameSink = std::function<void(const Frame&)>;

} // namespace pc
