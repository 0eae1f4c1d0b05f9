#include "host/outputs/blend.h"

#include <algorithm>
#include <bit>
#include <cstring>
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

// Columns [from, to) of one row: the sums set to weight times the levels, or the levels
// times weight added to them.
template <class Sum, bool Add>
void levels(const uint32_t* __restrict rgb, size_t from, size_t to, Sum w, Sum* __restrict r, Sum* __restrict g,
            Sum* __restrict b) {
    for (size_t p = from; p < to; ++p) {
        const uint32_t c = rgb[p];
        const Sum rr = w * Sum(c >> 16 & 0xFF), gg = w * Sum(c >> 8 & 0xFF), bb = w * Sum(c & 0xFF);
        if constexpr (Add) {
            r[p] += rr;
            g[p] += gg;
            b[p] += bb;
        } else {
            r[p] = rr;
            g[p] = gg;
            b[p] = bb;
        }
    }
}

// The columns [lo, hi) of a row of n from its first pixel that differs to its last;
// lo == hi when none does. Eight at a time while they agree.
void differing(const uint32_t* a, const uint32_t* b, size_t n, size_t& lo, size_t& hi) {
    lo = hi = 0;
    if (std::memcmp(a, b, n * sizeof(uint32_t)) == 0) return;
    constexpr size_t run = 8;
    while (lo + run <= n && std::memcmp(a + lo, b + lo, run * sizeof(uint32_t)) == 0) lo += run;
    while (a[lo] == b[lo]) ++lo;
    hi = n;
    while (hi >= lo + run && std::memcmp(a + hi - run, b + hi - run, run * sizeof(uint32_t)) == 0) hi -= run;
    while (a[hi - 1] == b[hi - 1]) --hi;
}

} // namespace

FrameBlender::FrameBlender(uint64_t inPeriod, uint64_t outPeriod, int pixels)
    : in_(inPeriod), out_(outPeriod), pixels_(size_t(std::max(pixels, 0))),
      width_(pixels_ % 320 == 0 && pixels_ > 0 ? 320 : std::max<size_t>(pixels_, 1)), rows_(pixels_ / width_),
      base_(pixels_), spans_(rows_), made_(pixels_) {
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
    if (!open_) {
        // The output frame's first part: the output is this frame wherever no later
        // part differs from it, and only where one does are there sums.
        std::copy(rgb, rgb + pixels_, base_.begin());
        std::fill(spans_.begin(), spans_.end(), Span{});
        before_ = w;
        open_ = true;
        return;
    }
    const size_t n = pixels_;
    for (size_t y = 0; y < rows_; ++y) {
        const size_t at = y * width_;
        const uint32_t* now = rgb + at;
        Span& s = spans_[y];
        size_t lo = 0, hi = 0;
        differing(now, base_.data() + at, width_, lo, hi);
        if (lo < hi) {
            // Columns taken into the sums now: every part before this one showed the
            // first part's levels there.
            const Span grown = s.lo < s.hi ? Span{std::min(s.lo, lo), std::max(s.hi, hi)} : Span{lo, hi};
            auto start = [&](size_t from, size_t to) {
                if (from >= to) return;
                if (!narrow_.empty())
                    levels<uint32_t, false>(base_.data() + at, from, to, uint32_t(before_), &narrow_[at],
                                            &narrow_[n + at], &narrow_[2 * n + at]);
                else
                    levels<uint64_t, false>(base_.data() + at, from, to, before_, &wide_[at], &wide_[n + at],
                                            &wide_[2 * n + at]);
            };
            if (s.lo < s.hi) {
                start(grown.lo, s.lo);
                start(s.hi, grown.hi);
            } else {
                start(grown.lo, grown.hi);
            }
            s = grown;
        }
        if (s.lo >= s.hi) continue;
        if (!narrow_.empty())
            levels<uint32_t, true>(now, s.lo, s.hi, uint32_t(w), &narrow_[at], &narrow_[n + at], &narrow_[2 * n + at]);
        else
            levels<uint64_t, true>(now, s.lo, s.hi, w, &wide_[at], &wide_[n + at], &wide_[2 * n + at]);
    }
    before_ += w;
}

// Each level the weighted mean, rounded to the nearest; outside the sums, the first
// part's, which every part showed.
void FrameBlender::finish() {
    const size_t n = pixels_;
    const uint32_t half = uint32_t(out_ / 2);
    if (!open_) {
        std::fill(made_.begin(), made_.end(), 0); // nothing overlapped it: an output of no time
        return;
    }
    std::copy(base_.begin(), base_.end(), made_.begin());
    const uint64_t m = reciprocal_;
    const int shift = shift_;
    auto narrowMean = [m, shift](uint32_t x) { return uint32_t(uint64_t(x) * m >> shift); };
    for (size_t y = 0; y < rows_; ++y) {
        const Span s = spans_[y];
        for (size_t p = y * width_ + s.lo; p < y * width_ + s.hi; ++p) {
            if (!narrow_.empty())
                made_[p] = narrowMean(narrow_[p] + half) << 16 | narrowMean(narrow_[n + p] + half) << 8 |
                           narrowMean(narrow_[2 * n + p] + half);
            else
                made_[p] = uint32_t((wide_[p] + out_ / 2) / out_) << 16 |
                           uint32_t((wide_[n + p] + out_ / 2) / out_) << 8 |
                           uint32_t((wide_[2 * n + p] + out_ / 2) / out_);
        }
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
