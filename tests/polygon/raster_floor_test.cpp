// Floor division and the fillers built on it: renderPolygon3 (whole pixels),
// renderPolygonSub and renderPolygonSub2 (1/16 pixel, row r sampled at 16r + 15).
#include <gtest/gtest.h>

#include <climits>

#include "polygon/raster.h"
#include "raster_fixture.h"

using namespace rastertest;

namespace {

using Filler = void (*)(ScreenVertex* const*, int16_t, uint8_t);

Spans draw(Screen& s, Filler f, const Poly& poly) {
    s.clear();
    f(poly.data(), poly.count(), 15);
    return s.spans();
}

// The division by repeated subtraction, turn by turn.
void subtractionLoop(int32_t n, int16_t d, int16_t* q, int16_t* r) {
    int32_t t, quot = 0;
    if (n >= 0) {
        for (t = n - d; t >= 0; t -= d) ++quot;
        t += d;
    } else {
        for (t = n; t <= 0; t += d) --quot;
    }
    *q = int16_t(quot);
    *r = int16_t(t);
}

// ---- references ---------------------------------------------------------------------------
// Whole pixels: an edge covers the rows from its top y to the row above its bottom; n rows
// below the top its column is the exact x rounded to nearest, a half toward the left.
int pixelX(const Edge& e, int n) {
    int dx = e.x1 - e.x0, dy = e.y1 - e.y0;
    return e.x0 + int(ceilDiv(int64_t(n) * dx - dy / 2, dy));
}

Spans pixelReference(const Poly& poly) {
    std::vector<Edge> left, right;
    chains(poly, left, right);
    auto at = [&](const std::vector<Edge>& side, int r, int* x) {
        for (const Edge& e : side)
            if (e.y0 <= r && r < e.y1) return *x = pixelX(e, r - e.y0), true;
        return false;
    };
    Spans out;
    for (int r = 0; r < 200; ++r) {
        int xl, xr;
        if (at(left, r, &xl) && at(right, r, &xr)) out.push_back({xl, r, xr - xl});
    }
    return nonEmpty(out);
}

// 1/16 pixel: an edge covers row r when top <= 16r + 15 < bottom. Its position in row r,
// in units of 1/dy column, is N = floor(S / 16) + n * dx, with S = dy times its x at the
// sample line of its first row and n the rows since then. Its column is the last one
// whose left boundary lies strictly left of N / dy, except where the first row's
// position is a whole column reached from a non-negative numerator: that row takes the
// column itself, and so does every row if the edge moves a whole number >= 0 of columns
// per row. The numerator is floor(S / 16) for renderPolygonSub; renderPolygonSub2 leaves
// the vertex's whole columns out of it (dy * (vx >> 4) less).
int subpixelX(const Edge& e, int r, bool wholeInNumerator) {
    int64_t dx = e.x1 - e.x0, dy = e.y1 - e.y0, p = 15 - (e.y0 & 15);
    int64_t n0 = floorDiv(dx * p + dy * e.x0, 16);
    int64_t numerator = wholeInNumerator ? n0 : floorDiv(dx * p + dy * (e.x0 & 15), 16);
    bool exactStart = numerator >= 0 && numerator % dy == 0;
    int rows = r - (e.y0 >> 4);
    int64_t n = n0 + rows * dx;
    bool exact = exactStart && (rows == 0 || (dx >= 0 && dx % dy == 0));
    return int(exact ? n / dy : ceilDiv(n, dy) - 1);
}

Spans subpixelReference(const Poly& poly, bool wholeInNumerator) {
    std::vector<Edge> left, right;
    chains(poly, left, right);
    auto at = [&](const std::vector<Edge>& side, int r, int* x) {
        for (const Edge& e : side)
            if (e.y0 <= 16 * r + 15 && 16 * r + 15 < e.y1) return *x = subpixelX(e, r, wholeInNumerator), true;
        return false;
    };
    Spans out;
    for (int r = 0; r < 200; ++r) {
        int xl, xr;
        if (at(left, r, &xl) && at(right, r, &xr)) out.push_back({xl, r, xr - xl});
    }
    return nonEmpty(out);
}

} // namespace

TEST(FloorDivMod, WorkedResults) {
    struct Case {
        int32_t n;
        int16_t d;
        int16_t q, r;   // FloorDivMod
        int16_t q2, r2; // FloorDivMod2
    } cases[] = {
        {7, 3, 2, 1, 2, 1},
        {-7, 3, -3, 2, -3, 2},
        {-1, 4, -1, 3, -1, 3},
        {0, 5, 0, 0, 0, 0},
        {-6, 3, -3, 3, -2, 0},
        {-4, 4, -2, 4, -1, 0}, // negative multiples
        {6, 3, 2, 0, 2, 0},
        {1, 1, 1, 0, 1, 0},
        {-1, 1, -2, 1, -1, 0},
        // a divisor below 1 would never end the subtraction: 0 and 0
        {7, 0, 0, 0, 0, 0},
        {-7, 0, 0, 0, 0, 0},
        {7, -3, 0, 0, 0, 0},
        {INT32_MIN, -1, 0, 0, 0, 0},
        {0, -32768, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        int16_t q = 99, r = 99;
        FloorDivMod(c.n, c.d, &q, &r);
        EXPECT_EQ(q, c.q) << c.n << " / " << c.d;
        EXPECT_EQ(r, c.r) << c.n << " / " << c.d;
        q = r = 99;
        FloorDivMod2(c.n, c.d, &q, &r);
        EXPECT_EQ(q, c.q2) << c.n << " / " << c.d;
        EXPECT_EQ(r, c.r2) << c.n << " / " << c.d;
    }
}

// FloorDivMod gives what the subtraction loop gives turn by turn; FloorDivMod2 is the
// exact floor division. Both keep numerator = quotient * divisor + remainder.
TEST(FloorDivMod, AgreesWithTheSubtractionLoopAndTheFloor) {
    std::mt19937 rng(3);
    std::uniform_int_distribution<int32_t> num(-32000, 32000); // quotients fit 16 bits
    std::uniform_int_distribution<int> div(1, 400);
    for (int i = 0; i < 20000; ++i) {
        int32_t n = num(rng);
        int16_t d = int16_t(i % 4 == 0 ? div(rng) : 1 + div(rng) % 16);
        if (i % 8 == 1) n = d * (n % 50); // exact multiples, negative ones among them
        int16_t q, r, lq, lr, q2, r2;
        FloorDivMod(n, d, &q, &r);
        subtractionLoop(n, d, &lq, &lr);
        ASSERT_EQ(q, lq) << n << " / " << d;
        ASSERT_EQ(r, lr) << n << " / " << d;
        FloorDivMod2(n, d, &q2, &r2);
        ASSERT_EQ(q2, int16_t(floorDiv(n, d))) << n << " / " << d;
        ASSERT_EQ(r2, int16_t(n - floorDiv(n, d) * d)) << n << " / " << d;
        ASSERT_EQ(int32_t(q) * d + r, n);
        ASSERT_EQ(int32_t(q2) * d + r2, n);
    }
    // At the ends of the numerator's range the results still keep their low 16 bits.
    int16_t q, r;
    FloorDivMod(INT32_MIN, 1, &q, &r); // 2^31 + 1 turns: quotient -(2^31 + 1)
    EXPECT_EQ(q, -1);
    EXPECT_EQ(r, 1);
    FloorDivMod2(INT32_MIN, 1, &q, &r);
    EXPECT_EQ(q, 0);
    EXPECT_EQ(r, 0);
    FloorDivMod(INT32_MAX, 7, &q, &r);
    EXPECT_EQ(q, int16_t(INT32_MAX / 7));
    EXPECT_EQ(r, INT32_MAX % 7);
}

TEST(FloorFillers, WorkedExamples) {
    Screen s;
    // Edges of 2.5 columns per row to both sides: halves round toward the left.
    Poly tri{{10, 0}, {0, 4}, {20, 4}};
    EXPECT_EQ(draw(s, renderPolygon3, tri), (Spans{{7, 1, 5}, {5, 2, 10}, {2, 3, 15}}));

    // A left edge at x = 0, 0.5, 1, ... 3.5 on the sample lines of rows 0 to 7: a whole x
    // gets the column to its left, except on the edge's first row.
    Poly quad{{0, 15}, {64, 143}, {1600, 143}, {1600, 15}};
    Spans quadRows;
    int left[] = {0, 0, 0, 1, 1, 2, 2, 3};
    for (int r = 0; r < 8; ++r) quadRows.push_back({left[r], r, 100 - left[r]});
    EXPECT_EQ(draw(s, renderPolygonSub, quad), quadRows);
    EXPECT_EQ(draw(s, renderPolygonSub2, quad), quadRows);

    // Where the two subpixel fillers differ: renderPolygonSub2's start numerator is -30
    // with dy = 30, a negative multiple, so its first column comes out one further left.
    Poly sliver{{160, 16}, {128, 46}, {320, 46}};
    EXPECT_EQ(draw(s, renderPolygonSub, sliver), (Spans{{9, 1, 6}}));
    EXPECT_EQ(draw(s, renderPolygonSub2, sliver), (Spans{{8, 1, 7}}));

    for (const Poly* p : {&quad, &sliver}) {
        EXPECT_EQ(subpixelReference(*p, true), draw(s, renderPolygonSub, *p));
        EXPECT_EQ(subpixelReference(*p, false), draw(s, renderPolygonSub2, *p));
    }
    EXPECT_EQ(pixelReference(tri), draw(s, renderPolygon3, tri));
}

TEST(FloorFillers, NothingToDraw) {
    Screen s;
    ScreenVertex v[2] = {{10, 0, 0, 0}, {0, 10, 0, 0}};
    ScreenVertex* p[3] = {&v[0], &v[1], nullptr}; // the third would fault if read
    const Poly clockwise[] = {
        {{10, 0}, {20, 10}, {0, 10}},     // whole pixels
        {{160, 0}, {320, 160}, {0, 160}}, // 1/16 pixel
        {{160, 16}, {320, 200}, {200, 300}, {0, 200}},
    };
    const Poly oneRow[] = {{{0, 5}, {3, 5}, {9, 5}}, {{0, 16}, {100, 20}, {300, 31}}};
    for (Filler f : {renderPolygon3, renderPolygonSub, renderPolygonSub2}) {
        s.clear();
        for (int16_t n : {int16_t(0), int16_t(1), int16_t(2), int16_t(-1), int16_t(-32768)}) f(p, n, 15);
        EXPECT_EQ(s.spans(), Spans{});
        for (const Poly& c : clockwise) EXPECT_EQ(draw(s, f, c), Spans{}) << c.str();
        for (const Poly& c : oneRow) EXPECT_EQ(draw(s, f, c), Spans{}) << c.str();
    }
    EXPECT_EQ(s.strayBytes(), 0);
}

TEST(FloorFillers, VerticesFarOffThePage) {
    Screen s;
    std::vector<uint8_t> before = s.conventional();
    const Poly pixels{{-300, -200}, {-500, 500}, {900, 400}};
    const Poly subpixels{{-5000, -3000}, {-8000, 9000}, {14000, 8000}};
    renderPolygon3(pixels.data(), 3, 15);
    renderPolygonSub(subpixels.data(), 3, 15);
    renderPolygonSub2(subpixels.data(), 3, 15);
    const Poly polys[] = {
        {{-16000, 20}, {-16000, 28}, {16000, 28}, {16000, 20}}, // wider than a page
        {{0, -32768}, {-6, 32767}, {7, 32767}},                 // dy wraps
        {{0, 10}, {-32768, 12}, {32767, 14}},                   // dx wraps
        {{-32768, -32768}, {-32768, -32700}, {32767, -32700}, {32767, -32768}},
    };
    for (const Poly& poly : polys)
        for (Filler f : {renderPolygon3, renderPolygonSub, renderPolygonSub2}) f(poly.data(), poly.count(), 15);
    EXPECT_TRUE(s.conventional() == before);
}

TEST(FloorFillers, RandomPolygonsMatchTheCoverageRule) {
    Screen s;
    std::mt19937 rng(11);
    for (int i = 0; i < 2000; ++i) {
        Poly poly = randomConvex(rng, 320, 200, 24);
        ASSERT_EQ(draw(s, renderPolygon3, poly), pixelReference(poly)) << poly.str();
    }
    int differ = 0;
    for (int i = 0; i < 3000; ++i) {
        // Small ones, with few subpixels per edge, meet the exact and negative multiples.
        Poly poly = randomConvex(rng, 5120, 3200, i % 2 ? 640 : 64);
        Spans sub = draw(s, renderPolygonSub, poly);
        ASSERT_EQ(sub, subpixelReference(poly, true)) << "renderPolygonSub " << poly.str();
        Spans sub2 = draw(s, renderPolygonSub2, poly);
        ASSERT_EQ(sub2, subpixelReference(poly, false)) << "renderPolygonSub2 " << poly.str();
        differ += sub != sub2;
    }
    // The two forms part only on exact multiples; they must meet some, but rarely.
    EXPECT_GT(differ, 0);
    EXPECT_LT(differ, 300);
}
