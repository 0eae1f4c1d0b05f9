// The content on the running demo's screen: the logo band in its colours and the scroller
// band moving one pixel per displayed frame in black and the pulse colour.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <vector>

#include "demo/content.h"
#include "demo/demo.h"
#include "pc/machine.h"
#include "timer/scroller.h"
#include "timer/timer.h"

namespace {

constexpr int bandTop = 191, bandRows = 8;

// The logo colours as the program image holds them (8-bit).
constexpr uint8_t logoColours[16][3] = {
    {0, 0, 0},       {127, 127, 127}, {92, 92, 92},    {46, 46, 46},    {40, 40, 40},  {175, 172, 175},
    {107, 108, 110}, {247, 218, 62},  {235, 227, 186}, {251, 250, 249}, {150, 90, 33}, {241, 104, 22},
    {21, 16, 15},    {205, 32, 14},   {126, 13, 9},    {70, 69, 69},
};

// A 6-bit DAC component as the screen shows it.
uint32_t eight(uint32_t six) { return (six << 2) | (six >> 4); }
uint32_t dacRgb(uint32_t r, uint32_t g, uint32_t b) { return eight(r) << 16 | eight(g) << 8 | eight(b); }
// An EGA colour in mode 0Dh, whose 200 lines the monitor takes as RGBI: bits 0-2 blue,
// green, red at two thirds, bit 4 a third more on each, bits 3 and 5 unseen; dark
// yellow shows as brown.
uint32_t egaRgb(uint8_t v) {
    const uint32_t i = (v >> 4) & 1;
    auto level = [v, i](int bit) { return uint32_t((((v >> bit) & 1) * 2 + i) * 85); };
    const uint32_t green = (v & 0x17) == 0x06 ? 85 : level(1);
    return level(2) << 16 | green << 8 | level(0);
}

int logoPixel(int x, int y) {
    int c = 0;
    for (int p = 0; p < 4; ++p) c |= ((VantorLogo[2000 * p + 40 * y + x / 8] >> (7 - x % 8)) & 1) << p;
    return c;
}

struct Shot {
    std::vector<uint32_t> rgb;
    uint32_t pulse;   // what the scroller's foreground must look like in this frame
    uint8_t attr[16]; // the attribute palette at the end of the frame
};

// Runs the demo with the message already at the left edge, keeping frames first and
// first + 1 (counted from the first graphics frame).
// The demo with the scroller 48 characters in: set after the run's program load.
int demoFromPosition48(int argc, char** argv) {
    scrollPos = 48;
    return demo::main(argc, argv);
}

std::vector<Shot> twoFrames(pc::Adapter adapter, int first) {
    pc::Machine m(adapter);
    std::vector<Shot> shots;
    int displayed = 0;
    m.setFrameSink([&](const pc::Frame& f) {
        if (!f.graphics) return;
        if (displayed == first || displayed == first + 1) {
            Shot s;
            s.rgb.assign(f.rgb(), f.rgb() + 320 * 200);
            // The bottom phase of this frame pulsed with the counter before its step.
            int level = ((timer - 8) >> 3) & 0x7F;
            if (level >= 64) level = 127 - level;
            s.pulse = dacRgb(uint32_t(level), uint32_t(level), uint32_t(level >> 1));
            std::memcpy(s.attr, pc::chips(m).vga.attr.palette, 16);
            shots.push_back(s);
        }
        if (++displayed == first + 2) m.pushKey(0x011B);
    });
    EXPECT_EQ(m.run(demoFromPosition48), 0);
    return shots;
}

class RunningContent : public ::testing::TestWithParam<pc::Adapter> {};

TEST_P(RunningContent, TheScrollerMovesLeftByOnePixelInBlackAndThePulseColour) {
    const bool vga = GetParam() == pc::Adapter::VGA;
    const std::vector<Shot> shots = twoFrames(GetParam(), 40);
    ASSERT_EQ(shots.size(), 2u);
    for (const Shot& s : shots) {
        const uint32_t fore = vga ? s.pulse : egaRgb(s.attr[15]);
        const uint32_t back = vga ? 0 : egaRgb(s.attr[0]);
        std::set<uint32_t> seen;
        for (int y = bandTop; y < bandTop + bandRows; ++y)
            for (int x = 0; x < 320; ++x) seen.insert(s.rgb[y * 320 + x]);
        EXPECT_EQ(seen, (std::set<uint32_t>{back, fore})) << "only the background and the text colour";
    }
    for (int y = bandTop; y < bandTop + bandRows; ++y)
        for (int x = 0; x < 319; ++x) {
            // Compare which pixels are lit: on a VGA the pulse may have changed its level.
            const bool before = shots[0].rgb[y * 320 + x + 1] != 0;
            const bool after = shots[1].rgb[y * 320 + x] != 0;
            ASSERT_EQ(after, before) << "row " << y << " x " << x;
        }
}

TEST_P(RunningContent, TheLogoBandShowsTheLogoInItsColours) {
    const bool vga = GetParam() == pc::Adapter::VGA;
    const std::vector<Shot> shots = twoFrames(GetParam(), 5);
    ASSERT_FALSE(shots.empty());
    const Shot& s = shots[0];
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 320; ++x) {
            const int c = logoPixel(x, y);
            const uint32_t want = vga ? dacRgb(logoColours[c][0] >> 2, logoColours[c][1] >> 2, logoColours[c][2] >> 2)
                                      : egaRgb(s.attr[c]);
            ASSERT_EQ(s.rgb[y * 320 + x], want) << "x " << x << " y " << y;
        }
}

INSTANTIATE_TEST_SUITE_P(BothAdapters, RunningContent, ::testing::Values(pc::Adapter::VGA, pc::Adapter::EGA));

// The pulse level follows its table from frame to frame: up by one per frame to 63, held
// for one frame, then down again.
TEST(RunningContent, ThePulseLevelRisesAndFallsByOneStepPerFrame) {
    pc::Machine m(pc::Adapter::VGA);
    // Below the top of the ramp: the frames kept pass 63, 63.
    const pc::Program belowTheTop = [](int argc, char** argv) {
        timer = 8 * 45;
        scrollPos = 48;
        return demo::main(argc, argv);
    };
    std::vector<int> levels;
    int displayed = 0;
    m.setFrameSink([&](const pc::Frame& f) {
        if (!f.graphics) return;
        if (displayed >= 10 && displayed < 30) {
            uint32_t lit = 0;
            const uint32_t* rgb = f.rgb();
            for (int y = bandTop; y < bandTop + bandRows && !lit; ++y)
                for (int x = 0; x < 320 && !lit; ++x) lit = rgb[y * 320 + x];
            levels.push_back(int((lit >> 16) >> 2)); // red carries the level
        }
        if (++displayed == 30) m.pushKey(0x011B);
    });
    ASSERT_EQ(m.run(belowTheTop), 0);
    ASSERT_EQ(levels.size(), 20u);
    for (size_t i = 1; i < levels.size(); ++i) {
        const int step = levels[i] - levels[i - 1];
        EXPECT_TRUE(step == 1 || step == -1 || (step == 0 && levels[i] == 63))
            << i << ": " << levels[i - 1] << " -> " << levels[i];
    }
    EXPECT_NE(std::find(levels.begin(), levels.end(), 63), levels.end());
}

} // namespace
