#include <gtest/gtest.h>

#include <climits>

#include "geometry/tables.h"

namespace {

struct TablesTest : ::testing::Test {
    static void SetUpTestSuite() { initTables(); }
};

TEST_F(TablesTest, SineTableHoldsItsCheckValues) {
    struct Case {
        int index, value;
    } cases[] = {{0, 0},    {1, 25},     {256, 6270},   {512, 11585},   {1024, 16384},
                 {2048, 0}, {2049, -24}, {2304, -6269}, {3072, -16383}, {4095, -24}};
    for (auto c : cases) EXPECT_EQ(sinTable[c.index], c.value) << "entry " << c.index;
}

// Truncation after +0.5 rounds the negative half one step toward zero, and nothing
// makes the table antisymmetric afterwards.
TEST_F(TablesTest, SineNegativeHalfIsOneAboveTheMirror) {
    for (int k = 1; k < 2048; ++k) ASSERT_EQ(sinTable[k + 2048], 1 - sinTable[k]) << "k = " << k;
}

TEST_F(TablesTest, SineAndCosineWrapWithTheAngle) {
    struct Case {
        int angle, sine, cosine;
    } cases[] = {{0, 0, 16384},
                 {1024, 16384, 0},
                 {2048, 0, -16383},
                 {3072, -16383, 0},
                 {4095, -24, sinTable[1023]},
                 {-1, -24, sinTable[1023]},
                 {4096, 0, 16384},
                 {65535, -24, sinTable[1023]},
                 {-4096, 0, 16384}};
    for (auto c : cases) {
        EXPECT_EQ(sint(uint16_t(c.angle)), c.sine) << "sint(" << c.angle << ")";
        EXPECT_EQ(cost(uint16_t(c.angle)), c.cosine) << "cost(" << c.angle << ")";
    }
}

TEST_F(TablesTest, RsqrtTableIs62OverRootTruncated) {
    const int16_t first[] = {0, 62, 43, 35, 31, 27, 25, 23, 21, 20, 19, 18, 17, 17, 16, 16};
    for (int i = 0; i < 16; ++i) EXPECT_EQ(rsqrtTable[i], first[i]) << "entry " << i;
    EXPECT_EQ(rsqrtTable[960], 2);
    EXPECT_EQ(rsqrtTable[961], 2);
    for (int i = 962; i < 2048; ++i) ASSERT_EQ(rsqrtTable[i], 1) << "entry " << i;
}

TEST_F(TablesTest, RsqrtLooksUpOneEntryPerMegaunit) {
    struct Case {
        int32_t x;
        int16_t r;
    } cases[] = {{0, 0},
                 {(1 << 20) - 1, 0},
                 {1 << 20, 62},
                 {4 << 20, 31},
                 {(4 << 20) + (1 << 20) - 1, 31},
                 {961 << 20, 2},
                 {INT32_MAX, 1},
                 // A wrapped (negative) squared length has no entry of its own: it reads
                 // as the too-small entry 0 instead of memory before the table.
                 {-1, 0},
                 {INT32_MIN, 0}};
    for (auto c : cases) EXPECT_EQ(rsqrt(c.x), c.r) << "rsqrt(" << c.x << ")";
}

TEST_F(TablesTest, ProjectTableIsReciprocalDepth) {
    struct Case {
        int index, value;
    } cases[] = {{0, 0}, {7, 29257}, {8, 25600}, {100, 2048}, {181, 1131}, {200, 1024}, {511, 400}};
    for (auto c : cases) EXPECT_EQ(projectTable[c.index], c.value) << "entry " << c.index;
    // Depths below 448 would need more than 16 bits; they saturate instead of wrapping.
    for (int i = 1; i <= 6; ++i) EXPECT_EQ(projectTable[i], 32767) << "entry " << i;
}

TEST_F(TablesTest, ProjectPlacesCameraPointsOnTheScreen) {
    struct Case {
        int32_t x, y, z;
        int16_t sx, sy;
    } cases[] = {
        {0, 0, 12800, 2560, 1600},
        {0, 0, 448, 2560, 1600},
        {0, 0, 32767, 2560, 1600},
        {100, -50, 12800, 2660, 1550},
        {1000, 0, 25600, 3060, 1600},
        {-1, 0, 25600, 2559, 1600}, // the shift rounds toward minus infinity
        {1200, 0, 12800, 3760, 1600},
        // Only the low halves count: 0x10000 + 100 is 100, and depth 12800 + 0x10000 is 12800.
        {0x10064, 0, 12800 + 0x10000, 2660, 1600},
        // Depth out of range, which the transformation never produces: a negative depth
        // is taken as depth 0 (the centre) rather than read before the table.
        {100, 100, -1, 2560, 1600},
        {100, 100, -32768, 2560, 1600},
        {100, 100, 32768, 2560, 1600}, // low half is -32768
        {1, 1, 64, 2591, 1631},        // entry 1, saturated at 32767
    };
    for (auto c : cases) {
        Vertex v{c.x, c.y, c.z};
        ScreenVertex s{0, 0, 0, 0};
        project(&s, &v);
        EXPECT_EQ(s.x, c.sx) << c.x << "," << c.y << "," << c.z;
        EXPECT_EQ(s.y, c.sy) << c.x << "," << c.y << "," << c.z;
    }
}

TEST_F(TablesTest, ProjectWritesOnlyTheScreenPosition) {
    Vertex v{100, -50, 12800};
    ScreenVertex s{7, 8, 123456, -654321};
    project(&s, &v);
    EXPECT_EQ(s.x, 2660);
    EXPECT_EQ(s.y, 1550);
    EXPECT_EQ(s.u, 123456);
    EXPECT_EQ(s.v, -654321);
}

// The scaled offset keeps its low 16 bits and the sum wraps: 32767 * 29257 >> 10 is
// 936195 (0xE4903, low half 0x4903 = 18691), -32768 * 29257 >> 10 is -936224.
TEST_F(TablesTest, ProjectWrapsTheScreenSumIn16Bits) {
    Vertex v{32767, -32768, 448}; // entry 7: 29257
    ScreenVertex s{};
    project(&s, &v);
    EXPECT_EQ(s.x, 21251);
    EXPECT_EQ(s.y, -17120);
}

} // namespace
