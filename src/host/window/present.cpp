#include "host/window/present.h"

#include <algorithm>
#include <bit>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

constexpr int blockWidth = 8, blocks = W / blockWidth;
constexpr int ahead = 4; // rows

// Bit k set: columns [8k, 8k + 8) of the two rows differ. Every block is compared, with
// no early way out, so that the loads of a row not in the cache go on side by side.
#if defined(__SSE2__)
uint64_t differingBlocks(const uint32_t* a, const uint32_t* b) {
    // Two blocks at a time: the four pixel pairs of each that are equal, as 16 bits of
    // a mask each, all set where the block is the same.
    uint64_t m = 0;
    const auto* x = reinterpret_cast<const __m128i*>(a);
    const auto* y = reinterpret_cast<const __m128i*>(b);
    for (int k = 0; k < blocks; k += 2, x += 4, y += 4) {
        const __m128i d0 = _mm_or_si128(_mm_xor_si128(_mm_loadu_si128(x), _mm_loadu_si128(y)),
                                        _mm_xor_si128(_mm_loadu_si128(x + 1), _mm_loadu_si128(y + 1)));
        const __m128i d1 = _mm_or_si128(_mm_xor_si128(_mm_loadu_si128(x + 2), _mm_loadu_si128(y + 2)),
                                        _mm_xor_si128(_mm_loadu_si128(x + 3), _mm_loadu_si128(y + 3)));
        const __m128i zero = _mm_setzero_si128();
        const int same = _mm_movemask_epi8(_mm_packs_epi32(_mm_cmpeq_epi32(d0, zero), _mm_cmpeq_epi32(d1, zero)));
        m |= uint64_t((same & 0xFF) != 0xFF) << k | uint64_t((same >> 8) != 0xFF) << (k + 1);
    }
    return m;
}
#else
uint64_t differingBlocks(const uint32_t* a, const uint32_t* b) {
    uint64_t m = 0;
    for (int k = 0; k < blocks; ++k) {
        uint64_t x[4], y[4];
        std::memcpy(x, a + k * blockWidth, sizeof x);
        std::memcpy(y, b + k * blockWidth, sizeof y);
        const uint64_t d = (x[0] ^ y[0]) | (x[1] ^ y[1]) | (x[2] ^ y[2]) | (x[3] ^ y[3]);
        m |= uint64_t(d != 0) << k;
    }
    return m;
}
#endif

// Spans start and end on groups of this many columns, which widen() writes whole.
constexpr int group = 4;
constexpr int16_t groupDown(int x) { return int16_t(x & ~(group - 1)); }
constexpr int16_t groupUp(int x) { return int16_t((x + group - 1) & ~(group - 1)); }

// The spans of a row that differ from the one drawn before it: a span per run of
// differing blocks, from its first differing pixel to its last.
void differingSpans(const uint32_t* now, const uint32_t* before, PictureDrawer::Spans& out) {
    out.n = 0;
    for (uint64_t m = differingBlocks(now, before); m;) {
        const int k0 = std::countr_zero(m);
        const int k1 = k0 + std::countr_one(m >> k0);
        m &= k1 < 64 ? ~uint64_t(0) << k1 : 0;
        int lo = k0 * blockWidth, hi = k1 * blockWidth;
        while (now[lo] == before[lo]) ++lo;
        while (now[hi - 1] == before[hi - 1]) --hi;
        out.at[out.n++] = {int16_t(lo), int16_t(hi)};
    }
}

// Four pixels as one value (GCC's and Clang's vector types).
typedef uint32_t Pixels4 __attribute__((vector_size(16)));

// The picture's whole 16-byte stores go past the cache: the window system reads the
// pixels from memory, this core reads none of them back, and a store that first had to
// fetch its line (most lines of a large window are in no cache by the next frame) costs
// more than the store. After the last, fence() makes them all seen. (Narrower stores
// that go past the cache cost more than the fetch: those stay ordinary.)
#if defined(__SSE2__)
// at: 16-byte aligned.
void put(uint32_t* at, Pixels4 v) { _mm_stream_si128(reinterpret_cast<__m128i*>(at), __m128i(v)); }
void fence() { _mm_sfence(); }
#else
void put(uint32_t* at, Pixels4 v) { std::memcpy(at, &v, sizeof v); }
void fence() {}
#endif

// Source columns [lo, hi) of row, each N output columns wide from line[lo * N]: one
// pixel at a time up to where the output is 16-byte aligned, then four source pixels
// at a time as whole aligned stores (4 N output pixels keep the alignment). Spans of
// whole groups of four columns into an aligned row are all whole stores.
template <int N> void widen(const uint32_t* __restrict row, int lo, int hi, uint32_t* __restrict line) {
    int x = lo;
    auto one = [&] {
        for (int k = 0; k < N; ++k) line[x * N + k] = row[x];
        ++x;
    };
    while (x < hi && reinterpret_cast<uintptr_t>(line + x * N) % 16 != 0) one();
    for (; x + 4 <= hi; x += 4) {
        Pixels4 v;
        std::memcpy(&v, row + x, sizeof v);
        uint32_t* o = line + x * N;
        if constexpr (N == 1) {
            put(o, v);
        } else if constexpr (N == 2) {
            put(o, __builtin_shufflevector(v, v, 0, 0, 1, 1));
            put(o + 4, __builtin_shufflevector(v, v, 2, 2, 3, 3));
        } else if constexpr (N == 3) {
            put(o, __builtin_shufflevector(v, v, 0, 0, 0, 1));
            put(o + 4, __builtin_shufflevector(v, v, 1, 1, 2, 2));
            put(o + 8, __builtin_shufflevector(v, v, 2, 3, 3, 3));
        } else {
            static_assert(N == 4);
            put(o, __builtin_shufflevector(v, v, 0, 0, 0, 0));
            put(o + 4, __builtin_shufflevector(v, v, 1, 1, 1, 1));
            put(o + 8, __builtin_shufflevector(v, v, 2, 2, 2, 2));
            put(o + 12, __builtin_shufflevector(v, v, 3, 3, 3, 3));
        }
    }
    while (x < hi) one();
}

void widen(const uint32_t* row, int lo, int hi, int n, uint32_t* line) {
    switch (n) {
    case 1: widen<1>(row, lo, hi, line); break;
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
    sources_.resize(size_t(std::max(rect_.h, 0)));
    for (int y = 0; y < rect_.h; ++y) sources_[size_t(y)] = sourceRows(H, rect_.h, y);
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

const PictureDrawer::Spans& PictureDrawer::spansOf(const Spans* changed, int first, int last) {
    // Only one of the rows changed (or none): its spans are the union.
    int only = first, with = 0;
    for (int k = first; k <= last; ++k)
        if (changed[k].n > 0) only = k, ++with;
    if (with <= 1) return changed[only];
    // The union of the rows' spans, taken in order of their starts: a span that
    // overlaps or touches the one before joins it, and so does every span after the
    // room for them is taken.
    next_.assign(size_t(last - first + 1), 0);
    merged_.n = 0;
    for (;;) {
        int pick = -1;
        for (int k = first; k <= last; ++k) {
            const int i = next_[size_t(k - first)];
            if (i < changed[k].n &&
                (pick < 0 || changed[k].at[i].lo < changed[pick].at[next_[size_t(pick - first)]].lo))
                pick = k;
        }
        if (pick < 0) return merged_;
        const Span c = changed[pick].at[next_[size_t(pick - first)]++];
        Span* back = merged_.n ? &merged_.at[merged_.n - 1] : nullptr;
        if (back && (c.lo <= back->hi || merged_.n == maxSpans))
            back->hi = std::max(back->hi, c.hi);
        else
            merged_.at[merged_.n++] = c;
    }
}

// Source columns [c.lo, c.hi) of output row y of the picture, into line (the row's
// first pixel of the picture).
void PictureDrawer::drawSpan(const uint32_t* rgb, const PixelBuffer& out, uint32_t* line, int y, Span c) {
    const Rect& r = rect_;
    const SourceRows s = sources_[size_t(y)];
    const uint32_t* pixels = rgb + size_t(s.first) * W; // the row in the output's colour layout
    if (s.first != s.last || !crt_.empty() || out.swapRedBlue || out.alphaMask) {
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
        pixels = row;
    }
    if (whole_) {
        widen(pixels, c.lo, c.hi, whole_, line);
    } else {
        const int* column = column_.data();
        for (int x = firstColumn_[size_t(c.lo)], end = firstColumn_[size_t(c.hi)]; x < end; ++x)
            line[x] = pixels[column[x]];
    }
}

const std::vector<Rect>& PictureDrawer::draw(const uint32_t* rgb, const PixelBuffer& out, const uint64_t* stamps) {
    rewritten_.clear();
    if (!valid_ || !sameOutput(out, out_)) {
        layout(out);
        valid_ = false;
    }
    if (out.width <= 0 || out.height <= 0 || !out.pixels) return rewritten_;
    const Rect r = rect_;
    const bool full = !valid_;

    // Per source row, the spans that differ from the frame drawn last (all of it when
    // everything is drawn), and those taken over. A row with a stamp known to show what
    // was drawn is not read at all.
    bool any = full;
    last_.resize(size_t(W) * H);
    changed_.resize(H);
    for (int y = 0; y < H; ++y) {
        const uint32_t* now = rgb + size_t(y) * W;
        uint32_t* before = last_.data() + size_t(y) * W;
        Spans& c = changed_[size_t(y)];
#if defined(__SSE2__)
        // Both frames' rows a few ahead asked for now: the rows are mostly in no cache
        // by the next frame, and the processor's own fetching ahead stops at every page.
        if (y + ahead < H && (full || !drawn_.known(y + ahead, stamps)))
            for (int x = 0; x < W; x += 16) {
                _mm_prefetch(reinterpret_cast<const char*>(now + ahead * W + x), _MM_HINT_T0);
                _mm_prefetch(reinterpret_cast<const char*>(before + ahead * W + x), _MM_HINT_T0);
            }
#endif
        if (full) {
            c.n = 1;
            c.at[0] = {0, W};
            drawn_.drawn(y, stamps, false);
        } else {
            c.n = 0;
            if (drawn_.unchanged(y, stamps, [&] {
                    differingSpans(now, before, c);
                    return c.n == 0;
                }))
                continue;
        }
        for (int i = 0; i < c.n; ++i) {
            Span& d = c.at[i];
            if (now != before) std::memcpy(before + d.lo, now + d.lo, size_t(d.hi - d.lo) * sizeof(uint32_t));
            // The look's glow carries a pixel's light one column either way.
            if (!crt_.empty()) d = {int16_t(std::max(d.lo - 1, 0)), int16_t(std::min(d.hi + 1, W))};
        }
        any = any || c.n > 0;
    }
    if (!any) return rewritten_;
    if (full) {
        clear(out);
        rewritten_.push_back({0, 0, out.width, out.height});
    }
    valid_ = true;
    if (r.w <= 0 || r.h <= 0) return rewritten_;

    Rect run{0, 0, 0, 0}; // the rows drawn one after another, and the columns they span
    for (int y = 0; y < r.h; ++y) {
        const SourceRows s = sources_[size_t(y)];
        const Spans& spans = spansOf(changed_.data(), s.first, s.last);
        uint32_t* line = out.pixels + size_t(r.y + y) * size_t(out.pitch) + r.x;
        int x0 = r.w, x1 = 0; // the output columns drawn
        for (int i = 0; i < spans.n; ++i) {
            Span c = spans.at[i];
            if (whole_) c = {groupDown(c.lo), groupUp(c.hi)}; // all of it in whole stores
            const int from = firstColumn_[size_t(c.lo)], to = firstColumn_[size_t(c.hi)];
            if (from >= to) continue;
            drawSpan(rgb, out, line, y, c);
            x0 = std::min(x0, from);
            x1 = std::max(x1, to);
        }
        if (x0 >= x1 || full) continue;
        if (run.h > 0 && run.y + run.h == r.y + y) {
            const int left = std::min(run.x, r.x + x0), right = std::max(run.x + run.w, r.x + x1);
            run = {left, run.y, right - left, run.h + 1};
        } else {
            if (run.h > 0) rewritten_.push_back(run);
            run = {r.x + x0, r.y + y, x1 - x0, 1};
        }
    }
    if (run.h > 0) rewritten_.push_back(run);
    fence();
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
