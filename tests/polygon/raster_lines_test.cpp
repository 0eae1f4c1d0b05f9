// Line drawers: renderLineDirect on whole pixels (spans for flat lines, pixels for steep
// ones) and renderLineDirectSub in 1/16 pixel (a pixel where the line crosses a pixel
// boundary of its major axis); renderLine and renderLineSub take vertex records.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "polygon/raster.h"
#include "raster_fixture.h"
#include "support/machine_fixture.h"

using namespace rastertest;

namespace {

using Pixels = std::set<std::pair<int, int>>; // (x, y)

Pixels pixelsOf(Screen& s) {
    Pixels out;
    for (const Span& sp : s.spans())
        for (int x = sp.x; x < sp.x + sp.w; ++x) out.insert({x, sp.y});
    return out;
}

Pixels direct(Screen& s, int x1, int y1, int x2, int y2) {
    s.clear();
    renderLineDirect(int16_t(x1), int16_t(y1), int16_t(x2), int16_t(y2), 15);
    return pixelsOf(s);
}

Pixels sub(Screen& s, int x1, int y1, int x2, int y2) {
    s.clear();
    renderLineDirectSub(int16_t(x1), int16_t(y1), int16_t(x2), int16_t(y2), 15);
    return pixelsOf(s);
}

Pixels columnsOnRows(int firstColumn, int step, const std::vector<int>& rows) {
    Pixels out;
    for (size_t i = 0; i < rows.size(); ++i) out.insert({firstColumn + step * int(i), rows[i]});
    return out;
}

// ---- references -------------------------------------------------------------------------
// Whole pixels: every row of a steep line gets one pixel, at the exact x rounded to the
// nearest column (a half toward the start, which is the left end); every column of a
// flat line gets one pixel, on the exact row rounded likewise (a half toward the left
// end's row).
Pixels directReference(int x1, int y1, int x2, int y2) {
    if (x1 > x2) std::swap(x1, x2), std::swap(y1, y2);
    int dx = x2 - x1, dy = y2 - y1, a = std::abs(dy), sy = dy < 0 ? -1 : 1;
    Pixels out;
    if (dx < a) {
        for (int n = 0; n <= a; ++n) out.insert({x1 + int(ceilDiv(int64_t(n) * dx - a / 2, a)), y1 + sy * n});
    } else {
        for (int j = 0; j <= dx; ++j)
            out.insert({x1 + j, y1 + sy * (dx == 0 ? 0 : int(ceilDiv(int64_t(j) * a - dx / 2, dx)))});
    }
    return out;
}

// 1/16 pixel: the pixel boundaries of the major axis crossed between the end points
// (both included) get a pixel each; the minor coordinate there, T subpixels along the
// major axis from the start, is the exact one rounded down to 1/16 pixel, and one
// 1/16 short where the exact one is whole - except on a line that starts on a boundary
// and moves a whole number of 1/16 pixels per pixel, which is carried exactly.
int64_t minorOffset(int64_t t, bool aligned, int64_t minor, int64_t major) {
    if (t == 0 || minor == 0) return 0;
    if (aligned && (16 * minor) % major == 0) return t * minor / major;
    return ceilDiv(t * minor, major) - 1;
}

Pixels subReference(int x1, int y1, int x2, int y2) {
    if (y1 > y2) std::swap(x1, x2), std::swap(y1, y2);
    int dx = x2 - x1, a = std::abs(dx), b = y2 - y1, sx = dx < 0 ? -1 : 1;
    Pixels out;
    if (a < b) {
        if (b < 16) return out;
        for (int r = int(ceilDiv(y1, 16)); 16 * r <= y2; ++r) {
            int64_t x = x1 + sx * minorOffset(16 * r - y1, (y1 & 15) == 0, a, b);
            out.insert({int(floorDiv(x, 16)), r});
        }
    } else {
        if (a < 16) return out;
        int lo = std::min(x1, x2), hi = std::max(x1, x2);
        for (int c = int(ceilDiv(lo, 16)); 16 * c <= hi; ++c) {
            int64_t y = y1 + minorOffset(std::abs(16 * c - x1), (x1 & 15) == 0, b, a);
            out.insert({c, int(floorDiv(y, 16))});
        }
    }
    return out;
}

} // namespace

TEST(Lines, WorkedWholePixelLines) {
    Screen s;
    Pixels flat;
    for (auto [x, y, w] : std::vector<std::array<int, 3>>{{0, 0, 2}, {2, 1, 2}, {4, 2, 3}, {7, 3, 2}, {9, 4, 2}})
        for (int i = 0; i < w; ++i) flat.insert({x + i, y});
    EXPECT_EQ(direct(s, 0, 0, 10, 4), flat);
    EXPECT_EQ(direct(s, 10, 4, 0, 0), flat);
    EXPECT_EQ(s.spans(), (Spans{{0, 0, 2}, {2, 1, 2}, {4, 2, 3}, {7, 3, 2}, {9, 4, 2}}));

    direct(s, 5, 0, 0, 3);
    EXPECT_EQ(s.spans(), (Spans{{5, 0, 1}, {3, 1, 2}, {1, 2, 2}, {0, 3, 1}}));

    Pixels steep{{0, 0}, {0, 1}, {1, 2}, {1, 3}, {1, 4}, {1, 5}, {2, 6}, {2, 7}, {2, 8}, {3, 9}, {3, 10}};
    EXPECT_EQ(direct(s, 0, 0, 3, 10), steep);

    direct(s, 0, 5, 7, 5);
    EXPECT_EQ(s.spans(), (Spans{{0, 5, 8}}));
    direct(s, 0, 0, 0, 0);
    EXPECT_EQ(s.spans(), (Spans{{0, 0, 1}}));

    for (auto [x1, y1, x2, y2] :
         std::vector<std::array<int, 4>>{{0, 0, 10, 4}, {5, 0, 0, 3}, {0, 0, 3, 10}, {0, 5, 7, 5}})
        EXPECT_EQ(directReference(x1, y1, x2, y2), direct(s, x1, y1, x2, y2));
}

// A flat line goes out as one span per row: the byte-aligned run of 8 is one whole-byte
// write, with no read of video memory; a steep line reads and writes once per pixel.
TEST(Lines, FlatLinesAreSpansSteepLinesArePixels) {
    Screen s;
    s.clear();
    s.m.trace.start();
    renderLineDirect(0, 5, 7, 5, 15);
    s.m.trace.stop();
    EXPECT_EQ(testing_support::accessesOf(s.m.trace, pc::Access::Read).size(), 0u);
    EXPECT_EQ(testing_support::accessesOf(s.m.trace, pc::Access::Write).size(), 1u);
    s.m.trace.start();
    renderLineDirect(0, 0, 3, 10, 15);
    s.m.trace.stop();
    EXPECT_EQ(testing_support::accessesOf(s.m.trace, pc::Access::Read).size(), 11u);
    EXPECT_EQ(testing_support::accessesOf(s.m.trace, pc::Access::Write).size(), 11u);
}

TEST(Lines, WorkedSubpixelLines) {
    Screen s;
    const std::vector<int> rows{0, 0, 0, 1, 1, 1, 2, 2, 3, 3, 3};
    // The end point lies in pixel (10, 4), but its exact y is whole: carried one short.
    EXPECT_EQ(sub(s, 0, 0, 160, 64), columnsOnRows(0, 1, rows));
    EXPECT_EQ(sub(s, 160, 0, 0, 64), columnsOnRows(10, -1, rows));
    EXPECT_EQ(sub(s, 0, 64, 160, 0), columnsOnRows(10, -1, rows));
    // The approach moves x from 8 to 16 first.
    EXPECT_EQ(sub(s, 8, 8, 168, 72),
              (Pixels{{1, 0}, {2, 1}, {3, 1}, {4, 1}, {5, 2}, {6, 2}, {7, 3}, {8, 3}, {9, 3}, {10, 4}}));
    EXPECT_EQ(sub(s, 5, 3, 5, 40), (Pixels{{0, 1}, {0, 2}}));
    EXPECT_EQ(sub(s, 5, 3, 5, 18), Pixels{}); // 15 < 16, although row 1's top line is crossed
    // A 45-degree line from a pixel corner moves exactly one pixel per pixel.
    EXPECT_EQ(sub(s, 0, 0, 160, 160), columnsOnRows(0, 1, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));

    // 200 columns and 190 rows: 16 * 3040 does not fit 16 bits; the rows still rise
    // steadily from 0 to 189.
    Pixels longLine = sub(s, 0, 0, 3200, 3040);
    ASSERT_EQ(longLine.size(), 201u);
    int previous = 0, column = 0;
    for (auto [x, y] : std::map<int, int>(longLine.begin(), longLine.end())) {
        EXPECT_EQ(x, column++);
        EXPECT_TRUE(y == previous || y == previous + 1) << x << ", " << y;
        previous = y;
    }
    EXPECT_EQ(*longLine.rbegin(), std::make_pair(200, 189));
    EXPECT_EQ(longLine.begin()->second, 0);

    for (auto [x1, y1, x2, y2] : std::vector<std::array<int, 4>>{
             {0, 0, 160, 64}, {160, 0, 0, 64}, {8, 8, 168, 72}, {5, 3, 5, 40}, {5, 3, 5, 18}, {0, 0, 3200, 3040}})
        EXPECT_EQ(subReference(x1, y1, x2, y2), sub(s, x1, y1, x2, y2));
}

TEST(Lines, VertexEntryPoints) {
    Screen s;
    ScreenVertex a{0, 0, 0, 0}, b{10, 4, 0, 0};
    s.clear();
    renderLine(&a, &b, 15);
    EXPECT_EQ(pixelsOf(s), directReference(0, 0, 10, 4));
    ScreenVertex c{0, 0, 0, 0}, d{160, 64, 0, 0};
    s.clear();
    renderLineSub(&d, &c, 15);
    EXPECT_EQ(pixelsOf(s), subReference(0, 0, 160, 64));
}

// End points far off the page and at the ends of the 16-bit range: the differences
// wrap, every loop ends, and the pixels stay in the video segment.
TEST(Lines, EndPointsFarOffThePage) {
    Screen s;
    std::vector<uint8_t> before = s.conventional();
    const std::array<int, 4> lines[] = {
        {-500, -300, 900, 700},          {-32768, 0, 32767, 3},   {0, -32768, 5, 32767}, {32767, 32767, -32768, -32768},
        {-32768, -32768, -32768, 32767}, {100, 100, -32768, 100}, {-20000, 5, 20000, 9},
    };
    for (auto [x1, y1, x2, y2] : lines) {
        renderLineDirect(int16_t(x1), int16_t(y1), int16_t(x2), int16_t(y2), 15);
        renderLineDirectSub(int16_t(x1), int16_t(y1), int16_t(x2), int16_t(y2), 15);
    }
    EXPECT_TRUE(s.conventional() == before);
}

TEST(Lines, RandomLinesMatchTheReference) {
    Screen s;
    std::mt19937 rng(13);
    for (int i = 0; i < 3000; ++i) {
        int range = i % 3 == 0 ? 12 : 320;
        int ox = std::uniform_int_distribution<int>(0, 320 - range)(rng);
        int oy = std::uniform_int_distribution<int>(0, 200 - std::min(range, 200))(rng);
        std::uniform_int_distribution<int> dx(0, range - 1), dy(0, std::min(range, 200) - 1);
        int x1 = ox + dx(rng), y1 = oy + dy(rng), x2 = ox + dx(rng), y2 = oy + dy(rng);
        ASSERT_EQ(direct(s, x1, y1, x2, y2), directReference(x1, y1, x2, y2))
            << x1 << ", " << y1 << " - " << x2 << ", " << y2;
        // The same in 1/16 pixel, anywhere inside the page's pixels.
        int sx1 = 16 * x1 + int(rng() % 16), sy1 = 16 * y1 + int(rng() % 16);
        int sx2 = 16 * x2 + int(rng() % 16), sy2 = 16 * y2 + int(rng() % 16);
        if (i % 5 == 0) sx1 &= ~15; // starts on a boundary
        if (i % 7 == 0) sy1 &= ~15;
        ASSERT_EQ(sub(s, sx1, sy1, sx2, sy2), subReference(sx1, sy1, sx2, sy2))
            << sx1 << ", " << sy1 << " - " << sx2 << ", " << sy2;
    }
}
