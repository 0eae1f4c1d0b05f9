// The pictures' drawing: a canvas of RGB pixels, labels in the views' 8x8 font, and the
// raster-bars strip laid over a frame.
#include <algorithm>

#include "host/views/study.h"

namespace host {

Canvas::Canvas(int w, int h, uint32_t background) {
    image.width = w;
    image.height = h;
    image.rgb.assign(size_t(w) * size_t(h), background);
}

void Canvas::fill(int x, int y, int w, int h, uint32_t colour) {
    const int x0 = std::max(x, 0), y0 = std::max(y, 0);
    const int x1 = std::min(x + w, image.width), y1 = std::min(y + h, image.height);
    for (int yy = y0; yy < y1; ++yy) std::fill_n(&image.rgb[size_t(yy) * image.width + x0], std::max(0, x1 - x0), colour);
}

// The glyphs keep their eighth column blank: a label's letters sit 8 pixels apart.
int Canvas::text(int x, int y, const std::string& s, uint32_t colour, int scale) {
    for (char ch : s) {
        const uint8_t* glyph = glyph8x8(ch);
        for (int r = 0; r < 8; ++r)
            for (int b = 0; b < 8; ++b)
                if (glyph[r] & (0x80 >> b)) fill(x + b * scale, y + r * scale, scale, scale, colour);
        x += 8 * scale;
    }
    return x;
}

int textWidth(const std::string& s, int scale) { return int(s.size()) * 8 * scale; }

void drawStrip(uint32_t* rgb, const std::vector<Activity>& rows) {
    for (int y = 0; y < pc::screenHeight && size_t(y) < rows.size(); ++y) {
        uint32_t* row = rgb + size_t(y) * pc::screenWidth;
        std::fill_n(row, stripWidth - 1, activityColour(rows[size_t(y)]));
        row[stripWidth - 1] = 0; // a black edge between the strip and the picture
    }
}

namespace {

// A frame's image with the strip drawn over its picture; its scan lines and registers
// are the frame's own.
class StripImage final : public pc::FrameImage {
  public:
    StripImage(const pc::Frame& f, const pc::Timing& t, const std::vector<Activity>& rows)
        : FrameImage(t), base_(f.image), rgb_(f.rgb(), f.rgb() + pc::screenWidth * pc::screenHeight) {
        colourSelect = f.image->colourSelect;
        startAddress = f.image->startAddress;
        drawStrip(rgb_.data(), rows);
    }
    const uint32_t* rgb() const override { return rgb_.data(); }
    const uint32_t* lines() const override { return base_->lines(); }

  private:
    std::shared_ptr<const pc::FrameImage> base_;
    std::vector<uint32_t> rgb_;
};

} // namespace

pc::Frame withStrip(const pc::Frame& f, const std::vector<Activity>& rows) {
    const pc::Timing& t = f.linesPerFrame == pc::egaTiming.linesPerFrame ? pc::egaTiming : pc::vgaTiming;
    return pc::Frame::of(std::make_shared<StripImage>(f, t, rows), t, f.number, f.endTick, f.graphics);
}

} // namespace host
