// The reference beam: each scan line, as it begins, made into its 320 pixels from the
// registers and the planes as they are at that moment. This is what the picture is;
// the accelerator must make the same.
#pragma once

#include <vector>

#include "pc/frame.h"
#include "pc/vga/beam_form.h"

namespace pc {

// Its frame image: the pixels of every shown scan line, made as the line began.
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

class ReferenceBeam final : public BeamForm {
  public:
    explicit ReferenceBeam(const Timing& t) : timing_(t), image_(std::make_shared<ReferenceImage>(t)) {}
    FrameImage& scanning() override { return *image_; }
    void takeLines(const Vga& v, int shown, uint64_t, int count) override {
        for (int i = 0; i < count; ++i) takeLine(v, shown + i);
    }
    std::shared_ptr<const FrameImage> finish() override { return std::move(image_); }
    void beginFrame() override { image_ = std::make_shared<ReferenceImage>(timing_); }
    std::shared_ptr<const FrameImage> idle() const override { return std::make_shared<ReferenceImage>(timing_); }

  private:
    void takeLine(const Vga& v, int shown);
    Timing timing_;
    std::shared_ptr<ReferenceImage> image_; // the frame under way
};

} // namespace pc
