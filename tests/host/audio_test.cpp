// The window's resampler: the chip's samples to a device's rate by the machine's time.
#include <gtest/gtest.h>

#ifdef EGATORUS_WINDOW
#include <cmath>
#include <vector>

#include "host/window/audio.h"

namespace {

// A slow stereo ramp: the left rises, the right falls.
pc::AudioBlock ramp(uint64_t first, size_t frames) {
    pc::AudioBlock b{first, {}};
    for (size_t i = 0; i < frames; ++i) {
        const auto n = int64_t(first + i);
        b.samples.push_back(int16_t(n % 20000));
        b.samples.push_back(int16_t(-(n % 20000)));
    }
    return b;
}

std::vector<int16_t> resample(uint32_t rate, const std::vector<size_t>& blocks) {
    host::Resampler r(rate);
    std::vector<int16_t> out;
    uint64_t at = 0;
    for (size_t n : blocks) {
        r.push(ramp(at, n), out);
        at += n;
    }
    return out;
}

TEST(Resampler, KeepsTheMachinesTimeWhateverTheBlocks) {
    const uint32_t rates[] = {48000, 44100, 22050, 96000};
    const double in = pc::audioRate.value();
    for (uint32_t rate : rates) {
        // One second of the chip's sound, once whole and once in frame-sized and odd blocks.
        const std::vector<int16_t> whole = resample(rate, {49716});
        const std::vector<int16_t> pieces = resample(rate, {709, 710, 1, 3000, 709, 44587});
        EXPECT_EQ(whole, pieces) << rate;
        const double want = 49716.0 * rate / in;
        EXPECT_NEAR(double(whole.size() / 2), want, 2.0) << rate;
        // Each output sits on the ramp at its own time, within a step of rounding.
        for (size_t k = 0; k + 1 < whole.size() / 2; k += 997) {
            const double x = double(k) * in / rate;
            if (x > 19990) break; // the ramp's wrap
            EXPECT_NEAR(whole[2 * k], x, 1.0) << rate << " output " << k;
            EXPECT_NEAR(whole[2 * k + 1], -x, 1.0) << rate << " output " << k;
        }
    }
}

TEST(Resampler, AGapInTheMachinesSoundStaysAGapOfItsLength) {
    host::Resampler r(48000);
    std::vector<int16_t> out;
    pc::AudioBlock loud{0, std::vector<int16_t>(2 * 1000, 8000)};
    r.push(loud, out);
    const size_t before = out.size() / 2;
    loud.firstSample = 1000 + 4972; // a tenth of a second later
    r.push(loud, out);
    size_t silent = 0;
    for (size_t k = before; k < out.size() / 2; ++k) silent += out[2 * k] == 0;
    EXPECT_NEAR(double(silent), 4800, 2);
    // A block that repeats what was taken adds only what is new.
    const size_t had = out.size();
    pc::AudioBlock again{5000, std::vector<int16_t>(2 * 972, 8000)};
    r.push(again, out);
    EXPECT_EQ(out.size(), had);
}

TEST(Resampler, ANudgeMakesMoreOrLessOutputByItsFraction) {
    for (double nudge : {0.005, -0.005, 0.01}) {
        host::Resampler r(48000);
        r.nudge(nudge);
        std::vector<int16_t> out;
        r.push(ramp(0, 49716), out);
        EXPECT_NEAR(double(out.size() / 2), 48000 * (1 + nudge), 2.0) << nudge;
    }
    host::Resampler r(48000);
    r.nudge(0.5); // held to a percent
    std::vector<int16_t> out;
    r.push(ramp(0, 49716), out);
    EXPECT_NEAR(double(out.size() / 2), 48480, 2.0);
}

} // namespace
#endif
