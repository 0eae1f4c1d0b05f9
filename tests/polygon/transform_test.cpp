#include <gtest/gtest.h>

#include "geometry/tables.h"
#include "polygon/polygon.h"
#include "torus_fixture.h"

using polytest::OwnedMesh;

namespace {

struct TransformTest : ::testing::Test {
    void SetUp() override { initTables(); }
};

// A one-vertex-per-group mesh of 8 vertices, for single-vertex cases.
struct Single {
    OwnedMesh mesh{8, {}, 0};
    explicit Single(Vertex v) {
        for (int i = 0; i < 8; ++i) mesh.m.vertices[i] = v;
    }
};

TEST_F(TransformTest, RotatesDividesByFourAndPushesAway) {
    // sa = sint(a), ca = cost(a): a = 1024 is a quarter turn about z (x' = -y, y' = x),
    // b = 1024 a quarter turn about x (y'' = -z, z'' = y'); both floor-divided by 4.
    struct Case {
        int16_t a, b;
        Vertex in, cam;
        int16_t sx, sy;
    } cases[] = {
        {0, 0, {4800, 0, 0}, {1200, 0, 12800}, 3760, 1600},
        {0, 0, {0, 0, -3694}, {0, 0, 12800 - 924}, 2560, 1600}, // -923.5 rounds down
        {0, 0, {-3, 5, 7}, {-1, 1, 12801}, 2559, 1601},
        {1024, 0, {100, 200, 40}, {-50, 25, 12810}, 2510, 1625},
        {0, 1024, {100, 200, 40}, {25, -10, 12850}, 2585, 1590},
        {1024, 1024, {100, 200, 40}, {-50, -10, 12825}, 2510, 1590},
        // Only the low 16 bits of the model coordinates count.
        {0, 0, {0x10000 + 400, -0x20000 + 800, 0x30000}, {100, 200, 12800}, 2660, 1800},
    };
    for (const auto& c : cases) {
        Single s(c.in);
        TransformPolySort(&s.mesh.m, c.a, c.b);
        const Vertex& v = transPoly[0];
        EXPECT_EQ(v.x, c.cam.x) << "a " << c.a << " b " << c.b << " vertex " << c.in.x << "," << c.in.y << ","
                                << c.in.z;
        EXPECT_EQ(v.y, c.cam.y) << "a " << c.a << " b " << c.b;
        EXPECT_EQ(v.z, c.cam.z) << "a " << c.a << " b " << c.b;
        EXPECT_EQ(s.mesh.m.transformed[0].x, c.sx) << "a " << c.a << " b " << c.b;
        EXPECT_EQ(s.mesh.m.transformed[0].y, c.sy) << "a " << c.a << " b " << c.b;
    }
}

// The rotated y is cut to 16 bits before the second rotation: at a = 512 (sa = ca =
// 11585) the vertex (30000, 30000) gives (2 * 11585 * 30000) >> 14 = 42425, which
// wraps to -23111 before it is turned about x.
TEST_F(TransformTest, FirstRotationWrapsIn16Bits) {
    Single s({30000, 30000, 0});
    TransformPolySort(&s.mesh.m, 512, 1024); // b: quarter turn, z'' = y' / 4
    EXPECT_EQ(transPoly[0].z, -5778 + 12800);
    EXPECT_EQ(transPoly[0].x, 0);
}

TEST_F(TransformTest, EquivalentAnglesGiveTheSameResult) {
    OwnedMesh* torus = polytest::demoTorus();
    const int16_t pairs[][4] = {{0, 0, 4096, 4096}, {4095, 4095, -1, -1}, {300, 7, 300 + 8192, 7 - 4096}};
    for (auto p : pairs) {
        TransformPolySort(&torus->m, p[0], p[1]);
        std::vector<ScreenVertex> first(torus->m.transformed, torus->m.transformed + 40);
        TransformPolySort(&torus->m, p[2], p[3]);
        for (int i = 0; i < 40; ++i) {
            EXPECT_EQ(torus->m.transformed[i].x, first[i].x);
            EXPECT_EQ(torus->m.transformed[i].y, first[i].y);
        }
    }
}

TEST_F(TransformTest, TorusGroupSumsAtRest) {
    OwnedMesh* torus = polytest::demoTorus();
    for (int g = 0; g < 8; ++g) avgz[g] = 999999; // whatever the last frame left
    TransformPolySort(&torus->m, 0, 0);
    const int32_t sums[8] = {64000, 66826, 67998, 66826, 64000, 61171, 59998, 61171};
    for (int g = 0; g < 8; ++g) EXPECT_EQ(avgz[g], sums[g]) << "group " << g;
}

// Over every angle pair the demo reaches (both angles equal, steps of 8) the torus
// stays within the depths the projection supports and within the clip window's
// columns, as the rest of the pipeline assumes.
TEST_F(TransformTest, TorusStaysInsideTheSupportedRanges) {
    OwnedMesh* torus = polytest::demoTorus();
    int minZ = 1 << 30, maxZ = -(1 << 30), minX = 1 << 30, maxX = -(1 << 30), minY = 1 << 30, maxY = -(1 << 30);
    for (int t = 0; t < 4096; t += 8) {
        TransformPolySort(&torus->m, int16_t(t), int16_t(t));
        for (int i = 0; i < 40; ++i) {
            minZ = std::min<int>(minZ, transPoly[i].z);
            maxZ = std::max<int>(maxZ, transPoly[i].z);
            minX = std::min<int>(minX, torus->m.transformed[i].x);
            maxX = std::max<int>(maxX, torus->m.transformed[i].x);
            minY = std::min<int>(minY, torus->m.transformed[i].y);
            maxY = std::max<int>(maxY, torus->m.transformed[i].y);
        }
    }
    EXPECT_GE(minZ, 11600);
    EXPECT_LE(maxZ, 14000);
    EXPECT_GE(minX, 1354);
    EXPECT_LE(maxX, 3764);
    EXPECT_GE(minY, 389);
    EXPECT_LE(maxY, 2809);
}

TEST_F(TransformTest, VerticesBeyondTheLastWholeGroupAreLeftAlone) {
    OwnedMesh mesh(12, {}, 0);
    for (int i = 0; i < 12; ++i) {
        mesh.m.vertices[i] = {64 * i, 0, 0};
        mesh.m.transformed[i] = {-7, -7, 5, 6};
    }
    transPoly[8] = transPoly[11] = {1, 2, 3};
    TransformPolySort(&mesh.m, 0, 0);
    for (int g = 0; g < 8; ++g) {
        EXPECT_EQ(transPoly[g].x, 16 * g) << "vertex " << g;
        EXPECT_EQ(avgz[g], 12800) << "group " << g; // one vertex per group
    }
    for (int i = 8; i < 12; ++i) {
        EXPECT_EQ(mesh.m.transformed[i].x, -7) << "vertex " << i;
        EXPECT_EQ(mesh.m.transformed[i].y, -7) << "vertex " << i;
    }
    EXPECT_EQ(transPoly[8].x, 1);
    EXPECT_EQ(transPoly[11].z, 3);
    EXPECT_EQ(mesh.m.transformed[0].u, 5); // the attributes are never written
    EXPECT_EQ(mesh.m.transformed[0].v, 6);

    TransformPoly(&mesh.m, 0, 0); // the plain variant takes every vertex
    for (int i = 8; i < 12; ++i) EXPECT_EQ(mesh.m.transformed[i].x, 2560 + 16 * i) << "vertex " << i;
}

TEST_F(TransformTest, FewerThanEightVerticesTransformNothing) {
    OwnedMesh mesh(7, {}, 0);
    for (int i = 0; i < 7; ++i) mesh.m.transformed[i] = {-7, -7, 0, 0};
    for (int g = 0; g < 8; ++g) avgz[g] = 12345;
    TransformPolySort(&mesh.m, 100, 200);
    for (int g = 0; g < 8; ++g) EXPECT_EQ(avgz[g], 0) << "group " << g;
    for (int i = 0; i < 7; ++i) EXPECT_EQ(mesh.m.transformed[i].x, -7);
}

TEST_F(TransformTest, PlainTransformLeavesTheGroupSumsAlone) {
    OwnedMesh* torus = polytest::demoTorus();
    for (int g = 0; g < 8; ++g) avgz[g] = g;
    TransformPoly(&torus->m, 0, 0);
    for (int g = 0; g < 8; ++g) EXPECT_EQ(avgz[g], g);
    EXPECT_EQ(torus->m.transformed[0].x, 3760);
    EXPECT_EQ(transPoly[39].z, 12800 + (-2612 >> 2));
}

// The camera-space scratch holds 256 vertices: a larger mesh has its first 256
// transformed and the rest left alone, instead of writing past the array.
TEST_F(TransformTest, MeshesLargerThanTheScratchStopAtItsEnd) {
    OwnedMesh big(320, {}, 0); // 40 per group: groups 6 and 7 lie partly/wholly beyond
    for (int i = 0; i < 320; ++i) {
        big.m.vertices[i] = {0, 0, 4};
        big.m.transformed[i] = {-7, -7, 0, 0};
    }
    TransformPolySort(&big.m, 0, 0);
    EXPECT_EQ(avgz[5], 40 * 12801);
    EXPECT_EQ(avgz[6], 16 * 12801); // vertices 240..255
    EXPECT_EQ(avgz[7], 0);
    EXPECT_EQ(big.m.transformed[255].x, 2560);
    EXPECT_EQ(big.m.transformed[256].x, -7);
    TransformPoly(&big.m, 0, 0);
    EXPECT_EQ(big.m.transformed[256].x, -7);
}

} // namespace
