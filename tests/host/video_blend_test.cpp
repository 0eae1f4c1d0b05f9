// Video files at another rate than the adapter's: 60 frames a second are time-weighted
// blends of the adapter's, and the scroller glides evenly through them.
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <sstream>

#include "host/outputs/blend.h"
#include "host/outputs/hash.h"
#include "host/outputs/video.h"
#include "host/outputs/yuv.h"
#include "host/run/runner.h"
#include "host/run/tap.h"
#include "host_fixture.h"
#include "video_fixture.h"

namespace {

using namespace host_test; // the video fixture: decode, demoSetup, pictures, withSong

// Output frame k of 1/60 s against a VGA's frames of 204295 ticks: the unit is
// 1 / (clock * 60) s, so an adapter frame lasts 204295 * 60 and an output frame the clock.
TEST(Blend, WeightsAreTheOverlapsOfEachOutputFrame) {
    const uint64_t vga = 204295 * 60, clock = 14318180;
    const struct {
        uint64_t in, out, k;
        std::vector<host::BlendPart> parts;
    } cases[] = {
        {vga, clock, 0, {{0, vga}, {1, clock - vga}}},
        {vga, clock, 1, {{1, 2 * vga - clock}, {2, 2 * clock - 2 * vga}}},
        {vga, clock, 5, {{5, 6 * vga - 5 * clock}, {6, vga}, {7, 6 * clock - 7 * vga}}}, // one frame whole
        {2, 3, 1, {{1, 1}, {2, 2}}}, // a slower output: two frames, one and two units
        {3, 2, 1, {{0, 1}, {1, 1}}}, // a faster one: one half of each
        {4, 2, 1, {{0, 2}}},         // wholly inside one frame: that frame alone
        {5, 5, 7, {{7, 5}}},         // the same rate: a copy
    };
    for (const auto& c : cases) {
        const auto parts = host::blendParts(c.in, c.out, c.k);
        ASSERT_EQ(parts.size(), c.parts.size()) << c.in << "/" << c.out << " k=" << c.k;
        uint64_t sum = 0;
        for (size_t i = 0; i < parts.size(); ++i) {
            EXPECT_EQ(parts[i].frame, c.parts[i].frame);
            EXPECT_EQ(parts[i].weight, c.parts[i].weight);
            sum += parts[i].weight;
        }
        EXPECT_EQ(sum, c.out);
    }
}

// A black frame and a white one, again and again: each output level is the white's
// share of the output frame's time, rounded; every output frame comes once its last
// adapter frame has.
TEST(Blend, MixesASyntheticPairByTheirShares) {
    const struct {
        uint64_t in, out;
        std::vector<uint32_t> levels; // of the first output frames
    } cases[] = {
        {2, 3, {0x55, 0x55, 0xAA}}, // thirds: 1 of 3 white, 1 of 3, then 2 of 3
        {3, 2, {0x00, 0x80, 0xFF}}, // halves: black, half of each (127.5 up), white
        {1, 1, {0x00, 0xFF, 0x00}}, // a copy
    };
    const uint32_t black[2] = {0x000000, 0x000000}, white[2] = {0xFFFFFF, 0xFFFFFF};
    for (const auto& c : cases) {
        host::FrameBlender blender(c.in, c.out, 2);
        std::vector<uint32_t> got;
        for (int i = 0; got.size() < c.levels.size() && i < 20; ++i) {
            const uint64_t before = blender.emitted();
            blender.add(i % 2 ? white : black, [&](const uint32_t* rgb) {
                EXPECT_EQ(rgb[0], rgb[1]);
                got.push_back(rgb[0]);
                return true;
            });
            // Given when the adapter frame that ends it has come, and not before.
            for (uint64_t k = before; k < blender.emitted(); ++k) EXPECT_LE((k + 1) * c.out, uint64_t(i + 1) * c.in);
            EXPECT_GT((blender.emitted() + 1) * c.out, uint64_t(i + 1) * c.in);
        }
        got.resize(c.levels.size());
        for (size_t k = 0; k < c.levels.size(); ++k)
            EXPECT_EQ(got[k], c.levels[k] * 0x010101u) << c.in << "/" << c.out << " k=" << k;
    }
}

// At 60 frames a second the file has 60 frames per second of output time, as many as
// whole output frames fit in the adapter's, each the blend of the frames it covers.
TEST(Video, SixtyFramesASecondAreBlendsOfTheAdaptersFrames) {
    host_test::TempDir dir;
    const std::string path = dir.file("sixty.mkv");
    std::vector<std::vector<uint32_t>> shown;
    host::RunResult r = host_test::runWith(demoSetup(71, path, {"--fps", "60"}), pictures(shown));
    ASSERT_TRUE(r.ok()) << r.error;
    Decoded d = decode(path, true);
    ASSERT_TRUE(d.error.empty()) << d.error;
    ASSERT_EQ(shown.size(), 71u);
    const uint64_t in = 204295 * 60, out = 14318180;
    EXPECT_EQ(d.frames.size(), 71 * in / out); // 60: the rest is less than one frame
    for (size_t k = 0; k < d.frames.size(); ++k) {
        EXPECT_EQ(d.pts[k], int64_t(std::lround(k * 1000.0 / 60))) << k;
        // One pixel's red, as the weighted mean of what the adapter frames showed there.
        for (size_t p : {size_t(0), size_t(320 * 100 + 160), size_t(320 * 190 + 5)}) {
            uint64_t sum = 0;
            for (const auto& part : host::blendParts(in, out, k))
                sum += part.weight * (shown[part.frame][p] >> 16 & 0xFF);
            EXPECT_EQ(d.frames[k][p] >> 16 & 0xFF, (sum + out / 2) / out) << "frame " << k << " pixel " << p;
        }
    }
}

// Where the scroller of a picture stands, in adapter frames (the text moves one pixel
// a frame): the fraction p whose mix of adapter frames floor(p) and floor(p) + 1 best
// matches the picture's scroller rows, searched near `about`.
double scrollerPosition(const std::vector<uint32_t>& picture, const std::vector<std::vector<uint32_t>>& adapter,
                        double about) {
    double best = 0, bestError = 1e300;
    for (int64_t hundredths = std::max<int64_t>(0, std::lround((about - 1.2) * 100));
         hundredths <= std::lround((about + 1.2) * 100) && size_t(hundredths / 100) + 1 < adapter.size();
         ++hundredths) {
        const double p = double(hundredths) / 100;
        const size_t i = size_t(hundredths / 100);
        const double t = double(hundredths % 100) / 100;
        double error = 0;
        for (size_t at = 191 * 320; at < 199 * 320; ++at)
            for (int shift : {0, 8, 16}) {
                const double a = adapter[i][at] >> shift & 0xFF, b = adapter[i + 1][at] >> shift & 0xFF;
                const double d = (picture[at] >> shift & 0xFF) - (a + (b - a) * t);
                error += d * d;
            }
        if (error < bestError) bestError = error, best = p;
    }
    return best;
}

// The scroller moves one pixel per adapter frame, 70.086 a second. At 60 output frames
// a second the blended file moves it by the same 1.168 pixels every frame; showing
// each output frame the adapter frame under its start instead (what dropping frames
// does) moves it 1, 1, 1, 1, 1, 2. Measured over two seconds of text (the text starts
// after 48 blank characters, 384 frames).
TEST(Video, TheScrollerGlidesEvenlyAtSixtyFramesASecond) {
    host_test::TempDir dir;
    const std::string path = dir.file("glide.mkv");
    std::vector<std::vector<uint32_t>> shown;
    ASSERT_TRUE(host_test::runWith(demoSetup(562, path, {"--fps", "60"}), pictures(shown)).ok());
    Decoded d = decode(path, true);
    ASSERT_TRUE(d.error.empty()) << d.error;
    const double perOutput = 14318180.0 / (204295 * 60); // adapter frames per output frame
    auto steps = [&](const std::vector<std::vector<uint32_t>>& pictures, double* low, double* high) {
        double first = 0, last = 0;
        *low = 1e9, *high = -1e9;
        const size_t from = 360, to = pictures.size() - 1;
        for (size_t k = from; k <= to; ++k) {
            const double p = scrollerPosition(pictures[k], shown, double(k) * perOutput);
            if (k > from) {
                *low = std::min(*low, p - last);
                *high = std::max(*high, p - last);
            } else {
                first = p;
            }
            last = p;
        }
        return (last - first) / double(to - from);
    };
    std::vector<std::vector<uint32_t>> dropped;
    for (size_t k = 0; k < d.frames.size(); ++k) dropped.push_back(shown[size_t(double(k) * perOutput)]);
    double low = 0, high = 0, dropLow = 0, dropHigh = 0;
    const double blended = steps(d.frames, &low, &high), drop = steps(dropped, &dropLow, &dropHigh);
    std::printf("blended: %.3f a frame (%.2f to %.2f); dropped: %.3f (%.2f to %.2f)\n", blended, low, high, drop,
                dropLow, dropHigh);
    EXPECT_NEAR(blended, perOutput, 0.01);
    // Five output frames in six move 1.14 or 1.15; the sixth, whose span holds one
    // adapter frame whole, measures 1.29 (it mixes three, the fit two).
    EXPECT_GT(low, perOutput - 0.1);
    EXPECT_LT(high, perOutput + 0.2);
    EXPECT_NEAR(drop, perOutput, 0.01);
    EXPECT_NEAR(dropLow, 1.0, 0.005);
    EXPECT_NEAR(dropHigh, 2.0, 0.005);
}

} // namespace
