#include "host/outputs/yuv.h"

#include <algorithm>
#include <cstring>

namespace host {

namespace {

// BT.709 with the limited range's 219 and 224 steps folded in, times 2^16.
constexpr double kr = 0.2126, kb = 0.0722, kg = 1 - kr - kb;
constexpr int32_t fixed(double c) { return int32_t(c * 65536 + (c < 0 ? -0.5 : 0.5)); }
constexpr int32_t yR = fixed(219.0 / 255 * kr), yG = fixed(219.0 / 255 * kg), yB = fixed(219.0 / 255 * kb);
constexpr double cbScale = 224.0 / 255 / (2 * (1 - kb)), crScale = 224.0 / 255 / (2 * (1 - kr));
constexpr int32_t bR = fixed(-kr * cbScale), bG = fixed(-kg * cbScale), bB = fixed((1 - kb) * cbScale);
constexpr int32_t rR = fixed((1 - kr) * crScale), rG = fixed(-kg * crScale), rB = fixed(-kb * crScale);

uint8_t chroma(int32_t sumOfFour) { // the mean of four, rounded, plus 128
    return uint8_t(std::clamp(128 + ((sumOfFour + (1 << 17)) >> 18), 16, 240));
}

} // namespace

YuvEnlarger::YuvEnlarger(int sw, int sh, int w, int h)
    : sw_(sw), sh_(sh), w_(w), h_(h), row_(size_t(h)), firstOf_(size_t(sw) + 1), luma_(size_t(sh) * size_t(w)),
      cb_(size_t(sh) * size_t(w / 2)), cr_(cb_.size()) {
    for (int y = 0; y < h; ++y) row_[size_t(y)] = int(int64_t(2 * y + 1) * sh / (2 * h));
    // Output column x shows source column (2x + 1) sw / 2w: the first one to show
    // column c is the least x with (2x + 1) sw >= 2cw.
    for (int c = 0; c <= sw; ++c) {
        const int64_t x = (2 * int64_t(c) * w - sw + 2 * int64_t(sw) - 1) / (2 * int64_t(sw));
        firstOf_[size_t(c)] = int(std::clamp<int64_t>(x, 0, w));
    }
}

// A picture of a few colours in long runs: the work goes by runs of one colour along a
// source row, and by source rows, not by output pixels. Output rows that show one
// source row are copies of it, and a chroma row depends only on the two source rows
// under it.
void YuvEnlarger::convert(const uint32_t* rgb, const YuvPlanes& out) {
    const size_t w = size_t(w_), cw = w / 2;
    const int* first = firstOf_.data();
    for (int sy = 0; sy < sh_; ++sy) {
        const uint32_t* src = rgb + int64_t(sy) * sw_;
        uint8_t* luma = luma_.data() + size_t(sy) * w;
        int32_t* cb = cb_.data() + size_t(sy) * cw;
        int32_t* cr = cr_.data() + size_t(sy) * cw;
        for (int x0 = 0, x1; x0 < sw_; x0 = x1) {
            const uint32_t p = src[x0];
            for (x1 = x0 + 1; x1 < sw_ && src[x1] == p;) ++x1;
            const int32_t r = int32_t(p >> 16 & 0xFF), g = int32_t(p >> 8 & 0xFF), b = int32_t(p & 0xFF);
            const int32_t pb = bR * r + bG * g + bB * b, pr = rR * r + rG * g + rB * b;
            // Output columns [o, end) show this run; column o belongs to chroma column o / 2.
            int o = first[x0];
            const int end = first[x1];
            if (o == end) continue;
            std::memset(luma + o, 16 + ((yR * r + yG * g + yB * b + 32768) >> 16), size_t(end - o));
            if (o & 1) { // the second half of a chroma column whose first half came before
                cb[o / 2] += pb;
                cr[o / 2] += pr;
                ++o;
            }
            for (; o + 1 < end; o += 2) {
                cb[o / 2] = 2 * pb;
                cr[o / 2] = 2 * pr;
            }
            if (o < end) { // the first half; the next run adds the second
                cb[o / 2] = pb;
                cr[o / 2] = pr;
            }
        }
    }
    for (int y = 0; y < h_; ++y)
        std::memcpy(out.y + int64_t(y) * out.yStride, luma_.data() + size_t(row_[size_t(y)]) * w, w);
    for (int cy = 0; cy < h_ / 2; ++cy) {
        uint8_t* u = out.u + int64_t(cy) * out.uStride;
        uint8_t* v = out.v + int64_t(cy) * out.vStride;
        const int r0 = row_[size_t(2 * cy)], r1 = row_[size_t(2 * cy + 1)];
        if (cy > 0 && r0 == row_[size_t(2 * cy - 2)] && r1 == row_[size_t(2 * cy - 1)]) {
            std::memcpy(u, u - out.uStride, cw);
            std::memcpy(v, v - out.vStride, cw);
            continue;
        }
        const int32_t* b0 = cb_.data() + size_t(r0) * cw;
        const int32_t* b1 = cb_.data() + size_t(r1) * cw;
        const int32_t* c0 = cr_.data() + size_t(r0) * cw;
        const int32_t* c1 = cr_.data() + size_t(r1) * cw;
        for (size_t cx = 0; cx < cw; ++cx) {
            u[cx] = chroma(b0[cx] + b1[cx]);
            v[cx] = chroma(c0[cx] + c1[cx]);
        }
    }
}

} // namespace host
