#include "host/window/present.h"

#include <algorithm>
#include <cstring>

#include "host/outputs/scale.h"
#include "host/views/study.h"
#include "pc/pc.h"

namespace host {

Rect pictureRect(int ow, int oh, bool aspect) {
    const int bw = 320, bh = aspect ? 240 : 200;
    const int s = std::min(ow / bw, oh / bh);
    Rect r{0, 0, bw * s, bh * s};
    if (s == 0) {
        // Smaller than one step: the largest rectangle of the picture's shape.
        if (int64_t(ow) * bh <= int64_t(oh) * bw) {
            r.w = ow;
            r.h = int(int64_t(ow) * bh / bw);
        } else {
            r.h = oh;
            r.w = int(int64_t(oh) * bw / bh);
        }
    }
    r.x = (ow - r.w) / 2;
    r.y = (oh - r.h) / 2;
    return r;
}

namespace {

constexpr int W = pc::screenWidth, H = pc::screenHeight;

bool sameOutput(const PixelBuffer& a, const PixelBuffer& b) {
    return a.pixels == b.pixels && a.width == b.width && a.height == b.height && a.pitch == b.pitch &&
           a.swapRedBlue == b.swapRedBlue && a.alphaMask == b.alphaMask;
}

// The first column from which two rows differ, W when they are the same; eight columns
// at a time while they agree.
int firstDifference(const uint32_t* a, const uint32_t* b) {
    int x = 0;
    while (x + 8 <= W && std::memcmp(a + x, b + x, 8 * sizeof(uint32_t)) == 0) x += 8;
    while (x < W && a[x] == b[x]) ++x;
    return x;
}

// The column after the last at which two rows differ, for rows that differ somewhere.
int endOfDifference(const uint32_t* a, const uint32_t* b) {
    int x = W;
    while (x >= 8 && std::memcmp(a + x - 8, b + x - 8, 8 * sizeof(uint32_t)) == 0) x -= 8;
    while (a[x - 1] == b[x - 1]) --x;
    return x;
}

// Source columns [lo, hi) of row, each n output columns wide from line[lo * n].
template <int N> void widen(const uint32_t* __restrict row, int lo, int hi, uint32_t* __restrict line) {
    for (int x = lo; x < hi; ++x)
        for (int k = 0; k < N; ++k) line[x * N + k] = row[x];
}

void widen(const uint32_t* row, int lo, int hi, int n, uint32_t* line) {
    switch (n) {
    case 1: std::memcpy(line + lo, row + lo, size_t(hi - lo) * sizeof(uint32_t)); break;
    case 2: widen<2>(row, lo, hi, line); break;
    case 3: widen<3>(row, lo, hi, line); break;
    case 4: widen<4>(row, lo, hi, line); break;
    default:
        for (int x = lo; x < hi; ++x) std::fill(line + x * n, line + (x + 1) * n, row[x]);
    }
}

} // namespace

void PictureDrawer::layout(const PixelBuffer& out) {
    out_ = out;
    rect_ = pictureRect(out.width, out.height, aspect_);
    // Columns sampled at their centres in 16.16 steps, as the renderer's nearest
    // stretch of the texture path samples them: at a whole scale n each source column
    // is n output columns, and a picture narrower than 320 shows the same columns
    // whichever path draws it.
    const int w = std::max(rect_.w, 0);
    column_.resize(size_t(w));
    firstColumn_.assign(W + 1, w);
    if (w > 0) {
        const uint32_t step = (uint32_t(W) << 16) / uint32_t(w);
        for (int x = w - 1; x >= 0; --x) {
            column_[size_t(x)] = int((step / 2 + uint32_t(x) * step) >> 16);
            firstColumn_[size_t(column_[size_t(x)])] = x;
        }
        for (int c = W - 1; c >= 0; --c)
            firstColumn_[size_t(c)] = std::min(firstColumn_[size_t(c)], firstColumn_[size_t(c) + 1]);
    }
    // At a whole scale every source column is the same number of output columns, which
    // a plain loop writes faster than the table.
    whole_ = w > 0 && w % W == 0 ? w / W : 0;
    for (int x = 0; whole_ && x < w; ++x)
        if (column_[size_t(x)] != x / whole_) whole_ = 0;
    row_.resize(W);
    tall_.resize(W);
    crt_.clear();
    if (crtLines_ > 0 && aspect_ && whole_ >= crtMinScale) crt_ = crtWeights(crtLines_, rect_.h);
}

void PictureDrawer::clear(const PixelBuffer& out) {
    const uint32_t black = out.alphaMask;
    for (int y = 0; y < out.height; ++y) {
        uint32_t* line = out.pixels + size_t(y) * size_t(out.pitch);
        if (y < rect_.y || y >= rect_.y + rect_.h) {
            std::fill(line, line + out.width, black);
        } else {
            std::fill(line, line + rect_.x, black);
            std::fill(line + rect_.x + rect_.w, line + out.width, black);
        }
    }
}

const std::vector<Rect>& PictureDrawer::draw(const uint32_t* rgb, const PixelBuffer& out) {
    rewritten_.clear();
    if (!valid_ || !sameOutput(out, out_)) {
        layout(out);
        valid_ = false;
    }
    if (out.width <= 0 || out.height <= 0 || !out.pixels) return rewritten_;
    const Rect r = rect_;
    const bool full = !valid_;

    // Per source row, the columns [lo, hi) between its first and its last pixel that
    // differ from the frame drawn last (lo == hi: none), and those taken over.
    struct Span {
        int lo, hi;
    } changed[H];
    bool any = full;
    last_.resize(size_t(W) * H);
    for (int y = 0; y < H; ++y) {
        const uint32_t* now = rgb + size_t(y) * W;
        uint32_t* before = last_.data() + size_t(y) * W;
        Span& c = changed[y];
        c = {0, full ? W : 0};
        if (!full) {
            c.lo = firstDifference(now, before);
            c.hi = c.lo < W ? endOfDifference(now, before) : c.lo;
        }
        if (c.lo < c.hi) {
            if (now != before) std::memcpy(before + c.lo, now + c.lo, size_t(c.hi - c.lo) * sizeof(uint32_t));
            any = true;
            // The look's glow carries a pixel's light one column either way.
            if (!crt_.empty()) c = {std::max(c.lo - 1, 0), std::min(c.hi + 1, W)};
        }
    }
    if (!any) return rewritten_;
    if (full) {
        clear(out);
        rewritten_.push_back({0, 0, out.width, out.height});
    }
    valid_ = true;
    if (r.w <= 0 || r.h <= 0) return rewritten_;

    int previousCopy = -1; // the source row the output row above shows alone, when it was drawn
    Rect run{0, 0, 0, 0};  // the rows drawn one after another, and the columns they span
    for (int y = 0; y < r.h; ++y) {
        const SourceRows s = sourceRows(H, r.h, y);
        Span c{W, 0};
        for (int k = s.first; k <= s.last; ++k)
            if (changed[k].lo < changed[k].hi) c = {std::min(c.lo, changed[k].lo), std::max(c.hi, changed[k].hi)};
        const int x0 = c.lo < c.hi ? firstColumn_[size_t(c.lo)] : 0, x1 = c.lo < c.hi ? firstColumn_[size_t(c.hi)] : 0;
        const bool copy = s.first == s.last && crt_.empty(); // with the look each row has its weight
        if (x0 >= x1) {
            previousCopy = -1;
            continue;
        }
        uint32_t* line = out.pixels + size_t(r.y + y) * size_t(out.pitch) + r.x;
        if (copy && previousCopy == s.first) {
            // The same source row as the output row above, and the same columns of it.
            std::memcpy(line + x0, line + x0 - out.pitch, size_t(x1 - x0) * sizeof(uint32_t));
        } else {
            uint32_t* row = row_.data();
            if (crt_.empty()) {
                resampleRow(rgb, W, H, row, r.h, y, c.lo, c.hi);
            } else {
                resampleRow(rgb, W, H, tall_.data(), r.h, y, std::max(c.lo - 1, 0), std::min(c.hi + 1, W));
                crtRow(tall_.data(), W, row, c.lo, c.hi, crt_[size_t(y)]);
            }
            if (out.swapRedBlue)
                for (int x = c.lo; x < c.hi; ++x)
                    row[x] = (row[x] & 0x00FF00) | (row[x] >> 16 & 0xFF) | (row[x] & 0xFF) << 16;
            if (out.alphaMask)
                for (int x = c.lo; x < c.hi; ++x) row[x] |= out.alphaMask;
            if (whole_) {
                widen(row, c.lo, c.hi, whole_, line);
            } else {
                const int* column = column_.data();
                for (int x = x0; x < x1; ++x) line[x] = row[column[x]];
            }
        }
        previousCopy = copy ? s.first : -1;
        if (full) continue;
        if (run.h > 0 && run.y + run.h == r.y + y) {
            const int left = std::min(run.x, r.x + x0), right = std::max(run.x + run.w, r.x + x1);
            run = {left, run.y, right - left, run.h + 1};
        } else {
            if (run.h > 0) rewritten_.push_back(run);
            run = {r.x + x0, r.y + y, x1 - x0, 1};
        }
    }
    if (run.h > 0) rewritten_.push_back(run);
    return rewritten_;
}

namespace {

int overlaySize(int pictureWidth, const std::string& text) {
    const int chars = std::max<int>(1, int(text.size()) + 2);
    return std::max(1, std::min(pictureWidth / (8 * chars), 3));
}

} // namespace

int overlayHeight(int pictureWidth, const std::string& text) { return 12 * overlaySize(pictureWidth, text); }

Rect drawOverlay(const PixelBuffer& out, const Rect& picture, const std::string& text) {
    const int k = overlaySize(picture.w, text), h = overlayHeight(picture.w, text);
    const Rect band{picture.x, std::max(picture.y, picture.y + picture.h - h), picture.w, std::min(h, picture.h)};
    const uint32_t dark = 0x101010 | out.alphaMask, light = 0xE0E0E0 | out.alphaMask;
    for (int y = band.y; y < band.y + band.h && y < out.height; ++y) {
        uint32_t* line = out.pixels + size_t(y) * size_t(out.pitch);
        const int gy = (y - band.y - 2 * k) / k; // the glyph's row
        for (int x = band.x; x < band.x + band.w && x < out.width; ++x) {
            const int cx = (x - band.x) / k - 8; // one character's margin
            const size_t at = size_t(cx >= 0 ? cx / 8 : 0);
            bool ink = false;
            if (cx >= 0 && at < text.size() && gy >= 0 && gy < 8 && y - band.y >= 2 * k)
                ink = glyph8x8(text[at])[gy] & (0x80 >> (cx % 8));
            line[x] = ink ? light : dark;
        }
    }
    return band;
}

} // namespace host
