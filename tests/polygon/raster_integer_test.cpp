// The fillers for whole-pixel vertices: renderPolygon4 (16.16 position), renderPolygon2
// (quotient and remainder), renderPolygon and renderTriangle (error term).
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "polygon/raster.h"
#include "raster_fixture.h"

using namespace rastertest;

namespace {

using Filler = void (*)(ScreenVertex* const*, int16_t, uint8_t);

void triangleOf(ScreenVertex* const* p, int16_t, uint8_t colour) { renderTriangle(p[0], p[1], p[2], colour); }

Spans draw(Screen& s, Filler f, const Poly& poly, uint8_t colour = 15) {
    s.clear();
    f(poly.data(), poly.count(), colour);
    return s.spans();
}

// ---- references, from the coverage rule and each stepper's rounding ---------------------
// An edge covers the rows from its top y to the row above its bottom y; its x in the
// row n rows below the top is:

// 16.16 with the slope truncated toward zero, the column rounded down.
int fixedX(const Edge& e, int n) {
    int64_t slope = int64_t(e.x1 - e.x0) * 65536 / (e.y1 - e.y0);
    return int(floorDiv(int64_t(e.x0) * 65536 + n * slope, 65536));
}
// The exact x rounded to the nearest column, a half toward the start vertex.
int nearestX(const Edge& e, int n) {
    int dx = e.x1 - e.x0, dy = e.y1 - e.y0, a = std::abs(dx), s = dx < 0 ? -1 : 1;
    return e.x0 + s * int(ceilDiv(int64_t(n) * a - dy / 2, dy));
}
// Steep edges as nearestX; flat ones on the last column that a line from the start
// vertex draws in the row above.
int errorX(const Edge& e, int n) {
    int dx = e.x1 - e.x0, dy = e.y1 - e.y0, a = std::abs(dx), s = dx < 0 ? -1 : 1;
    if (a < dy) return nearestX(e, n);
    if (n == 0) return e.x0;
    return e.x0 + s * int(floorDiv(a / 2 + int64_t(n - 1) * a, dy) + 1);
}

using XAt = int (*)(const Edge&, int);

// Row r's span runs from the left edge's x up to the right edge's, exclusive.
Spans reference(const Poly& poly, XAt xAt) {
    std::vector<Edge> left, right;
    chains(poly, left, right);
    auto at = [&](const std::vector<Edge>& side, int r, int* x) {
        for (const Edge& e : side)
            if (e.y0 <= r && r < e.y1) {
                *x = xAt(e, r - e.y0);
                return true;
            }
        return false;
    };
    int top = poly.v[0].y, bottom = top;
    for (auto& v : poly.v) bottom = std::max(bottom, int(v.y));
    Spans out;
    for (int r = top; r < bottom; ++r) {
        int xl, xr;
        if (at(left, r, &xl) && at(right, r, &xr)) out.push_back({xl, r, xr - xl});
    }
    return nonEmpty(out);
}

struct Named {
    const char* name;
    Filler fill;
    XAt x;
};
const Named polygonFillers[] = {
    {"renderPolygon4", renderPolygon4, fixedX},
    {"renderPolygon2", renderPolygon2, nearestX},
    {"renderPolygon", renderPolygon, errorX},
};

Spans rows(std::initializer_list<std::array<int, 3>> xs) {
    Spans out;
    for (auto& s : xs) out.push_back({s[0], s[1], s[2]});
    return out;
}

} // namespace

// The worked triangles: where the three ways of carrying x part company.
TEST(IntegerFillers, WorkedTriangles) {
    Screen s;
    Spans apex;
    for (int r = 1; r <= 9; ++r) apex.push_back({10 - r, r, 2 * r});
    struct Case {
        Poly poly;
        Spans fixed, quotient, error; // renderPolygon4, renderPolygon2, renderPolygon/Triangle
    } cases[] = {
        {{{10, 0}, {0, 10}, {20, 10}}, apex, apex, apex},
        // right edge of 2.5 columns per row
        {{{0, 0}, {0, 4}, {10, 4}},
         rows({{0, 1, 2}, {0, 2, 5}, {0, 3, 7}}),
         rows({{0, 1, 2}, {0, 2, 5}, {0, 3, 7}}),
         rows({{0, 1, 2}, {0, 2, 4}, {0, 3, 7}})},
        // 2.5 columns per row to both sides
        {{{10, 0}, {0, 4}, {20, 4}},
         rows({{7, 1, 5}, {5, 2, 10}, {2, 3, 15}}),
         rows({{8, 1, 4}, {5, 2, 10}, {3, 3, 14}}),
         rows({{8, 1, 4}, {6, 2, 8}, {3, 3, 14}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.poly.str());
        EXPECT_EQ(draw(s, renderPolygon4, c.poly), c.fixed);
        EXPECT_EQ(draw(s, renderPolygon2, c.poly), c.quotient);
        EXPECT_EQ(draw(s, renderPolygon, c.poly), c.error);
        EXPECT_EQ(draw(s, triangleOf, c.poly), c.error);
        EXPECT_EQ(reference(c.poly, fixedX), c.fixed);
        EXPECT_EQ(reference(c.poly, nearestX), c.quotient);
        EXPECT_EQ(reference(c.poly, errorX), c.error);
    }
}

TEST(IntegerFillers, SpansGoThroughTheSpanWriterInTheGivenColour) {
    Screen s;
    Poly tri{{10, 0}, {0, 10}, {20, 10}};
    s.clear();
    renderPolygon(tri.data(), 3, 9);
    EXPECT_EQ(s.pixel(10, 1), 9);
    EXPECT_EQ(s.pixel(1, 9), 9);
    EXPECT_EQ(s.pixel(19, 9), 0);  // the right edge's column is outside
    EXPECT_EQ(s.pixel(10, 0), 0);  // the apex row is empty
    EXPECT_EQ(s.pixel(10, 10), 0); // the bottom row is outside
    EXPECT_EQ(s.strayBytes(), 0);
}

// Every order of the three vertices draws the same, also where the side test's
// products (300 * 199) do not fit in 16 bits, on flat tops and flat bottoms.
TEST(IntegerFillers, TriangleInAnyOrder) {
    Screen s;
    const Poly triangles[] = {
        {{10, 0}, {0, 4}, {20, 4}},   {{0, 0}, {300, 10}, {10, 199}}, {{5, 3}, {40, 3}, {20, 30}},
        {{20, 2}, {3, 30}, {33, 30}}, {{0, 0}, {319, 1}, {2, 199}},   {{100, 50}, {101, 150}, {99, 100}},
    };
    for (const Poly& t : triangles) {
        SCOPED_TRACE(t.str());
        std::array<int, 3> order{0, 1, 2};
        Spans first;
        do {
            s.clear();
            renderTriangle(t.p[order[0]], t.p[order[1]], t.p[order[2]], 15);
            Spans got = s.spans();
            if (order == std::array<int, 3>{0, 1, 2}) {
                first = got;
                EXPECT_FALSE(got.empty());
            } else {
                EXPECT_EQ(got, first) << "order " << order[0] << order[1] << order[2];
            }
        } while (std::next_permutation(order.begin(), order.end()));
    }
    // The large one is the polygon filler's triangle, drawn in walk order.
    Poly large{{0, 0}, {10, 199}, {300, 10}};
    s.clear();
    renderTriangle(large.p[0], large.p[2], large.p[1], 15);
    EXPECT_EQ(s.spans(), reference(large, errorX));
}

TEST(IntegerFillers, NothingToDraw) {
    Screen s;
    ScreenVertex v[3] = {{10, 0, 0, 0}, {0, 10, 0, 0}, {20, 10, 0, 0}};
    // Only the first `count` pointers may be read: the others would fault.
    ScreenVertex* p[3] = {&v[0], nullptr, nullptr};
    ScreenVertex* two[3] = {&v[0], &v[1], nullptr};
    Poly clockwise{{10, 0}, {20, 10}, {0, 10}};
    Poly oneRow{{0, 5}, {3, 5}, {9, 5}};
    Poly sameTop{{5, 5}, {5, 5}, {10, 20}}; // flat top with x_A = x_B
    for (const Named& f : polygonFillers) {
        SCOPED_TRACE(f.name);
        s.clear();
        for (int16_t n : {int16_t(0), int16_t(1), int16_t(-1), int16_t(-32768)}) f.fill(p, n, 15);
        f.fill(two, 2, 15);
        EXPECT_EQ(s.spans(), Spans{});
        EXPECT_EQ(draw(s, f.fill, clockwise), Spans{});
        EXPECT_EQ(draw(s, f.fill, oneRow), Spans{});
    }
    for (const Poly* t : {&oneRow, &sameTop}) {
        s.clear();
        renderTriangle(t->p[0], t->p[1], t->p[2], 15);
        EXPECT_EQ(s.spans(), Spans{}) << t->str();
    }
    EXPECT_EQ(s.strayBytes(), 0);
}

// Vertices far off the page and at the ends of the 16-bit range: the spans wrap inside
// the video segment, every loop ends, nothing outside the adapter's window is touched.
TEST(IntegerFillers, VerticesFarOffThePage) {
    Screen s;
    std::vector<uint8_t> before = s.conventional();
    const Poly polys[] = {
        {{-300, -200}, {-500, 500}, {900, 400}},
        {{-16000, 20}, {-16000, 28}, {16000, 28}, {16000, 20}}, // rows wider than a page
        {{0, -32768}, {-6, 32767}, {7, 32767}},                 // 65535 rows: dy wraps
        {{0, 10}, {-32768, 12}, {32767, 14}},                   // dx wraps
        {{32767, 0}, {-32768, 3}, {32767, 5}},
        {{-32768, -32768}, {-32768, -32760}, {32767, -32760}, {32767, -32768}},
    };
    for (const Poly& poly : polys) {
        SCOPED_TRACE(poly.str());
        for (const Named& f : polygonFillers) f.fill(poly.data(), poly.count(), 15);
        renderTriangle(poly.p[0], poly.p[1], poly.p[2], 15);
        renderTriangle(poly.p[2], poly.p[0], poly.p[1], 15);
    }
    EXPECT_TRUE(s.conventional() == before);
}

// Random convex polygons inside the page: each filler draws exactly its reference's spans.
TEST(IntegerFillers, RandomPolygonsMatchTheCoverageRule) {
    Screen s;
    std::mt19937 rng(5);
    for (int i = 0; i < 2000; ++i) {
        Poly poly = randomConvex(rng, 320, 200, 24);
        for (const Named& f : polygonFillers) {
            Spans got = draw(s, f.fill, poly);
            ASSERT_EQ(got, reference(poly, f.x)) << f.name << " " << poly.str();
        }
    }
}

// renderTriangle, in a random vertex order, draws what renderPolygon draws in walk order.
TEST(IntegerFillers, RandomTrianglesMatchThePolygonFiller) {
    Screen s;
    std::mt19937 rng(7);
    for (int i = 0; i < 2000; ++i) {
        Poly t = randomConvex(rng, 320, 200, 24, 3);
        std::array<int, 3> order{0, 1, 2};
        std::shuffle(order.begin(), order.end(), rng);
        s.clear();
        renderTriangle(t.p[order[0]], t.p[order[1]], t.p[order[2]], 15);
        ASSERT_EQ(s.spans(), reference(t, errorX)) << t.str();
    }
}
