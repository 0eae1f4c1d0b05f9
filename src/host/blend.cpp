#include "host/blend.h"

#include <algorithm>

namespace host {

std::vector<BlendPart> blendParts(uint64_t inPeriod, uint64_t outPeriod, uint64_t k) {
    std::vector<BlendPart> parts;
    if (inPeriod == 0 || outPeriod == 0) return parts;
    const uint64_t from = k * outPeriod, to = from + outPeriod;
    for (uint64_t i = from / inPeriod; i * inPeriod < to; ++i) {
        const uint64_t a = std::max(from, i * inPeriod), b = std::min(to, (i + 1) * inPeriod);
        if (b > a) parts.push_back({i, b - a});
    }
    return parts;
}

FrameBlender::FrameBlender(uint64_t inPeriod, uint64_t outPeriod, int pixels)
    : in_(inPeriod), out_(outPeriod), sums_(size_t(pixels) * 3), made_(size_t(pixels)) {}

bool FrameBlender::add(const uint32_t* rgb, const Emit& emit) {
    const uint64_t begin = frame_ * in_, end = begin + in_;
    ++frame_;
    for (;;) {
        const uint64_t from = next_ * out_, to = from + out_;
        const uint64_t a = std::max(begin, from), b = std::min(end, to);
        if (b > a) {
            const uint64_t w = b - a;
            for (size_t p = 0; p < made_.size(); ++p) {
                const uint32_t c = rgb[p];
                sums_[3 * p] += w * (c >> 16 & 0xFF);
                sums_[3 * p + 1] += w * (c >> 8 & 0xFF);
                sums_[3 * p + 2] += w * (c & 0xFF);
            }
        }
        if (to > end) return true; // this output frame goes on into the next adapter frame
        // Complete: each level the weighted mean, rounded to the nearest.
        // A picture of a few colours in long runs: a pixel whose sums are its left
        // neighbour's has its colour, without the three divisions.
        const uint64_t half = out_ / 2;
        for (size_t p = 0; p < made_.size(); ++p) {
            const uint64_t* sum = &sums_[3 * p];
            if (p > 0 && sum[0] == sum[-3] && sum[1] == sum[-2] && sum[2] == sum[-1]) {
                made_[p] = made_[p - 1];
                continue;
            }
            const uint32_t r = uint32_t((sum[0] + half) / out_), g = uint32_t((sum[1] + half) / out_),
                           bl = uint32_t((sum[2] + half) / out_);
            made_[p] = r << 16 | g << 8 | bl;
        }
        std::fill(sums_.begin(), sums_.end(), 0);
        ++next_;
        if (!emit(made_.data())) return false;
    }
}

} // namespace host
