// The beam in one of its two forms: what becomes of each shown scan line as it begins,
// and the image that a finished frame keeps. The reference makes the line's pixels
// there and then (reference.h); the accelerator keeps a record of what the line is
// made from and makes pixels only when they are asked for (accel.h). The adapter
// chooses one when it is made and never looks at which it has.
#pragma once

#include <cstdint>
#include <memory>

#include "pc/frame.h"

namespace pc {

class Vga;

class BeamForm {
  public:
    virtual ~BeamForm() = default;
    // The image the lines of the frame under way go into.
    virtual FrameImage& scanning() = 0;
    // Shown lines `shown` (0 = pixel row 0's first) to shown + count - 1 begin, one after
    // another from absolute line `absolute` since power-on, with the adapter as it is
    // now: nothing is written between them.
    virtual void takeLines(const Vga& v, int shown, uint64_t absolute, int count) = 0;
    // The frame is finished: its image, which nothing changes from now on.
    virtual std::shared_ptr<const FrameImage> finish() = 0;
    // Before the next frame's first line, once the adapter has let go of the frame
    // before the one just finished.
    virtual void beginFrame() = 0;
    // The image of the frame before the first: black.
    virtual std::shared_ptr<const FrameImage> idle() const = 0;
};

} // namespace pc
