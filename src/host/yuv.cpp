#include "host/yuv.h"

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
    : sw_(sw), sh_(sh), w_(w), h_(h), column_(size_t(w)), row_(size_t(h)), luma_(size_t(sw) * size_t(sh)),
      cb_(luma_.size()), cr_(luma_.size()), rowCb_(size_t(sh) * size_t(w / 2)), rowCr_(rowCb_.size()) {
    for (int x = 0; x < w; ++x) column_[size_t(x)] = int(int64_t(2 * x + 1) * sw / (2 * w));
    for (int y = 0; y < h; ++y) row_[size_t(y)] = int(int64_t(2 * y + 1) * sh / (2 * h));
}

// The work is done once per source row, not per output row: an enlarged picture repeats
// every source row several times, and a chroma row depends only on the two source rows
// under it, so a repeat of a row (or of a pair of rows) is a copy of the one above.
void YuvEnlarger::convert(const uint32_t* rgb, const YuvPlanes& out) {
    const size_t cw = size_t(w_ / 2);
    // A picture of a few colours in long runs: each colour converted once per run.
    uint32_t last = ~rgb[0];
    uint8_t lastLuma = 0;
    int32_t lastCb = 0, lastCr = 0;
    for (size_t p = 0; p < luma_.size(); ++p) {
        if (rgb[p] != last) {
            last = rgb[p];
            const int32_t r = int32_t(last >> 16 & 0xFF), g = int32_t(last >> 8 & 0xFF), b = int32_t(last & 0xFF);
            lastLuma = uint8_t(16 + ((yR * r + yG * g + yB * b + 32768) >> 16));
            lastCb = bR * r + bG * g + bB * b;
            lastCr = rR * r + rG * g + rB * b;
        }
        luma_[p] = lastLuma;
        cb_[p] = lastCb;
        cr_[p] = lastCr;
    }
    for (int sy = 0; sy < sh_; ++sy) {
        const int32_t* cb = cb_.data() + int64_t(sy) * sw_;
        const int32_t* cr = cr_.data() + int64_t(sy) * sw_;
        int32_t* hb = rowCb_.data() + size_t(sy) * cw;
        int32_t* hr = rowCr_.data() + size_t(sy) * cw;
        for (size_t cx = 0; cx < cw; ++cx) {
            const int a = column_[2 * cx], b = column_[2 * cx + 1];
            hb[cx] = cb[a] + cb[b];
            hr[cx] = cr[a] + cr[b];
        }
    }
    for (int y = 0; y < h_; ++y) {
        uint8_t* line = out.y + int64_t(y) * out.yStride;
        if (y > 0 && row_[size_t(y)] == row_[size_t(y - 1)]) {
            std::memcpy(line, line - out.yStride, size_t(w_));
            continue;
        }
        // Local copies of what the loop reads: the output is bytes, which may alias
        // anything, so members would be loaded again for every byte.
        const uint8_t* src = luma_.data() + int64_t(row_[size_t(y)]) * sw_;
        const int* column = column_.data();
        const int w = w_;
        for (int x = 0; x < w; ++x) line[x] = src[column[x]];
    }
    for (int cy = 0; cy < h_ / 2; ++cy) {
        uint8_t* u = out.u + int64_t(cy) * out.uStride;
        uint8_t* v = out.v + int64_t(cy) * out.vStride;
        const int r0 = row_[size_t(2 * cy)], r1 = row_[size_t(2 * cy + 1)];
        if (cy > 0 && r0 == row_[size_t(2 * cy - 2)] && r1 == row_[size_t(2 * cy - 1)]) {
            std::memcpy(u, u - out.uStride, cw);
            std::memcpy(v, v - out.vStride, cw);
            continue;
        }
        const int32_t* b0 = rowCb_.data() + size_t(r0) * cw;
        const int32_t* b1 = rowCb_.data() + size_t(r1) * cw;
        const int32_t* c0 = rowCr_.data() + size_t(r0) * cw;
        const int32_t* c1 = rowCr_.data() + size_t(r1) * cw;
        for (size_t cx = 0; cx < cw; ++cx) {
            u[cx] = chroma(b0[cx] + b1[cx]);
            v[cx] = chroma(c0[cx] + c1[cx]);
        }
    }
}

} // namespace host
