#include "host/outputs/scale.h"

#include <algorithm>
#include <cstring>

namespace host {

SourceRows sourceRows(int h, int H, int y) {
    // Output row y covers source rows [y*h/H, (y+1)*h/H); counted in 1/H of a source
    // row, that is [y*h, y*h + h).
    const int64_t lo = int64_t(y) * h, hi = lo + h;
    return {int(lo / H), int(std::min<int64_t>((hi - 1) / H, h - 1))};
}

void resampleRow(const uint32_t* src, int w, int h, uint32_t* out, int H, int y) {
    resampleRow(src, w, h, out, H, y, 0, w);
}

void resampleRow(const uint32_t* src, int w, int h, uint32_t* out, int H, int y, int from, int to) {
    const int64_t lo = int64_t(y) * h, hi = lo + h;
    const int64_t first = lo / H;
    if (from >= to) return;
    if ((first + 1) * H >= hi) {
        std::memcpy(out + from, src + size_t(first) * w + from, size_t(to - from) * sizeof(uint32_t));
        return;
    }
    if (H >= h) {
        // Two source rows share this output row: a blend in 1/256, two pixels'
        // red and blue in one word and green in another.
        const uint32_t a = uint32_t((((first + 1) * H - lo) * 256 + h / 2) / h), b = 256 - a;
        const uint32_t* __restrict p = src + size_t(first) * w;
        const uint32_t* __restrict q = p + w;
        uint32_t* __restrict o = out;
        for (int x = from; x < to; ++x) {
            const uint32_t rb = ((p[x] & 0xFF00FF) * a + (q[x] & 0xFF00FF) * b + 0x800080) >> 8 & 0xFF00FF;
            const uint32_t g = ((p[x] & 0x00FF00) * a + (q[x] & 0x00FF00) * b + 0x008000) >> 8 & 0x00FF00;
            o[x] = rb | g;
        }
        return;
    }
    for (int x = from; x < to; ++x) {
        uint64_t r = 0, g = 0, b = 0;
        for (int64_t row = first; row < h && row * H < hi; ++row) {
            const uint64_t weight = uint64_t(std::min(hi, (row + 1) * H) - std::max(lo, row * H));
            const uint32_t p = src[size_t(row) * w + x];
            r += weight * (p >> 16 & 0xFF);
            g += weight * (p >> 8 & 0xFF);
            b += weight * (p & 0xFF);
        }
        const uint64_t half = uint64_t(h) / 2;
        out[x] = uint32_t((r + half) / h) << 16 | uint32_t((g + half) / h) << 8 | uint32_t((b + half) / h);
    }
}

void resampleRows(const uint32_t* src, int w, int h, uint32_t* dst, int H, int stride) {
    if (stride == 0) stride = w;
    for (int y = 0; y < H; ++y) resampleRow(src, w, h, dst + size_t(y) * size_t(stride), H, y);
}

Image enlarge(const uint32_t* rgb, int w, int h, int n, bool aspect) {
    Image out;
    out.width = w * n;
    out.height = aspect ? h * 6 / 5 * n : h * n;
    std::vector<uint32_t> rows(size_t(w) * out.height);
    resampleRows(rgb, w, h, rows.data(), out.height);
    out.rgb.resize(size_t(out.width) * out.height);
    for (size_t i = 0; i < rows.size(); ++i)
        for (int k = 0; k < n; ++k) out.rgb[i * n + size_t(k)] = rows[i];
    return out;
}

} // namespace host
