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
      cb_(luma_.size()), cr_(luma_.size()) {
    for (int x = 0; x < w; ++x) column_[size_t(x)] = int(int64_t(2 * x + 1) * sw / (2 * w));
    for (int y = 0; y < h; ++y) row_[size_t(y)] = int(int64_t(2 * y + 1) * sh / (2 * h));
}

void YuvEnlarger::convert(const uint32_t* rgb, const YuvPlanes& out) {
    for (size_t p = 0; p < luma_.size(); ++p) {
        const int32_t r = int32_t(rgb[p] >> 16 & 0xFF), g = int32_t(rgb[p] >> 8 & 0xFF), b = int32_t(rgb[p] & 0xFF);
        luma_[p] = uint8_t(16 + ((yR * r + yG * g + yB * b + 32768) >> 16));
        cb_[p] = bR * r + bG * g + bB * b;
        cr_[p] = rR * r + rG * g + rB * b;
    }
    for (int y = 0; y < h_; ++y) {
        uint8_t* line = out.y + int64_t(y) * out.yStride;
        if (y > 0 && row_[size_t(y)] == row_[size_t(y - 1)]) {
            std::memcpy(line, line - out.yStride, size_t(w_));
            continue;
        }
        const uint8_t* src = luma_.data() + int64_t(row_[size_t(y)]) * sw_;
        for (int x = 0; x < w_; ++x) line[x] = src[column_[size_t(x)]];
    }
    for (int cy = 0; cy < h_ / 2; ++cy) {
        uint8_t* u = out.u + int64_t(cy) * out.uStride;
        uint8_t* v = out.v + int64_t(cy) * out.vStride;
        const int r0 = row_[size_t(2 * cy)], r1 = row_[size_t(2 * cy + 1)];
        if (cy > 0 && r0 == row_[size_t(2 * cy - 2)] && r1 == row_[size_t(2 * cy - 1)]) {
            std::memcpy(u, u - out.uStride, size_t(w_ / 2));
            std::memcpy(v, v - out.vStride, size_t(w_ / 2));
            continue;
        }
        const size_t a = size_t(r0) * size_t(sw_), b = size_t(r1) * size_t(sw_);
        for (int cx = 0; cx < w_ / 2; ++cx) {
            const size_t c0 = size_t(column_[size_t(2 * cx)]), c1 = size_t(column_[size_t(2 * cx + 1)]);
            u[cx] = chroma(cb_[a + c0] + cb_[a + c1] + cb_[b + c0] + cb_[b + c1]);
            v[cx] = chroma(cr_[a + c0] + cr_[a + c1] + cr_[b + c0] + cr_[b + c1]);
        }
    }
}

} // namespace host
