#include "host/blend.h"

#include <algorithm>
#include <bit>
#include <numeric>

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

namespace {

using u128 = unsigned __int128;

template <class Sum>
inline void addLevels(const uint32_t* __restrict rgb, size_t n, Sum w, bool open, Sum* __restrict r,
                      Sum* __restrict g, Sum* __restrict b) {
    if (open) {
        for (size_t p = 0; p < n; ++p) {
            const uint32_t c = rgb[p];
            r[p] += w * Sum(c >> 16 & 0xFF);
            g[p] += w * Sum(c >> 8 & 0xFF);
            b[p] += w * Sum(c & 0xFF);
        }
    } else {
        // The output frame's first part: its sums begin here.
        for (size_t p = 0; p < n; ++p) {
            const uint32_t c = rgb[p];
            r[p] = w * Sum(c >> 16 & 0xFF);
            g[p] = w * Sum(c >> 8 & 0xFF);
            b[p] = w * Sum(c & 0xFF);
        }
    }
}

void addNarrow(const uint32_t* rgb, size_t n, uint32_t w, bool open, uint32_t* sums) {
    addLevels<uint32_t>(rgb, n, w, open, sums, sums + n, sums + 2 * n);
}

void meanNarrow(const uint32_t* __restrict sums, size_t n, uint32_t half, uint64_t m, int s, uint32_t* __restrict made) {
    const uint32_t *r = sums, *g = sums + n, *b = sums + 2 * n;
    auto div = [m, s](uint32_t x) { return uint32_t(uint64_t(x) * m >> s); };
    for (size_t p = 0; p < n; ++p) made[p] = div(r[p] + half) << 16 | div(g[p] + half) << 8 | div(b[p] + half);
}

} // namespace

FrameBlender::FrameBlender(uint64_t inPeriod, uint64_t outPeriod, int pixels)
    : in_(inPeriod), out_(outPeriod), pixels_(size_t(std::max(pixels, 0))), made_(pixels_) {
    // Only the ratio of the periods matters: in their smallest unit the sums stay small.
    if (const uint64_t common = std::gcd(in_, out_); common > 1) {
        in_ /= common;
        out_ /= common;
    }
    // x / out for every x below 256 out (a level's sum plus half of out) as x * m / 2^s,
    // m = floor(2^s / out) + 1 below 2^32 with s = 32 + floor(log2 out): the product's
    // excess over x / out, x * (m out - 2^s) / (out 2^s), stays below 1 / out (so it
    // never reaches the next whole number) when x * (m out - 2^s) < 2^s for the largest x.
    if (out_ > 1 && out_ < (uint64_t(1) << 24)) {
        const int s = 32 + std::bit_width(out_) - 1;
        const u128 m = (u128(1) << s) / out_ + 1, excess = m * out_ - (u128(1) << s);
        if (m < (u128(1) << 32) && u128(256 * out_) * excess < (u128(1) << s)) {
            reciprocal_ = uint32_t(m);
            shift_ = s;
            narrow_.resize(3 * pixels_);
        }
    }
    if (narrow_.empty()) wide_.resize(3 * pixels_);
}

void FrameBlender::sum(const uint32_t* rgb, uint64_t w) {
    const size_t n = pixels_;
    if (!narrow_.empty()) addNarrow(rgb, n, uint32_t(w), open_, narrow_.data());
    else addLevels<uint64_t>(rgb, n, w, open_, &wide_[0], &wide_[n], &wide_[2 * n]);
    open_ = true;
}

// Each level the weighted mean, rounded to the nearest.
void FrameBlender::finish() {
    const size_t n = pixels_;
    const uint64_t half = out_ / 2;
    if (!open_) {
        std::fill(made_.begin(), made_.end(), 0); // nothing overlapped it: an output of no time
    } else if (!narrow_.empty()) {
        meanNarrow(narrow_.data(), n, uint32_t(half), reciprocal_, shift_, made_.data());
    } else {
        const uint64_t *r = &wide_[0], *g = &wide_[n], *b = &wide_[2 * n];
        for (size_t p = 0; p < n; ++p)
            made_[p] = uint32_t((r[p] + half) / out_) << 16 | uint32_t((g[p] + half) / out_) << 8 |
                       uint32_t((b[p] + half) / out_);
    }
    open_ = false;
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
        if (b > a) sum(rgb, b - a);
        if (to > end) return true; // this output frame goes on into the next adapter frame
        finish();
        ++next_;
        if (!emit(made_.data())) return false;
    }
}

} // namespace host
