#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "polygon/polygon.h"
#include "torus_fixture.h"

using polytest::Poly;
using XY = std::array<int16_t, 2>;

namespace {

std::vector<XY> positions(ScreenVertex** poly, int16_t n) {
    std::vector<XY> out;
    for (int i = 0; i < n; ++i) out.push_back({poly[i]->x, poly[i]->y});
    return out;
}

TEST(ClipCode, NamesTheSidesAPointLiesBeyond) {
    struct Case {
        int16_t x, y, code;
    } cases[] = {
        {2000, 1500, 0}, {800, 864, 0}, {4320, 2880, 0},  {799, 1500, 1},     {4321, 1500, 2},    {2000, 863, 4},
        {2000, 2881, 8}, {0, 0, 5},     {5000, 3000, 10}, {-32768, 32767, 9}, {32767, -32768, 6},
    };
    for (auto c : cases) {
        ScreenVertex v{c.x, c.y, 0, 0};
        EXPECT_EQ(getClipCode(&v), c.code) << c.x << "," << c.y;
    }
}

TEST(ClipCode, DepthCodeIsNearOrFar) {
    struct Case {
        int32_t z;
        int16_t code;
    } cases[] = {{799, 16}, {800, 0}, {16000, 0}, {16001, 32}, {-100000, 16}, {100000, 32}};
    for (auto c : cases) {
        Vertex v{-99999, 99999, c.z};
        EXPECT_EQ(getClipCodeZ(&v), c.code) << c.z;
    }
}

TEST(ClipPoly, WorkedExamples) {
    struct Case {
        const char* what;
        std::initializer_list<XY> in;
        std::optional<std::vector<XY>> out;
    } cases[] = {
        {"square through the top",
         {{1600, 800}, {2400, 800}, {2400, 1600}, {1600, 1600}},
         std::vector<XY>{{1600, 1600}, {1600, 864}, {2400, 864}, {2400, 1600}}},
        {"triangle cut by the left stage alone",
         {{0, 1000}, {2000, 1000}, {1000, 2000}},
         std::vector<XY>{{1000, 2000}, {800, 1800}, {800, 1000}, {2000, 1000}}},
        {"quad larger than the window",
         {{0, 0}, {6000, 0}, {6000, 4000}, {0, 4000}},
         std::vector<XY>{{4320, 864}, {4320, 2880}, {800, 2880}, {800, 864}}},
        {"two vertices across the left side",
         {{700, 1000}, {900, 1000}},
         std::vector<XY>{{900, 1000}, {800, 1000}, {800, 1000}}},
        {"two vertices across the right side", {{4000, 1000}, {4400, 1000}}, std::nullopt},
        {"wholly beyond the bottom", {{1000, 2900}, {2000, 2900}, {1500, 4000}}, std::nullopt},
        {"wholly beyond the left, on different rows", {{0, 0}, {799, 1500}, {-5, 3000}}, std::nullopt},
        {"beyond different sides, edges miss the window", {{0, 1000}, {700, 0}, {1000, 0}}, std::nullopt},
        {"vertices on the bounds are inside",
         {{800, 864}, {4320, 864}, {4320, 2880}, {800, 2880}},
         std::vector<XY>{{800, 864}, {4320, 864}, {4320, 2880}, {800, 2880}}},
        // The output starts at the input's last vertex when that one is inside; the
        // horizontal edge is interpolated from cur, (1000, 900).
        {"a corner beyond the left side",
         {{700, 900}, {1000, 900}, {1000, 1200}},
         std::vector<XY>{{1000, 1200}, {800, 1000}, {800, 900}, {1000, 900}}},
        // A slanted edge across the left side, cut from its upper end (614, 1000) at row
        // 1664: from the lower end the rounding gives row 1665.
        {"a slanted edge cut from its upper end",
         {{614, 1000}, {1000, 2379}, {1000, 1000}},
         std::vector<XY>{{1000, 1000}, {800, 1000}, {800, 1664}, {1000, 2379}}},
    };
    for (const auto& c : cases) {
        Poly p(c.in);
        int16_t n = -1;
        ScreenVertex** r = ClipPoly(p.p.data(), int16_t(p.p.size()), &n);
        if (!c.out) {
            EXPECT_EQ(r, nullptr) << c.what;
            EXPECT_EQ(n, -1) << c.what << ": the count is written only for a result";
            continue;
        }
        ASSERT_NE(r, nullptr) << c.what;
        EXPECT_EQ(positions(r, n), *c.out) << c.what;
    }
}

// The square's cut on its left edge is interpolated from (1600, 800) down toward
// (1600, 1600) with t = (64 << 16) / 800 = 5242, and the filler gets the top first.
TEST(ClipPoly, SquareCutReachesTheFillerTopFirst) {
    Poly p({{1600, 800}, {2400, 800}, {2400, 1600}, {1600, 1600}});
    ScreenVertex cut{};
    EXPECT_EQ(clipVertex(&cut, 5242, &p.v[0], &p.v[3]), 0);
    EXPECT_EQ(cut.x, 1600);
    EXPECT_EQ(cut.y, 864);

    int16_t n = 0;
    ScreenVertex** r = ClipPoly(p.p.data(), 4, &n);
    ASSERT_EQ(n, 4);
    EXPECT_EQ(r[1], &newVertices[0]); // created first: the left edge closes the loop first
    ScreenVertex* ordered[4];
    RotatePoly(ordered, r, n, 0);
    EXPECT_EQ(positions(ordered, 4), (std::vector<XY>{{1600, 864}, {1600, 1600}, {2400, 1600}, {2400, 864}}));
}

TEST(ClipPoly, InsidePolygonsPassUnchangedWhateverTheirCount) {
    for (int count = 1; count <= 5; ++count) {
        std::vector<ScreenVertex> v;
        for (int i = 0; i < count; ++i) v.push_back({int16_t(1000 + 100 * i), int16_t(1000 + 37 * i), 0, 0});
        std::vector<ScreenVertex*> p;
        for (auto& s : v) p.push_back(&s);
        int16_t n = 0;
        ScreenVertex** r = ClipPoly(p.data(), int16_t(count), &n);
        ASSERT_EQ(r, vertsbuf) << count;
        ASSERT_EQ(n, count);
        for (int i = 0; i < count; ++i) EXPECT_EQ(r[i], p[i]) << "count " << count << " vertex " << i;
    }
}

TEST(ClipPoly, EmptyOrNegativeCountsYieldNothing) {
    int16_t n = 99;
    EXPECT_EQ(ClipPoly(nullptr, 0, &n), nullptr);
    EXPECT_EQ(ClipPoly(nullptr, -3, &n), nullptr);
    EXPECT_EQ(n, 99);
}

// Each face runs the shared edge its own way; the cut is interpolated from the edge's
// upper end in both, so both faces get the same vertex on the bound.
TEST(ClipPoly, SharedEdgeClippedBothWaysGivesTheSameVertex) {
    const XY edges[][2] = {{{1000, 700}, {1333, 1001}},
                           {{600, 1001}, {1777, 2999}},
                           {{4500, 1234}, {3001, 2345}},
                           {{1234, 2999}, {2345, 2001}}};
    for (auto e : edges) {
        // Two triangles on either side of the edge a-b: (a, b, left) and (b, a, right).
        XY a = e[0], b = e[1];
        XY left{int16_t(std::min(a[0], b[0]) - 300), int16_t((a[1] + b[1]) / 2)};
        XY right{int16_t(std::max(a[0], b[0]) + 300), int16_t((a[1] + b[1]) / 2)};
        Poly one({a, b, left});
        Poly two({b, a, right});
        int16_t n1 = 0, n2 = 0;
        ScreenVertex** r1 = ClipPoly(one.p.data(), 3, &n1);
        ASSERT_NE(r1, nullptr);
        std::vector<XY> cuts1;
        for (int i = 0; i < n1; ++i)
            if (r1[i] >= newVertices && r1[i] < newVertices + clipCapacity) cuts1.push_back({r1[i]->x, r1[i]->y});
        ScreenVertex** r2 = ClipPoly(two.p.data(), 3, &n2);
        ASSERT_NE(r2, nullptr);
        std::vector<XY> cuts2;
        for (int i = 0; i < n2; ++i)
            if (r2[i] >= newVertices && r2[i] < newVertices + clipCapacity) cuts2.push_back({r2[i]->x, r2[i]->y});
        // The cut on a-b itself lies on the line through a and b; find it in both.
        auto onEdge = [&](XY v) {
            int64_t cross = int64_t(b[0] - a[0]) * (v[1] - a[1]) - int64_t(b[1] - a[1]) * (v[0] - a[0]);
            int64_t len = std::max(std::abs(b[0] - a[0]), std::abs(b[1] - a[1]));
            return std::abs(cross) <= 2 * len;
        };
        std::vector<XY> e1, e2;
        for (auto v : cuts1)
            if (onEdge(v)) e1.push_back(v);
        for (auto v : cuts2)
            if (onEdge(v)) e2.push_back(v);
        ASSERT_FALSE(e1.empty()) << a[0] << "," << a[1] << " - " << b[0] << "," << b[1];
        std::sort(e1.begin(), e1.end());
        std::sort(e2.begin(), e2.end());
        EXPECT_EQ(e1, e2) << a[0] << "," << a[1] << " - " << b[0] << "," << b[1];
    }
}

TEST(ClipVertex, InterpolatesWithHalfUpRounding) {
    struct Case {
        XY from, to;
        int32_t t;
        XY out;
    } cases[] = {
        {{0, 0}, {100, -100}, 0, {0, 0}},  {{0, 0}, {100, -100}, 65536, {100, -100}},
        {{0, 0}, {1, -1}, 32768, {1, 0}}, // +0.5 rounds up, -0.5 rounds up too
        {{0, 0}, {3, -3}, 21845, {1, -1}}, {{10, 10}, {-10, 30}, 49152, {-5, 25}},
    };
    for (auto c : cases) {
        ScreenVertex from{c.from[0], c.from[1], 0, 0}, to{c.to[0], c.to[1], 0, 0}, dst{};
        clipVertex(&dst, c.t, &from, &to);
        EXPECT_EQ(dst.x, c.out[0]) << "t " << c.t;
        EXPECT_EQ(dst.y, c.out[1]) << "t " << c.t;
    }
}

// The attributes are interpolated in 32 bits, but the increment is taken as 16 bits:
// across a difference of 40000 the full step wraps to -25536.
TEST(ClipVertex, AttributesStepBySixteenBitIncrements) {
    ScreenVertex from{0, 0, 1000, -1000}, to{0, 0, 41000, 9000}, dst{};
    clipVertex(&dst, 32768, &from, &to);
    EXPECT_EQ(dst.u, 21000);
    EXPECT_EQ(dst.v, 4000);
    clipVertex(&dst, 65536, &from, &to);
    EXPECT_EQ(dst.u, 1000 - 25536);
    EXPECT_EQ(dst.v, 9000);
}

TEST(ClipVertex, ReturnsTheNewVertexCode) {
    ScreenVertex from{0, 0, 0, 0}, to{2000, 2000, 0, 0}, dst{};
    EXPECT_EQ(clipVertex(&dst, 0, &from, &to), 5);
    EXPECT_EQ(clipVertex(&dst, 65536, &from, &to), 0);
}

TEST(ClipVertex, FloatingPointVariantsTruncateAndLeaveAttributes) {
    ScreenVertex from{1000, 1000, 0, 0}, to{2001, 3001, 0, 0};
    ScreenVertex f{0, 0, 77, 88}, d{0, 0, 77, 88};
    EXPECT_EQ(clipVertexFloat(&f, 0.25f, &from, &to), 0);
    EXPECT_EQ(clipVertexDouble(&d, 0.25, &from, &to), 0);
    for (const ScreenVertex* v : {&f, &d}) {
        EXPECT_EQ(v->x, 1250); // 1250.25
        EXPECT_EQ(v->y, 1500); // 1500.25
        EXPECT_EQ(v->u, 77);
        EXPECT_EQ(v->v, 88);
    }
    ScreenVertex left{-1001, 1000, 0, 0};
    EXPECT_EQ(clipVertexDouble(&d, 0.75, &from, &left), 1);
    EXPECT_EQ(d.x, -500); // -500.75 truncated toward zero, not rounded down
    EXPECT_EQ(clipVertexFloat(&f, 0.75f, &from, &left), 1);
    EXPECT_EQ(f.x, -500);
    EXPECT_EQ(clipVertexDouble(&d, 1e300, &from, &to), 5); // no defined value: (0, 0)
    EXPECT_EQ(d.x, 0);
    EXPECT_EQ(d.y, 0);
}

// The buffers hold 64 vertices: a larger input, or a stage that would produce more,
// is dropped instead of written past the arrays; up to 64 still passes.
TEST(ClipPoly, PolygonsBeyondTheBuffersAreDropped) {
    std::vector<ScreenVertex> v(65);
    std::vector<ScreenVertex*> p;
    for (int i = 0; i < 65; ++i) {
        v[i] = {int16_t(1000 + i), int16_t(1000 + (i % 2) * 500), 0, 0};
        p.push_back(&v[i]);
    }
    int16_t n = 0;
    EXPECT_EQ(ClipPoly(p.data(), 64, &n), vertsbuf);
    EXPECT_EQ(n, 64);
    n = 0;
    EXPECT_EQ(ClipPoly(p.data(), 65, &n), nullptr);
    EXPECT_EQ(n, 0);

    // A zig-zag across the left side: every edge crosses it, so the left stage would
    // keep 24 vertices and create 48.
    std::vector<ScreenVertex> z(48);
    std::vector<ScreenVertex*> zp;
    for (int i = 0; i < 48; ++i) {
        z[i] = {int16_t(i % 2 ? 900 : 700), int16_t(1000 + 30 * i), 0, 0};
        zp.push_back(&z[i]);
    }
    EXPECT_EQ(ClipPoly(zp.data(), 48, &n), nullptr);
    // With 40 vertices it fits: 20 kept, 40 created.
    ScreenVertex** r = ClipPoly(zp.data(), 40, &n);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(n, 60);
}

} // namespace
