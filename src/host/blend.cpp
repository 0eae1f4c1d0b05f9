#include "host/blend.h"

#include <algorithm>

#include "pc/pc.h"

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

BlendPeriods blendPeriods(uint64_t ticksPerFrame, uint64_t hz) { return {ticksPerFrame * hz, pc::masterClockHz}; }

FrameBlender::FrameBlender(uint64_t inPeriod, uint64_t outPeriod, int pixels)
    : in_(inPeriod), out_(outPeriod), sums_(size_t(pixels) * 3), made_(size_t(pixels)) {
    // A sum is at most 255 * out (plus half of out to round): below 2^32 for every
    // output frame of a second or less, in the clock's unit.
    if (out_ > 1 && out_ < (uint64_t(1) << 32) / 256)
        reciprocal_ = uint64_t(((unsigned __int128)1 << 64) / out_) + 1;
}

bool FrameBlender::add(const uint32_t* rgb, const Emit& emit) {
    const uint64_t begin = frame_ * in_, end = begin + in_;
    ++frame_;
    for (;;) {
        const uint64_t from = next_ * out_, to = from + out_;
        if (from >= begin && to <= end) {
            // Wholly inside this adapter frame (a display faster than the adapter): its
            // mean is the frame itself, and nothing has been summed for it.
            ++next_;
            if (!emit(rgb)) return false;
            continue;
        }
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
        const uint64_t half = out_ / 2;
        if (reciprocal_) {
            // n / out as n * ceil(2^64 / out) / 2^64, exact for n below 2^32: the error
            // of the product, less than n / 2^64, never reaches the next whole number.
            const auto div = [m = reciprocal_](uint64_t n) { return uint32_t((unsigned __int128)n * m >> 64); };
            for (size_t p = 0; p < made_.size(); ++p)
                made_[p] = div(sums_[3 * p] + half) << 16 | div(sums_[3 * p + 1] + half) << 8 | div(sums_[3 * p + 2] + half);
        } else {
            for (size_t p = 0; p < made_.size(); ++p) {
                const uint32_t r = uint32_t((sums_[3 * p] + half) / out_),
                               g = uint32_t((sums_[3 * p + 1] + half) / out_),
                               bl = uint32_t((sums_[3 * p + 2] + half) / out_);
                made_[p] = r << 16 | g << 8 | bl;
            }
        }
        std::fill(sums_.begin(), sums_.end(), 0);
        ++next_;
        if (!emit(made_.data())) return false;
    }
}

} // namespace host
