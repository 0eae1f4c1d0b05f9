#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "ega/ega.h"
#include "pc/machine.h"
#include "polygon/polygon.h"
#include "support/machine_fixture.h"
#include "torus_fixture.h"
#include "video/graphics.h"

using polytest::Poly;
using XY = std::array<int16_t, 2>;

namespace {

struct Span {
    int first, width;
    friend bool operator==(const Span&, const Span&) = default;
};
using Spans = std::map<int, Span>; // row -> columns first .. first + width - 1

struct SubpixelTest : ::testing::Test {
    testing_support::ScopedMachine m{pc::Adapter::VGA};
    void SetUp() override { polytest::prepareDrawing(); }

    polytest::PixelWrites draw(const Poly& p, uint8_t colour = 9) {
        return draw(p.p.data(), int16_t(p.p.size()), colour);
    }
    polytest::PixelWrites draw(ScreenVertex* const* p, int16_t n, uint8_t colour) {
        m.trace.start();
        renderPolygonSub3(p, n, colour);
        m.trace.stop();
        return polytest::decodeWrites(m.trace, pageSize);
    }
};

// Rows and column runs of what was written; fails if a row is not one run.
Spans spansOf(const polytest::PixelWrites& w) {
    Spans s;
    for (int y = 0; y < 200; ++y) {
        int first = -1, last = -1;
        for (int x = 0; x < 320; ++x)
            if (w.at(x, y)) {
                if (first < 0) first = x;
                EXPECT_TRUE(last < 0 || last == x - 1) << "row " << y << " has a gap before column " << x;
                last = x;
            }
        if (first >= 0) s[y] = {first, last - first + 1};
    }
    return s;
}

Spans rect(int row0, int row1, int col0, int col1) {
    Spans s;
    for (int r = row0; r <= row1; ++r) s[r] = {col0, col1 - col0 + 1};
    return s;
}

TEST_F(SubpixelTest, TriangleRowsWidenFromTheApex) {
    Poly tri({{160, 0}, {0, 160}, {320, 160}});
    auto w = draw(tri);
    Spans expected;
    for (int r = 0; r <= 9; ++r) expected[r] = {9 - r, 2 * r + 1};
    EXPECT_EQ(spansOf(w), expected);
    EXPECT_EQ(w.total(), 100);
    EXPECT_EQ(w.colourAt(9, 0), 9);
    EXPECT_EQ(testing_support::pixelIndex(m, pageSize, 9, 5), 9); // through the planes too
    EXPECT_EQ(testing_support::pixelIndex(m, pageSize, 3, 5), 0);
}

TEST_F(SubpixelTest, ClockwiseOrderDrawsNothing) {
    Poly tri({{160, 0}, {320, 160}, {0, 160}});
    EXPECT_EQ(draw(tri).total(), 0);
    Poly square({{32, 160}, {96, 160}, {96, 224}, {32, 224}});
    EXPECT_EQ(draw(square).total(), 0);
}

// Sample line 16r + 15, top inclusive and bottom exclusive; columns floor(left) up to
// floor(right) - 1.
TEST_F(SubpixelTest, RectanglesRoundBySampleLineAndColumnFloor) {
    struct Case {
        int16_t x0, x1, y0, y1;
        Spans expected;
    } cases[] = {
        {32, 96, 175, 239, rect(10, 13, 2, 5)},
        {32, 96, 176, 240, rect(11, 14, 2, 5)},
        {32, 96, 175, 240, rect(10, 14, 2, 5)},
        {47, 96, 160, 224, rect(10, 13, 2, 5)},
        {48, 111, 160, 224, rect(10, 13, 3, 5)},
        {33, 95, 160, 224, rect(10, 13, 2, 4)},
        {32, 48, 160, 224, rect(10, 13, 2, 2)}, // one column
        {32, 47, 160, 224, {}},                 // floor(47/16) = 2: width 0, no call
        {32, 96, 160, 175, {}},                 // no sample line inside
        {32, 96, 160, 176, rect(10, 10, 2, 5)},
    };
    for (const auto& c : cases) {
        Poly p({{c.x0, c.y0}, {c.x0, c.y1}, {c.x1, c.y1}, {c.x1, c.y0}});
        auto w = draw(p);
        EXPECT_EQ(spansOf(w), c.expected) << "x " << c.x0 << ".." << c.x1 << " y " << c.y0 << ".." << c.y1;
    }
}

// A flat top is two top vertices; whichever comes first, the horizontal edge is
// passed over and the same rectangle is drawn.
TEST_F(SubpixelTest, FlatTopWorksWithEitherTopVertexFirst) {
    Poly leftFirst({{32, 175}, {32, 239}, {96, 239}, {96, 175}});
    Poly rightFirst({{96, 175}, {32, 175}, {32, 239}, {96, 239}});
    EXPECT_EQ(spansOf(draw(leftFirst)), rect(10, 13, 2, 5));
    EXPECT_EQ(spansOf(draw(rightFirst)), rect(10, 13, 2, 5));
    // Apex at the bottom: row 12 (sample line 207) is narrower than a pixel there,
    // 198.1 to 201.9 in 1/16 pixel, both in column 12: width 0.
    Poly flatTri({{300, 50}, {100, 50}, {200, 210}});
    Spans s = spansOf(draw(flatTri));
    ASSERT_FALSE(s.empty());
    EXPECT_EQ(s.begin()->first, 3);
    EXPECT_EQ(s.rbegin()->first, 11);
    EXPECT_EQ(s[3], (Span{6, 12})); // sample 63: 108.1 .. 291.9, columns 6 .. 17
}

// The apex on a sample line (175 = 16 * 10 + 15): both sides start there, so row 10
// has width 0 and gets no call at all; rows 11 to 19 are drawn.
TEST_F(SubpixelTest, ApexOnASampleLineMakesNoEmptyCall) {
    Poly tri({{160, 175}, {0, 335}, {320, 335}});
    m.trace.start();
    renderPolygonSub3(tri.p.data(), 3, 9);
    m.trace.stop();
    Spans s = spansOf(polytest::decodeWrites(m.trace, pageSize));
    ASSERT_FALSE(s.empty());
    EXPECT_EQ(s.begin()->first, 11);
    EXPECT_EQ(s.rbegin()->first, 19);
    EXPECT_EQ(s[11], (Span{9, 2}));
    EXPECT_EQ(s[19], (Span{1, 18}));
    for (const auto& a : m.trace.log)
        if (a.kind == pc::Access::Read || a.kind == pc::Access::Write) {
            uint32_t row = (a.address - 0xA0000u - pageSize) / 40;
            EXPECT_NE(row, 10u) << "an access to row 10";
        }
}

TEST_F(SubpixelTest, FewerThanThreeVerticesDrawAndReadNothing) {
    for (int16_t n : {-5, -1, 0, 1, 2}) {
        // Exactly max(n, 0) pointers: a read beyond them would leave the allocation.
        std::vector<ScreenVertex> v(n > 0 ? n : 0, ScreenVertex{100, 100, 0, 0});
        std::vector<ScreenVertex*> p;
        for (auto& s : v) p.push_back(&s);
        m.trace.start();
        renderPolygonSub3(p.empty() ? nullptr : p.data(), n, 9);
        m.trace.stop();
        EXPECT_TRUE(m.trace.log.empty()) << "count " << n;
    }
}

// Two triangles that share an edge, in different colours: every pixel of their union
// is written exactly once, whatever the slope and subpixel position of the edge.
TEST_F(SubpixelTest, SharedEdgeWritesEveryPixelOnce) {
    const std::array<XY, 4> quads[] = {
        {{{1005, 903}, {811, 1500}, {1490, 1811}, {1810, 1107}}},
        {{{2003, 1000}, {1600, 1433}, {2901, 2607}, {3333, 1010}}},
        {{{1600, 870}, {1599, 2870}, {1617, 2871}, {1618, 880}}},
        {{{900, 1000}, {905, 1016}, {4300, 1031}, {4290, 1001}}},
    };
    for (const auto& q : quads) {
        // Split along the diagonal 0-2: (0, 1, 2) and (0, 2, 3), each top first.
        Poly a({q[0], q[1], q[2]});
        Poly b({q[0], q[2], q[3]});
        m.trace.start();
        renderPolygonSub3(a.p.data(), 3, 4);
        renderPolygonSub3(b.p.data(), 3, 10);
        m.trace.stop();
        auto w = polytest::decodeWrites(m.trace, pageSize);
        int colourA = 0, colourB = 0;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 320; ++x) {
                ASSERT_LE(w.at(x, y), 1) << "pixel " << x << "," << y << " written twice";
                colourA += w.colourAt(x, y) == 4;
                colourB += w.colourAt(x, y) == 10;
            }
        EXPECT_GT(colourA, 0);
        EXPECT_GT(colourB, 0);
        // The union is exactly the quad drawn in one piece.
        Poly whole({q[0], q[1], q[2], q[3]});
        EXPECT_EQ(spansOf(w), spansOf(draw(whole)));
    }
}

// A fan of six triangles around an inner point covers the hexagon once, with no gap
// along any of the six inner edges.
TEST_F(SubpixelTest, FanAroundAPointCoversItsHullOnce) {
    const XY c{2005, 1603};
    const XY rim[6] = {{2011, 901}, {1207, 1298}, {1250, 2233}, {1999, 2790}, {2807, 2201}, {2888, 1177}};
    m.trace.start();
    for (int k = 0; k < 6; ++k) {
        XY p = rim[k], q = rim[(k + 1) % 6];
        // Counter-clockwise on the screen, topmost vertex first.
        std::array<XY, 3> t{c, p, q};
        int top = 0;
        for (int i = 1; i < 3; ++i)
            if (t[i][1] < t[top][1]) top = i;
        Poly tri({t[top], t[(top + 1) % 3], t[(top + 2) % 3]});
        renderPolygonSub3(tri.p.data(), 3, uint8_t(k + 1));
    }
    m.trace.stop();
    auto fan = polytest::decodeWrites(m.trace, pageSize);
    for (int i = 0; i < 320 * 200; ++i) ASSERT_LE(fan.count[i], 1) << "pixel " << i % 320 << "," << i / 320;
    Poly hull({rim[0], rim[1], rim[2], rim[3], rim[4], rim[5]});
    EXPECT_EQ(spansOf(fan), spansOf(draw(hull)));
}

TEST_F(SubpixelTest, FixedColourEntryDrawsTheSameSpansIn255) {
    const std::initializer_list<XY> shapes[] = {
        {{160, 0}, {0, 160}, {320, 160}},
        {{1005, 903}, {811, 1500}, {1490, 1811}, {1810, 1107}},
        {{96, 175}, {32, 175}, {32, 239}, {96, 239}},
    };
    for (const auto& s : shapes) {
        Poly p(s);
        auto general = draw(p, 255);
        m.trace.start();
        renderPolygonSubAsm(p.p.data(), int16_t(p.p.size()));
        m.trace.stop();
        auto fixed = polytest::decodeWrites(m.trace, pageSize);
        EXPECT_EQ(fixed.count, general.count);
        EXPECT_EQ(fixed.colour, general.colour);
        EXPECT_GT(fixed.total(), 0);
    }
}

// Spans go through the real writer: the run of row 0 of the triangle (column 9, one
// pixel) is a left part with mask 0x40 at byte 1, read before it is written.
TEST_F(SubpixelTest, SpansGoThroughTheSpanWriter) {
    Poly tri({{160, 0}, {0, 160}, {320, 160}});
    m.trace.start();
    renderPolygonSub3(tri.p.data(), 3, 9);
    m.trace.stop();
    auto reads = testing_support::accessesOf(m.trace, pc::Access::Read);
    auto writes = testing_support::accessesOf(m.trace, pc::Access::Write);
    ASSERT_FALSE(reads.empty());
    ASSERT_FALSE(writes.empty());
    EXPECT_EQ(reads[0].address, 0xA0000u + pageSize + 1);
    EXPECT_EQ(writes[0].address, 0xA0000u + pageSize + 1);
    EXPECT_EQ(writes[0].value, 9u);
    EXPECT_EQ(enabledBits, 0xE0); // the last part: row 9, columns 16..18 of byte 2
}

} // namespace
