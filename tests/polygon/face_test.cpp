#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "geometry/tables.h"
#include "polygon/polygon.h"
#include "torus_fixture.h"

using polytest::Poly;

namespace {

TEST(IsCW, TellsScreenClockwiseFromCounterClockwise) {
    struct Case {
        std::initializer_list<std::array<int16_t, 2>> v;
        int16_t culled;
    } cases[] = {
        {{{0, 0}, {16, 0}, {16, 16}}, 0},  // clockwise with y down: drawn
        {{{0, 0}, {16, 16}, {16, 0}}, 1},  // counter-clockwise: culled
        {{{0, 0}, {16, 16}, {32, 32}}, 0}, // collinear: drawn
        {{{5, 5}, {5, 5}, {5, 5}}, 0},
        // Only vertices 0..2 count: collinear first vertices are never culled.
        {{{0, 0}, {8, 0}, {16, 0}, {16, -50}}, 0},
        {{{0, 0}, {16, 0}, {16, 16}, {-40, 100}, {100, -100}}, 0},
        // 16-bit differences: 32767 - (-32768) wraps to -1.
        {{{-32768, 0}, {32767, 0}, {-32768, 16}}, 1},
    };
    for (const auto& c : cases) {
        Poly p(c.v);
        EXPECT_EQ(IsCW(p.p.data()), c.culled) << p.v[1].x << "," << p.v[1].y << " / " << p.v[2].x << "," << p.v[2].y;
    }
}

TEST(RotatePoly, PutsTheEarliestTopVertexFirst) {
    struct Case {
        std::initializer_list<std::array<int16_t, 2>> in;
        int16_t flag;
        std::vector<std::array<int16_t, 2>> out;
    } cases[] = {
        {{{0, 0}, {16, 0}, {16, 16}, {0, 16}}, 0, {{0, 0}, {0, 16}, {16, 16}, {16, 0}}},
        {{{16, 0}, {16, 16}, {0, 16}, {0, 0}}, 0, {{16, 0}, {0, 0}, {0, 16}, {16, 16}}},
        {{{0, 0}, {16, 0}, {16, 16}, {0, 16}}, 1, {{0, 0}, {16, 0}, {16, 16}, {0, 16}}},
        {{{9, 30}, {4, 10}, {0, 20}}, 1, {{4, 10}, {0, 20}, {9, 30}}},
        {{{9, 30}, {4, 10}, {0, 20}}, 5, {{4, 10}, {0, 20}, {9, 30}}}, // any flag but 0 keeps it
        {{{9, 30}, {4, 10}, {0, 20}}, 0, {{4, 10}, {9, 30}, {0, 20}}},
        {{{3, 7}}, 0, {{3, 7}}},
    };
    for (const auto& c : cases) {
        Poly p(c.in);
        std::vector<ScreenVertex*> out(p.p.size(), nullptr);
        RotatePoly(out.data(), p.p.data(), int16_t(p.p.size()), c.flag);
        ASSERT_EQ(out.size(), c.out.size());
        for (size_t k = 0; k < out.size(); ++k) {
            ASSERT_NE(out[k], nullptr);
            EXPECT_EQ(out[k]->x, c.out[k][0]) << "position " << k << " flag " << c.flag;
            EXPECT_EQ(out[k]->y, c.out[k][1]) << "position " << k << " flag " << c.flag;
        }
    }
}

TEST(RotatePoly, ReferencesTheSameVertices) {
    Poly p({{16, 0}, {16, 16}, {0, 16}, {0, 0}});
    ScreenVertex* out[4];
    RotatePoly(out, p.p.data(), 4, 0);
    EXPECT_EQ(out[0], &p.v[0]);
    EXPECT_EQ(out[1], &p.v[3]);
    EXPECT_EQ(out[2], &p.v[2]);
    EXPECT_EQ(out[3], &p.v[1]);
    RotatePoly(out, p.p.data(), 0, 0); // nothing to reorder, nothing written
    EXPECT_EQ(out[0], &p.v[0]);
}

TEST(UnwindPoly, GathersAddressesOfTheIndexedVertices) {
    ScreenVertex base[10] = {};
    const int16_t idx[] = {7, 2, 9, 2};
    ScreenVertex* out[4];
    UnwindPoly(out, base, idx, 4);
    EXPECT_EQ(out[0], &base[7]);
    EXPECT_EQ(out[1], &base[2]);
    EXPECT_EQ(out[2], &base[9]);
    EXPECT_EQ(out[3], &base[2]);
}

TEST(GetNormal, IsTheEdgeCrossProductOverSixteen) {
    struct Case {
        Vertex a, b, c, n;
    } cases[] = {
        {{0, 0, 0}, {16, 0, 0}, {0, 16, 0}, {0, 0, 16}},
        {{0, 0, 0}, {0, 16, 0}, {16, 0, 0}, {0, 0, -16}},
        {{0, 0, 0}, {16, 0, 0}, {32, 0, 0}, {0, 0, 0}}, // collinear
        {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 0}},   // 1 >> 4
        {{0, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 0, -1}}, // -1 >> 4 rounds down
        // Face (6, 0) of the torus at angles (0, 0): ring 6 and ring 7 at the outer
        // equator and ring 7 one step up the tube, in camera space.
        {{0, 0, 11600}, {848, 0, 11951}, {653, 380, 12147}, {-8337, -14666, 20140}},
    };
    for (const auto& c : cases) {
        Vertex n{};
        GetNormal(&n, &c.a, &c.b, &c.c);
        EXPECT_EQ(n.x, c.n.x);
        EXPECT_EQ(n.y, c.n.y);
        EXPECT_EQ(n.z, c.n.z);
    }
}

// Products keep their low 32 bits: (65536, 0, 0) x (0, 65536, 0) is 2^32, which is 0,
// and 46341^2 = 2147488281 wraps to -2147479015, shifted down to -134217439.
TEST(GetNormal, ProductsWrapIn32Bits) {
    Vertex a{0, 0, 0}, b{65536, 0, 0}, c{0, 65536, 0}, n{};
    GetNormal(&n, &a, &b, &c);
    EXPECT_EQ(n.z, 0);
    Vertex d{46341, 0, 0}, e{0, 46341, 0};
    GetNormal(&n, &a, &d, &e);
    EXPECT_EQ(n.z, -134217439);
}

TEST(NormalShade, LightsAlongTheViewDirection) {
    initTables();
    struct Case {
        Vertex n;
        int shade;
    } cases[] = {
        {{0, 0, 1024}, 62},           // L = 2^20: r = 62
        {{0, 0, 2048}, 62},           // r = 31
        {{0, 0, 16384}, 48},          // r = 3
        {{0, 0, 1023}, 0},            // L < 2^20: r = 0
        {{500, 500, 500}, 0},         // L = 750000
        {{600, 600, 600}, 36},        // L = 1080000: r = 62
        {{0, 0, -5000}, 0},           // turned away
        {{0, 0, 0}, 0},               // collinear first vertices
        {{-8337, -14666, 20140}, 39}, // L = 690216725, entry 658 = 2: 20140 * 2 >> 10
        // The squared length wraps negative: read as entry 0 rather than before the table.
        {{46341, 0, 100}, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(NormalShade(&c.n), c.shade) << c.n.x << "," << c.n.y << "," << c.n.z;
}

// One table entry per 2^20 of squared length: a normal just past a step is lit more
// than 62, by up to sqrt(2) at the first step.
TEST(NormalShade, FollowsTheTableSteps) {
    initTables();
    struct Case {
        Vertex n;
        int shade;
    } cases[] = {
        {{0, 1023, 1000}, 60}, // L = 2046529: entry 1 = 62, 1000 * 62 >> 10
        {{0, 0, 4095}, 63},    // L = 16769025: entry 15 = 16, 4095 * 16 >> 10
        {{0, 0, 1448}, 87},    // L = 2096704: entry 1 = 62, 1448 * 62 >> 10
    };
    for (const auto& c : cases) EXPECT_EQ(NormalShade(&c.n), c.shade) << c.n.x << "," << c.n.y << "," << c.n.z;
}

TEST(IsFrontFace, ComparesZStrictly) {
    struct Case {
        int32_t z;
        float t;
        int16_t front;
    } cases[] = {{0, 0.0f, 0},
                 {1, 0.0f, 1},
                 {-1, 0.0f, 0},
                 {100, 99.5f, 1},
                 {100, 100.0f, 0},
                 // Exactly converted: 2^24 + 1 is not a float, but it is greater than 2^24.
                 {16777217, 16777216.0f, 1},
                 {5, std::numeric_limits<float>::quiet_NaN(), 0}};
    for (auto c : cases) {
        Vertex v{0, 0, c.z};
        EXPECT_EQ(IsFrontFace(&v, c.t), c.front) << c.z << " vs " << c.t;
    }
}

} // namespace
