// The reference beam's frame image: the pixels of every shown scan line, made as the
// line began.
#pragma once

#include <vector>

#include "pc/frame.h"

namespace pc {

class ReferenceImage final : public FrameImage {
  public:
    explicit ReferenceImage(const Timing& t)
        : FrameImage(t), rowRepeat_(t.rowRepeat), lines_(size_t(screenWidth) * t.shownLines()) {}
    const uint32_t* lines() const override { return lines_.data(); }
    const uint32_t* rgb() const override;
    uint32_t* line(int shown) { return lines_.data() + size_t(shown) * screenWidth; }

  private:
    uint16_t rowRepeat_;
    std::vector<uint32_t> lines_;
    mutable std::vector<uint32_t> rgb_; // each row from its first scan line, made when asked for
};

} // namespace pc
