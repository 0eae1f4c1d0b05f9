// The affinely textured triangle and its fan: rows sampled at 16r + 15 like the torus's
// scan converter, one texel byte per pixel into a linear buffer of 320 bytes per row.
#include <gtest/gtest.h>

#include <cmath>

#include "polygon/raster.h"
#include "raster_fixture.h"

using namespace rastertest;

namespace {

// A machine with a 64 KiB texture and a 64 KiB linear buffer that pBackBuffer points at.
struct Textured : Screen {
    Far<uint8_t> texture, buffer;
    Textured() {
        texture = Far<uint8_t>(farmalloc(65536));
        buffer = Far<uint8_t>(farmalloc(65536));
        pBackBuffer = buffer;
    }
    ~Textured() { pBackBuffer = Far<uint8_t>(0xA000, page); }
    uint8_t* host(Far<uint8_t> p) { return pc::chips(m).memory.bytes() + pc::linear(p.seg, p.off); }
    // Texel (row, column): the low four bits of each, so that a pixel tells which it got.
    void patternTexture() {
        for (int r = 0; r < 256; ++r)
            for (int c = 0; c < 256; ++c) host(texture)[r * 256 + c] = uint8_t((r & 15) << 4 | (c & 15));
    }
    void flatTexture(uint8_t value) { std::memset(host(texture), value, 65536); }
    void clearBuffer() { std::memset(host(buffer), 0, 65536); }
    uint8_t at(int x, int y) { return host(buffer)[y * 320 + x]; }
    // The covered pixels, drawn with a texture of 1s into a cleared buffer.
    Spans coverage(const ScreenVertex* a, const ScreenVertex* b, const ScreenVertex* c) {
        flatTexture(1);
        clearBuffer();
        RenderTriangleSub(a, b, c, texture);
        return bufferSpans();
    }
    Spans bufferSpans() {
        Spans out;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 320; ++x) {
                if (!at(x, y)) continue;
                int start = x;
                while (x < 320 && at(x, y)) ++x;
                out.push_back({start, y, x - start});
            }
        return out;
    }
    std::vector<uint8_t> image() { return std::vector<uint8_t>(host(buffer), host(buffer) + 64000); }
};

ScreenVertex corner(int x, int y, int32_t u, int32_t v) { return {int16_t(x), int16_t(y), u, v}; }

// Rows from A's row to the row above C's; on each, the columns from the left edge's to the
// right edge's, exclusive, each edge a 16.16 position from its upper end's x, pre-stepped
// to the row's sample line with a slope truncated toward zero.
Spans reference(ScreenVertex a, ScreenVertex b, ScreenVertex c) {
    if (a.y > b.y) std::swap(a, b);
    if (a.y > c.y) std::swap(a, c);
    if (b.y > c.y) std::swap(b, c);
    auto column = [](const ScreenVertex& top, const ScreenVertex& bottom, int r) {
        int64_t slope = int64_t(bottom.x - top.x) * 65536 / (bottom.y - top.y);
        int64_t pos = int64_t(top.x) * 4096 + floorDiv(slope * (15 - (top.y & 15)), 16) + (r - (top.y >> 4)) * slope;
        return int(floorDiv(pos, 65536));
    };
    int64_t cross = int64_t(b.x - a.x) * (c.y - a.y) - int64_t(b.y - a.y) * (c.x - a.x);
    bool bLeft = cross < 0; // B left of A-C (y downward)
    Spans out;
    for (int r = a.y >> 4; r < (c.y >> 4); ++r) {
        int longEdge = column(a, c, r);
        int shortEdge = r < (b.y >> 4) ? column(a, b, r) : column(b, c, r);
        int l = bLeft ? shortEdge : longEdge, rr = bLeft ? longEdge : shortEdge;
        out.push_back({l, r, rr - l});
    }
    return nonEmpty(out);
}

} // namespace

// u = 32x and v = 32y: one texel per pixel. Pixel (c, r) takes the texel at the boundary
// one pixel to its right on the row's sample line: texture row r, column c + 1.
TEST(TexturedTriangle, OneTexelPerPixel) {
    Textured t;
    ScreenVertex v[3] = {corner(0, 0, 0, 0), corner(0, 160, 0, 5120), corner(160, 160, 5120, 5120)};
    Spans expected;
    for (int r = 1; r < 10; ++r) expected.push_back({0, r, r});
    int orders[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    for (auto& o : orders) {
        SCOPED_TRACE(testing::Message() << o[0] << o[1] << o[2]);
        EXPECT_EQ(t.coverage(&v[o[0]], &v[o[1]], &v[o[2]]), expected);
        t.patternTexture();
        t.clearBuffer();
        RenderTriangleSub(&v[o[0]], &v[o[1]], &v[o[2]], t.texture);
        for (int r = 1; r < 10; ++r)
            for (int c = 0; c < r; ++c) ASSERT_EQ(t.at(c, r), (r & 15) << 4 | ((c + 1) & 15)) << c << ", " << r;
    }
}

// With three different heights the six orders store the same texels too.
TEST(TexturedTriangle, SixOrdersSameTexels) {
    Textured t;
    t.patternTexture();
    const ScreenVertex triangles[][3] = {
        {corner(40, 3, 1000, 7000), corner(3000, 900, 90000, -4000), corner(900, 2500, -30000, 60000)},
        {corner(2000, 100, 0, 0), corner(100, 1700, 0, 51200), corner(4000, 3100, 125000, 99000)},
    };
    for (auto& tri : triangles) {
        int orders[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
        std::vector<uint8_t> first;
        for (auto& o : orders) {
            t.clearBuffer();
            RenderTriangleSub(&tri[o[0]], &tri[o[1]], &tri[o[2]], t.texture);
            if (first.empty())
                first = t.image();
            else
                EXPECT_TRUE(t.image() == first) << o[0] << o[1] << o[2];
        }
        EXPECT_EQ(t.coverage(&tri[0], &tri[1], &tri[2]), reference(tri[0], tri[1], tri[2]));
    }
}

// u past a multiple of 256 * 512 within a row: the texel column wraps from 255 to 0. So
// it does where u passes the end of 32 bits, 2^32 being a multiple of 2^17.
TEST(TexturedTriangle, TextureCoordinatesWrap) {
    Textured t;
    t.patternTexture();
    for (int32_t base : {251 * 512, int32_t(0x7FFFFFFF - 6 * 512 + 1), -3 * 512}) {
        SCOPED_TRACE(base);
        uint32_t b = uint32_t(base);
        ScreenVertex v[3] = {corner(0, 0, base, 0), corner(0, 160, base, 5120),
                             corner(160, 160, int32_t(b + 5120u), 5120)};
        t.clearBuffer();
        RenderTriangleSub(&v[0], &v[1], &v[2], t.texture);
        int firstColumn = int((b >> 9) & 0xFF);
        for (int r = 1; r < 10; ++r)
            for (int c = 0; c < r; ++c)
                ASSERT_EQ(t.at(c, r), (r & 15) << 4 | ((firstColumn + c + 1) & 255 & 15)) << c << ", " << r;
        // Row 9 runs across the wrap: texel columns ..., 255, 0, ... .
    }
}

TEST(TexturedTriangle, FanAndNothingToDraw) {
    Textured t;
    t.patternTexture();
    ScreenVertex v[4] = {corner(800, 160, 0, 0), corner(160, 1600, 0, 40000), corner(2400, 2900, 60000, 50000),
                         corner(3800, 700, 70000, -3000)};
    ScreenVertex* poly[4] = {&v[0], &v[1], &v[2], &v[3]};
    t.clearBuffer();
    RenderTexPolySub(poly, 4, t.texture);
    std::vector<uint8_t> fan = t.image();
    t.clearBuffer();
    RenderTriangleSub(&v[0], &v[1], &v[2], t.texture);
    RenderTriangleSub(&v[0], &v[2], &v[3], t.texture);
    EXPECT_TRUE(t.image() == fan);
    EXPECT_GT(std::count_if(fan.begin(), fan.end(), [](uint8_t b) { return b != 0; }), 10000);

    // Counts below 3 draw nothing and read no corner; three corners in one pixel row
    // draw nothing either.
    ScreenVertex* none[3] = {nullptr, nullptr, nullptr};
    t.flatTexture(1);
    t.clearBuffer();
    for (int16_t n : {int16_t(2), int16_t(1), int16_t(0), int16_t(-1), int16_t(-32768)})
        RenderTexPolySub(none, n, t.texture);
    ScreenVertex row[3] = {corner(0, 16, 0, 0), corner(900, 31, 0, 0), corner(40, 20, 0, 0)};
    RenderTriangleSub(&row[0], &row[1], &row[2], t.texture);
    EXPECT_EQ(t.bufferSpans(), Spans{});
}

// Corners far off the buffer and coordinates at the ends of 32 bits: every address wraps
// in its segment, so memory outside the buffer's segment stays as it was.
TEST(TexturedTriangle, CornersFarOffTheBuffer) {
    Textured t;
    t.patternTexture();
    t.clearBuffer();
    std::vector<uint8_t> before = t.conventional();
    const ScreenVertex triangles[][3] = {
        {corner(-32768, 0, INT32_MIN, INT32_MAX), corner(32767, 40, INT32_MAX, INT32_MIN), corner(0, 80, 0, 0)},
        {corner(0, -32768, 0, 0), corner(0, 32767, 1 << 30, -(1 << 30)), corner(16, 0, INT32_MAX, 5)},
        {corner(-3000, -2000, 0, 0), corner(-6000, 4000, 5000, 90000), corner(9000, 3000, -70000, 3)},
        {corner(32767, -32768, -1, -1), corner(32767, 32767, INT32_MIN, 0), corner(32760, 32767, 0, INT32_MIN)},
    };
    for (auto& tri : triangles) RenderTriangleSub(&tri[0], &tri[1], &tri[2], t.texture);
    std::vector<uint8_t> after = t.conventional();
    uint32_t start = pc::linear(t.buffer.seg, 0) - 0x500;
    std::fill(before.begin() + start, before.begin() + start + 65536, 0);
    std::fill(after.begin() + start, after.begin() + start + 65536, 0);
    EXPECT_TRUE(after == before);
}

// Random triangles inside the buffer, in random corner order: the covered pixels are the
// reference's, and with u = 32x, v = 32y each pixel's texel is the one at the boundary to
// its right on the sample line, give or take the gradients' rounding (one texel).
TEST(TexturedTriangle, RandomTrianglesMatchTheCoverageRule) {
    Textured t;
    std::mt19937 rng(17);
    int checked = 0;
    for (int i = 0; i < 1500; ++i) {
        Poly p = randomConvex(rng, 5119, 3199, 320, 3);
        ScreenVertex v[3];
        for (int k = 0; k < 3; ++k) v[k] = corner(p.v[k].x, p.v[k].y, 32 * p.v[k].x, 32 * p.v[k].y);
        // Leave out slivers whose middle corner lies within a subpixel of the long edge:
        // there the side the filler takes is a matter of its rounding.
        int64_t cross = int64_t(v[1].x - v[0].x) * (v[2].y - v[0].y) - int64_t(v[1].y - v[0].y) * (v[2].x - v[0].x);
        int64_t len = std::abs(v[2].x - v[0].x) + std::abs(v[2].y - v[0].y) + std::abs(v[1].x - v[0].x) +
                      std::abs(v[1].y - v[0].y);
        if (std::abs(cross) <= 2 * len) continue;
        std::shuffle(v, v + 3, rng);
        Spans got = t.coverage(&v[0], &v[1], &v[2]);
        ASSERT_EQ(got, reference(v[0], v[1], v[2])) << p.str();
        if (std::abs(cross) < 64 * len) continue; // thin: the gradients' error grows
        t.patternTexture();
        t.clearBuffer();
        RenderTriangleSub(&v[0], &v[1], &v[2], t.texture);
        for (const Span& s : got)
            for (int x = s.x; x < s.x + s.w; ++x) {
                int texel = t.at(x, s.y), row = texel >> 4, col = texel & 15;
                double u = 32.0 * 16 * (x + 1) / 512, vv = 32.0 * (16 * s.y + 15) / 512;
                auto near = [](int got, double exact) {
                    int d = (got - int(std::floor(exact))) & 15;
                    return d <= 1 || d == 15;
                };
                ASSERT_TRUE(near(col, u) && near(row, vv))
                    << p.str() << " pixel " << x << ", " << s.y << " texel row " << row << " col " << col;
                ++checked;
            }
    }
    EXPECT_GT(checked, 100000);
}
