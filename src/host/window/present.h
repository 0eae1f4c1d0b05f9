// The picture in the window's own pixels: the frame enlarged (host/outputs/scale.h),
// centred, black around it, drawn straight into memory that the window system shows.
// Only what changed since the last picture is drawn again, so that a frame in which the
// torus turns costs its rows and not the whole window.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/outputs/crt.h"
#include "host/outputs/drawn_rows.h"
#include "host/outputs/scale.h"

namespace host {

// The rectangle a 320 x 200 picture takes in an output of w x h pixels: the largest
// whole multiple of 320 x 240 (or 320 x 200 without aspect) that fits, centred; an
// output smaller than one step gets the largest rectangle of the right shape.
struct Rect {
    int x, y, w, h;
};
Rect pictureRect(int outputWidth, int outputHeight, bool aspect);

// Output pixels in memory: 32 bits each, red, green and blue in bytes 2, 1, 0 (or, with
// swapRedBlue, 0, 1, 2), and alpha (the bits of alphaMask) opaque where the format has it.
struct PixelBuffer {
    uint32_t* pixels = nullptr;
    int width = 0, height = 0;
    int pitch = 0; // pixels from the start of one row to the next
    bool swapRedBlue = false;
    uint32_t alphaMask = 0;
};

// A line of text over the bottom of the picture, on a dark band as wide as the picture,
// in the views' 8x8 font at the largest whole size that fits it (cut to the width at
// size 1). Returns the band's rectangle in out.
Rect drawOverlay(const PixelBuffer& out, const Rect& picture, const std::string& text);
// The band's height over a picture of that width, for that text.
int overlayHeight(int pictureWidth, const std::string& text);

class PictureDrawer {
  public:
    // crtLines: the monitor's look (host/outputs/crt.h) for an adapter of that many
    // scan lines, drawn at a whole scale of 3 or more; 0, or a smaller picture: none.
    explicit PictureDrawer(bool aspect, int crtLines = 0) : aspect_(aspect), crtLines_(crtLines) {}

    // The output no longer holds the last picture (the window was exposed, its pixels
    // were made anew): the next draw redraws everything, margins included.
    void invalidate() { valid_ = false; }

    // Draws a 320 x 200 frame (0x00RRGGBB) into out: the picture in pictureRect and
    // black margins. Output rows whose source rows are the same as in the last frame
    // drawn are left as they are; everything is drawn when the output is new (another
    // place, size, pitch or format than last time) or after invalidate(). stamps: the
    // frame's row stamps (pc::FrameImage::rowStamps), or null; a row whose stamp is
    // one it drew is not compared. Returns the rectangles rewritten (none when nothing
    // changed), valid until the next draw.
    const std::vector<Rect>& draw(const uint32_t* rgb, const PixelBuffer& out, const uint64_t* stamps = nullptr);
    // The frame drawn last (320 x 200), which may be given to draw again; null before
    // the first.
    const uint32_t* last() const { return last_.empty() ? nullptr : last_.data(); }

    // Columns [lo, hi) of a source row.
    struct Span {
        int16_t lo, hi;
    };
    // A row's spans, in order, apart: one per run of 8-column blocks that changed,
    // narrowed to the first and last pixel that did.
    static constexpr int maxSpans = 20;
    struct Spans {
        int n = 0;
        Span at[maxSpans];
    };

  private:
    void layout(const PixelBuffer& out);
    void clear(const PixelBuffer& out);
    // The spans of the source rows output row y shows, as one list in order, apart.
    const Spans& spansOf(const Spans* changed, int first, int last);
    void drawSpan(const uint32_t* rgb, const PixelBuffer& out, uint32_t* line, int y, Span c);

    bool aspect_;
    int crtLines_;
    bool valid_ = false;
    std::vector<CrtWeights> crt_;     // per output row of the picture, when the look is drawn
    PixelBuffer out_;                 // the output the last picture went to
    Rect rect_{};                     // the picture's place in it
    std::vector<SourceRows> sources_; // per output row of the picture, the source rows it shows
    std::vector<int> column_;         // per output column of the picture, its source column
    std::vector<int> firstColumn_;    // per source column (and 320), the first output column at or after it
    int whole_ = 0;                   // output columns per source column at a whole scale; else 0
    std::vector<uint32_t> last_;      // the frame drawn last, 320 x 200
    DrawnRows drawn_;                 // the row stamps known to show it
    std::vector<uint32_t> row_;       // one resampled row in the output's colour layout
    std::vector<uint32_t> tall_;      // with the look: the row before it
    std::vector<Rect> rewritten_;
    std::vector<Spans> changed_; // per source row, what changed since the last draw
    Spans merged_;               // an output row's, when it shows more than one source row
    std::vector<int> next_;      // merging them: per source row, its next span
};

} // namespace host
