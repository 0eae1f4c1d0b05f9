// The span and pixel writer, checked against the bus: which parts a run is split into,
// which bit masks they use, and that only partial bytes are read first.
#include <gtest/gtest.h>

#include <string>

#include "ega/ega.h"
#include "pc/machine.h"
#include "support/machine_fixture.h"
#include "video/graphics.h"

namespace {

struct Drawing : ::testing::Test {
    testing_support::ScopedMachine m{pc::Adapter::VGA};
    void SetUp() override {
        setVideoMode(0x0D);
        setWriteMode(2);
        enablePlanes(0x0F);
        buildExpandTable();
        pBackBuffer = Far<uint8_t>(0xA000, pageSize);
    }
    // The bus traffic of one call as a compact string: "mXX" a bit-mask write, "rN" a
    // video read, "bN" a byte write, "wN" a word write; N relative to the row start.
    template <class F> std::string trace(uint16_t rowStart, F draw) {
        m.trace.start();
        draw();
        m.trace.stop();
        std::string out;
        uint8_t gcIndex = 0xFF;
        char buf[16];
        for (const auto& a : m.trace.log) {
            int rel = int(a.address) - int(0xA0000 + pageSize + rowStart);
            if (a.kind == pc::Access::Out && a.address == 0x3CE)
                gcIndex = uint8_t(a.value);
            else if (a.kind == pc::Access::Out && a.address == 0x3CF && gcIndex == 8)
                std::snprintf(buf, sizeof buf, "m%02X ", a.value), out += buf;
            else if (a.kind == pc::Access::Read)
                std::snprintf(buf, sizeof buf, "r%d ", rel), out += buf;
            else if (a.kind == pc::Access::Write)
                std::snprintf(buf, sizeof buf, "%c%d ", a.width == 16 ? 'w' : 'b', rel), out += buf;
        }
        if (!out.empty()) out.pop_back();
        return out;
    }
};

struct SpanRun {
    int16_t x, y, width;
    const char* parts;
};

TEST_F(Drawing, RunsSplitIntoLeftWordsByteAndRightParts) {
    const SpanRun runs[] = {
        {3, 0, 2, "m18 r0 b0"},
        {6, 0, 2, "m03 r0 b0"},
        {0, 0, 7, "mFE r0 b0"},
        {0, 0, 8, "mFF b0"},
        {5, 0, 20, "m07 r0 b0 mFF w1 m80 r3 b3"},
        {8, 0, 25, "mFF w1 mFF b3 m80 r4 b4"},
        {0, 0, 40, "mFF w0 w2 mFF b4"},
        {0, 0, 0, "m00 r0 b0"}, // width 0: read and written with mask 0
        {7, 0, 1, "m01 r0 b0"},
        {319, 0, 1, "m01 r39 b39"},
        {0, 0, 16, "mFF w0"},
        {0, 0, 17, "mFF w0 m80 r2 b2"},
        {8, 0, 16, "mFF w1"},      // a word at an odd offset
        {-3, 1, 2, "m06 r39 b39"}, // not clipped: byte y*40 - 1, r = 5
        {2, 3, 33, "m3F r0 b0 mFF w1 mFF b3 mE0 r4 b4"},
    };
    for (const SpanRun& r : runs) {
        uint16_t rowStart = uint16_t(r.y * 40);
        if (r.x < 0) rowStart = uint16_t(r.y * 40 - 40); // report relative to the row above
        std::string got = trace(rowStart, [&] { renderSpan(r.x, r.y, r.width, 5); });
        EXPECT_EQ(got, r.parts) << "x " << r.x << " width " << r.width;
    }
}

TEST_F(Drawing, FullRowIsTwentyWordsAndNothingElse) {
    std::string got = trace(0, [] { renderSpan(0, 0, 320, 9); });
    std::string want = "mFF";
    for (int i = 0; i < 40; i += 2) want += " w" + std::to_string(i);
    EXPECT_EQ(got, want);
    EXPECT_EQ(enabledBits, 0xFF);
}

TEST_F(Drawing, WidthZeroChangesNothingAndLeavesMaskZero) {
    renderSpan(0, 10, 320, 7);
    renderSpan(12, 10, 0, 3);
    EXPECT_EQ(enabledBits, 0);
    for (int x = 0; x < 320; ++x) ASSERT_EQ(testing_support::pixelIndex(m, pageSize, x, 10), 7);
}

TEST_F(Drawing, SpansKeepTheirNeighboursThroughTheLatches) {
    renderSpan(0, 20, 320, 0x0A);
    renderSpan(3, 20, 30, 0x05);
    for (int x = 0; x < 320; ++x) {
        int want = (x >= 3 && x < 33) ? 5 : 10;
        ASSERT_EQ(testing_support::pixelIndex(m, pageSize, x, 20), want) << x;
    }
    // The other page is untouched.
    for (int x = 0; x < 320; ++x) ASSERT_EQ(testing_support::pixelIndex(m, 0, x, 20), 0);
}

TEST_F(Drawing, PutPixelUsesTheOneBitOfItsPixel) {
    EXPECT_EQ(trace(0, [] { putPixel(0, 0, 4); }), "m80 r0 b0");
    EXPECT_EQ(trace(0, [] { putPixel(13, 0, 4); }), "m04 r1 b1");
    EXPECT_EQ(testing_support::pixelIndex(m, pageSize, 13, 0), 4);
    EXPECT_EQ(testing_support::pixelIndex(m, pageSize, 12, 0), 0);
}

TEST_F(Drawing, PixelOffsetShiftsArithmeticallyAndWraps) {
    EXPECT_EQ(pixelOffset(0, 0), 0);
    EXPECT_EQ(pixelOffset(319, 199), 199 * 40 + 39);
    EXPECT_EQ(pixelOffset(-1, 0), 0xFFFF);
    EXPECT_EQ(pixelOffset(-3, 1), 39);
    EXPECT_EQ(pixelOffset(0, 2000), uint16_t(80000));
}

TEST_F(Drawing, ScanlineFillersHonourTheirCounts) {
    EXPECT_EQ(trace(0, [] { scanlineMod8(4, 0, 1); }), "mFF");
    EXPECT_EQ(trace(0, [] { scanlineMod16(4, 0, 1); }), "mFF");
    EXPECT_EQ(trace(0, [] { scanlineMod32(0, 2, 1); }), "mFF w0 w2 w4 w6");
    EXPECT_EQ(trace(0, [] { scanlineMod8(1, 3, 1); }), "mFF b1 b2 b3");
}

TEST_F(Drawing, ExtremeArgumentsStayInsideVideoMemory) {
    // No caller passes these; they must not reach outside the segment.
    m.trace.start();
    const int16_t xs[] = {-32768, -1, 0, 319, 32767};
    const int16_t widths[] = {-32768, -9, -1, 1, 32767};
    for (int16_t x : xs)
        for (int16_t w : widths) renderSpan(x, int16_t(x / 3), w, 1);
    ASSERT_FALSE(m.trace.log.empty());
    for (const auto& a : m.trace.log) {
        if (a.kind == pc::Access::Read || a.kind == pc::Access::Write) {
            ASSERT_EQ(a.address >> 16, 0xAu);
        }
    }
}

TEST(ExpandTable, HoldsEachByteFourTimes) {
    buildExpandTable();
    for (int c : {0x00, 0x0C, 0xFF})
        for (int k = 0; k < 4; ++k) EXPECT_EQ(expand[c][k], c);
}

TEST(EgaPalette, FollowsTheTwoThirdsOneThirdRule) {
    struct {
        int n, r, g, b;
    } const cases[] = {{1, 0, 0, 42}, {8, 0, 0, 21}, {20, 42, 21, 0}, {56, 21, 21, 21}, {63, 63, 63, 63}};
    for (auto c : cases) {
        EXPECT_EQ(ega_palette[c.n][0], c.r) << c.n;
        EXPECT_EQ(ega_palette[c.n][1], c.g) << c.n;
        EXPECT_EQ(ega_palette[c.n][2], c.b) << c.n;
    }
    testing_support::ScopedMachine m(pc::Adapter::VGA);
    setVGAPalette();
    EXPECT_EQ(pc::chips(m).vga.dac.entry[9].red, 0);
    EXPECT_EQ(pc::chips(m).vga.dac.entry[9].green, 0);
    EXPECT_EQ(pc::chips(m).vga.dac.entry[9].blue, 63);
    EXPECT_EQ(pc::chips(m).vga.dac.entry[36].red, 63);
    EXPECT_EQ(pc::chips(m).vga.dac.entry[36].green, 0);
    EXPECT_EQ(pc::chips(m).vga.dac.entry[36].blue, 0);
}

} // namespace
