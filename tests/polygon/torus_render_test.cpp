// The demo's torus drawn through the real span writer on the machine.
#include <gtest/gtest.h>

#include <cstdio>

#include "ega/ega.h"
#include "pc/machine.h"
#include "polygon/polygon.h"
#include "support/machine_fixture.h"
#include "torus_fixture.h"

namespace {

struct TorusRenderTest : ::testing::Test {
    testing_support::ScopedMachine m{pc::Adapter::VGA};
    Mesh* torus = nullptr;
    void SetUp() override {
        polytest::prepareDrawing();
        torus = &polytest::demoTorus()->m;
    }
    void render(int16_t a, int16_t b) {
        polytest::clear3DArea();
        initSpanBuffer();
        RenderMeshSort(torus, a, b);
        renderSpans();
    }
    int pixel(int x, int y) { return testing_support::pixelIndex(m, pageSize, x, y); }
};

// Worked by hand at angles (0, 0), where the ring is seen edge-on and group 6, the ring
// nearest the viewer, is drawn last.
//
// Face (6, 0) joins ring 6 and ring 7 between the outer equator and one step down the
// tube. Its first three vertices in camera space are (0, 0, 11600), (848, 0, 11951)
// and (653, 380, 12147); the fourth is (0, 380, 11876). Projected (depth >> 6 gives
// entries 181, 186, 189, 185 = 1131, 1101, 1083, 1107): (2560, 1600), (3471, 1600),
// (3250, 2001), (2560, 2010): clockwise, so drawn.
// Normal: (-8337, -14666, 20140), squared length 690216725, entry 658 = 2, shade
// 20140 * 2 >> 10 = 39, colour 9.
// Filled from (2560, 1600) down: the left side is the vertical edge x = 2560 (column 160)
// to y 2010, the right side starts at 3471 with slope -221 * 65536 / 401 = -36118 and
// position 3471 * 4096 + (-36118 * 15 >> 4) = 14183355, down to y 2001: rows 100..124.
// The other faces of group 6 are either above row 99 (face (6, 4)) or turned away.
//
// The whole torus lies between y 1188 (ring 6 at the top of the tube) and 2010, and
// between x 1360 and 3760: rows 74..124 and columns 85..234 at most.
TEST_F(TorusRenderTest, EdgeOnAtRestMatchesTheHandWorkedFrontFace) {
    render(0, 0);
    for (int r = 100; r <= 124; ++r) {
        int right = (14183355 - 36118 * (r - 100)) >> 16; // first column not covered
        for (int x = 160; x < right; ++x) ASSERT_EQ(pixel(x, r), 9) << "pixel " << x << "," << r;
    }
    EXPECT_EQ(torus->colors[35], 39); // face (6, 0): the first of the last group drawn

    for (int y = 54; y <= 183; ++y)
        for (int x = 0; x < 320; ++x) {
            bool outside = y < 74 || y > 124 || x < 85 || x > 234;
            if (outside) {
                ASSERT_EQ(pixel(x, y), 0) << "pixel " << x << "," << y;
            }
        }
    // The band is solid across its middle row: no cracks between faces.
    for (int x = 86; x < 234; ++x) EXPECT_NE(pixel(x, 100), 0) << "column " << x;
}

// Every write of a frame lands in the back page's 3D area, inside the clip window.
TEST_F(TorusRenderTest, DrawsOnlyInsideTheClipWindowOfTheBackPage) {
    const int16_t angles[][2] = {{0, 0}, {700, 700}, {1024, 1024}, {2600, 2600}, {3500, 300}};
    for (auto a : angles) {
        polytest::clear3DArea();
        m.trace.start();
        RenderMeshSort(torus, a[0], a[1]);
        m.trace.stop();
        int writes = 0;
        for (const auto& acc : m.trace.log)
            if (acc.kind == pc::Access::Write || acc.kind == pc::Access::Read) {
                uint32_t off = acc.address - 0xA0000u;
                ASSERT_GE(off, pageSize + 54u * 40) << "angles " << a[0] << "," << a[1];
                ASSERT_LT(off + (acc.width == 16 ? 1 : 0), pageSize + 181u * 40) << "angles " << a[0] << "," << a[1];
                writes += acc.kind == pc::Access::Write;
            }
        EXPECT_GT(writes, 500) << "angles " << a[0] << "," << a[1];
    }
}

uint64_t hash3DArea(pc::Machine& m) {
    uint64_t h = 1469598103934665603ull; // FNV-1a over the four planes of rows 54..183
    for (int p = 0; p < 4; ++p)
        for (int off = 2160; off < 2160 + 5200; ++off) {
            h ^= pc::chips(m).vga.planeByte(p, uint16_t(pageSize + off));
            h *= 1099511628211ull;
        }
    return h;
}

// Golden hashes: a regression guard only (what the frames must show is tested above
// and in the scan converter's and clipper's own tests).
TEST_F(TorusRenderTest, FrameHashesAtSeveralAngles) {
    struct Case {
        int16_t a, b;
        uint64_t hash;
    } cases[] = {
        {0, 0, 0x99fd83b9f4b32bb9ull},       {8, 8, 0x2b1350100ff43fafull},       {512, 512, 0xbe805630e4bec303ull},
        {1000, 1000, 0xf50284360de8b709ull}, {2600, 2600, 0x5bfb1e4f6ae70022ull}, {300, 1234, 0x699592ed5a3778ceull},
    };
    for (auto c : cases) {
        render(c.a, c.b);
        uint64_t h = hash3DArea(m);
        EXPECT_EQ(h, c.hash) << "angles " << c.a << "," << c.b << std::hex << " hash 0x" << h;
    }
}

} // namespace
