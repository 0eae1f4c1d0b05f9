// Frames at another rate than the adapter's: each output frame is the time-weighted
// mean of the adapter frames it overlaps, as a camera with its shutter open for the
// whole output frame would see the screen. A 70.086 Hz picture shown at 60 Hz then
// moves evenly, each output frame a little blurred, instead of holding one frame in
// six twice as long as the rest.
//
// Times are whole numbers in one unit: an adapter frame lasts inPeriod, an output frame
// outPeriod; adapter frame i begins at i * inPeriod and output frame k at k * outPeriod.
// For adapter frames of T master clock ticks shown at p / q frames per second, the unit
// 1 / (clock * p) s gives inPeriod = T * p and outPeriod = clock * q, exactly.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace host {

struct BlendPart {
    uint64_t frame;  // adapter frame
    uint64_t weight; // how long output frame k shows it; the parts add up to outPeriod
};

// The adapter frames that output frame k overlaps, in order, with their overlaps.
std::vector<BlendPart> blendParts(uint64_t inPeriod, uint64_t outPeriod, uint64_t k);

// The two periods, in the unit above, for adapter frames of ticksPerFrame master clock
// ticks shown at hz frames per second (a video's rate, a display's refresh).
struct BlendPeriods {
    uint64_t in, out;
};
BlendPeriods blendPeriods(uint64_t ticksPerFrame, uint64_t hz);

// Takes 320 x 200 adapter frames in order and gives each output frame as soon as the
// adapter frames it overlaps have all come. An output frame still open at the end is
// not given.
class FrameBlender {
  public:
    using Emit = std::function<bool(const uint32_t* rgb)>; // false stops the blending
    FrameBlender(uint64_t inPeriod, uint64_t outPeriod, int pixels = 320 * 200);
    // false when emit returned false
    bool add(const uint32_t* rgb, const Emit& emit);
    uint64_t emitted() const { return next_; }

  private:
    void sum(const uint32_t* rgb, uint64_t weight);
    void finish();

    struct Span {
        size_t lo = 0, hi = 0;
    };

    uint64_t in_, out_;
    uint64_t frame_ = 0, next_ = 0; // the next adapter frame, the output frame being made
    bool open_ = false;             // the output frame being made has a part
    size_t pixels_, width_, rows_;  // the frame in rows of 320 (or one row)
    std::vector<uint32_t> base_;    // the output frame's first part
    std::vector<Span> spans_;       // per row, the columns in which a later part differs from it
    uint64_t before_ = 0;           // the weight of the parts taken so far
    // In the spans, per colour and pixel (all reds, then greens, then blues): weight
    // times level. In 32 bits while they fit (an output frame below 2^24 units).
    std::vector<uint32_t> narrow_;
    std::vector<uint64_t> wide_;
    uint32_t reciprocal_ = 0; // with narrow_: dividing by out_ as a product and a shift
    int shift_ = 0;
    std::vector<uint32_t> made_;
};

} // namespace host
