// The blend against a display's refresh: which adapter frames, with which weights, make
// each vsync'd present, and after which adapter frame each present is made.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "host/outputs/blend.h"

namespace {

constexpr uint64_t vga = 455 * 449, ega = 912 * 262; // master ticks per adapter frame

// In the unit 1 / (clock * hz) s a present lasts the clock, 14,318,180, and an adapter
// frame its ticks times hz: on the VGA at 60 Hz 12,257,700, at 144 Hz 29,418,480; on the
// EGA at 60 Hz 14,336,640, a little longer than the present.
TEST(DisplayBlend, EachPresentIsTheAdapterFramesItsRefreshOverlaps) {
    const struct {
        uint64_t ticks, hz, k;
        std::vector<host::BlendPart> parts;
    } cases[] = {
        // 70.086 Hz on 60 Hz: two frames each, and every sixth present spans three.
        {vga, 60, 0, {{0, 12257700}, {1, 2060480}}},
        {vga, 60, 1, {{1, 10197220}, {2, 4120960}}},
        {vga, 60, 5, {{5, 1955300}, {6, 12257700}, {7, 105180}}},
        {vga, 60, 6, {{7, 12152520}, {8, 2165660}}},
        // 59.92 Hz on 60 Hz: the adapter's frame slides through the present by 18,460
        // units each time; after 776 presents one adapter frame is shown whole twice.
        {ega, 60, 0, {{0, 14318180}}},
        {ega, 60, 1, {{0, 18460}, {1, 14299720}}},
        {ega, 60, 7, {{6, 129220}, {7, 14188960}}},
        {ega, 60, 775, {{774, 14306500}, {775, 11680}}},
        {ega, 60, 776, {{775, 14318180}}},
        // 70.086 Hz on 144 Hz: most presents lie inside one adapter frame.
        {vga, 144, 0, {{0, 14318180}}},
        {vga, 144, 1, {{0, 14318180}}},
        {vga, 144, 2, {{0, 782120}, {1, 13536060}}},
        {vga, 144, 39, {{18, 542100}, {19, 13776080}}},
        {vga, 144, 40, {{19, 14318180}}},
        {vga, 144, 41, {{19, 1324220}, {20, 12993960}}},
    };
    for (const auto& c : cases) {
        const host::BlendPeriods p = host::blendPeriods(c.ticks, c.hz);
        const auto parts = host::blendParts(p.in, p.out, c.k);
        ASSERT_EQ(parts.size(), c.parts.size()) << c.ticks << " at " << c.hz << " Hz, present " << c.k;
        for (size_t i = 0; i < parts.size(); ++i) {
            EXPECT_EQ(parts[i].frame, c.parts[i].frame) << c.ticks << " at " << c.hz << " Hz, present " << c.k;
            EXPECT_EQ(parts[i].weight, c.parts[i].weight) << c.ticks << " at " << c.hz << " Hz, present " << c.k;
        }
    }
}

// The presents each adapter frame completes, when the window hands the frames over as
// the adapter finishes them: on 60 Hz the VGA's seventh frame brings none (its present
// still waits for the next one), the EGA's every frame one, and on 144 Hz the VGA's
// frames two each and the nineteenth three. Each present given is the weighted mean of
// its parts, whether blended or a frame taken whole.
TEST(DisplayBlend, PresentsComeAfterTheAdapterFrameThatEndsTheirInterval) {
    const struct {
        uint64_t ticks, hz;
        std::vector<int> presents; // per adapter frame, from the first
    } cases[] = {
        {vga, 60, {0, 1, 1, 1, 1, 1, 0, 1, 1, 1, 1, 1, 1, 0, 1, 1, 1, 1, 1, 1, 0, 1, 1, 1}},
        {ega, 60, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
        {vga, 144, {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 3, 2, 2, 2, 2, 2}},
    };
    // Adapter frame i is one grey level, 10 i.
    auto level = [](uint64_t i) { return uint32_t(10 * i) * 0x010101u; };
    for (const auto& c : cases) {
        const host::BlendPeriods p = host::blendPeriods(c.ticks, c.hz);
        host::FrameBlender blender(p.in, p.out, 1);
        std::vector<uint32_t> shown;
        for (size_t i = 0; i < c.presents.size(); ++i) {
            const uint32_t px = level(i);
            const uint64_t before = blender.emitted();
            blender.add(&px, [&](const uint32_t* rgb) {
                shown.push_back(rgb[0]);
                return true;
            });
            EXPECT_EQ(int(blender.emitted() - before), c.presents[i])
                << c.ticks << " at " << c.hz << " Hz, frame " << i;
        }
        for (size_t k = 0; k < shown.size(); ++k) {
            uint64_t sum = 0;
            for (const auto& part : host::blendParts(p.in, p.out, k)) sum += part.weight * (level(part.frame) & 0xFF);
            EXPECT_EQ(shown[k], uint32_t((sum + p.out / 2) / p.out) * 0x010101u) << c.hz << " Hz, present " << k;
        }
    }
}

} // namespace

namespace {

// The means rounded to the nearest level, exactly, whatever the periods: small ones,
// an output of a power of two, periods with a large common factor, and an output period
// too long for sums in 32 bits.
TEST(FrameBlender, GivesTheRoundedMeansWhateverThePeriods) {
    const struct {
        uint64_t in, out;
    } cases[] = {
        {2, 3},
        {3, 2},
        {7, 1},
        {5, 8},
        {204295 * 60, 14318180},
        {204295ull * 60 * 1000, 14318180ull * 1000},
        {1000003, (uint64_t(1) << 24) + 7},
        {(uint64_t(1) << 30) + 1, (uint64_t(1) << 33) - 1},
    };
    // Adapter frame i: each colour a different level, so that every channel is seen.
    auto colour = [](uint64_t i) {
        return uint32_t((i * 37 + 11) % 256) << 16 | uint32_t((i * 101) % 256) << 8 | uint32_t(255 - i * 53 % 256);
    };
    for (const auto& c : cases) {
        host::FrameBlender blender(c.in, c.out, 1);
        std::vector<uint32_t> shown;
        for (uint64_t i = 0; i < 40; ++i) {
            const uint32_t px = colour(i);
            blender.add(&px, [&](const uint32_t* rgb) {
                shown.push_back(rgb[0]);
                return true;
            });
        }
        ASSERT_FALSE(shown.empty()) << c.in << "/" << c.out;
        for (size_t k = 0; k < shown.size(); ++k) {
            uint32_t want = 0;
            for (int shift : {16, 8, 0}) {
                unsigned __int128 sum = 0;
                for (const auto& part : host::blendParts(c.in, c.out, k))
                    sum += (unsigned __int128)part.weight * (colour(part.frame) >> shift & 0xFF);
                want |= uint32_t((sum + c.out / 2) / c.out) << shift;
            }
            EXPECT_EQ(shown[k], want) << c.in << "/" << c.out << " output " << k;
        }
    }
}

} // namespace

namespace {

// Whole frames in which only some columns of some rows change from one to the next: a
// block that moves and a pixel at the right edge. Every pixel of every output frame is
// the rounded mean of what the adapter frames showed there, in the 32-bit sums and in
// the 64-bit ones.
TEST(FrameBlender, BlendsWholeFramesOfWhichOnlyPartsChange) {
    constexpr int W = 320, H = 200;
    auto frame = [](uint64_t i) {
        std::vector<uint32_t> f(W * H);
        for (size_t p = 0; p < f.size(); ++p) f[p] = uint32_t(p * 2654435761u >> 8) & 0xFFFFFF;
        for (int y = int(3 * i) % 180; y < int(3 * i) % 180 + 10; ++y)
            for (int x = int(7 * i) % 290; x < int(7 * i) % 290 + 20; ++x)
                f[size_t(y) * W + x] = uint32_t(i * 0x250F3) & 0xFFFFFF;
        f[(i % H) * W + W - 1] ^= 0x808080;
        return f;
    };
    const struct {
        uint64_t in, out;
    } cases[] = {{204295 * 60, 14318180}, {204295 * 144, 14318180}, {7000001, (uint64_t(1) << 24) + 3}};
    for (const auto& c : cases) {
        host::FrameBlender blender(c.in, c.out);
        std::vector<std::vector<uint32_t>> frames, shown;
        for (uint64_t i = 0; i < 12; ++i) {
            frames.push_back(frame(i));
            blender.add(frames.back().data(), [&](const uint32_t* rgb) {
                shown.emplace_back(rgb, rgb + W * H);
                return true;
            });
        }
        ASSERT_GE(shown.size(), 2u) << c.in << "/" << c.out;
        for (size_t k = 0; k < shown.size(); ++k) {
            const auto parts = host::blendParts(c.in, c.out, k);
            for (size_t p = 0; p < size_t(W * H); ++p) {
                uint32_t want = 0;
                for (int shift : {16, 8, 0}) {
                    unsigned __int128 sum = 0;
                    for (const auto& part : parts)
                        sum += (unsigned __int128)part.weight * (frames[part.frame][p] >> shift & 0xFF);
                    want |= uint32_t((sum + c.out / 2) / c.out) << shift;
                }
                ASSERT_EQ(shown[k][p], want) << c.in << "/" << c.out << " output " << k << " pixel " << p;
            }
        }
    }
}

} // namespace
