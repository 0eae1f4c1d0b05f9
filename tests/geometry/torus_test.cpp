#include <gtest/gtest.h>

#include <vector>

#include "geometry/mesh.h"
#include "geometry/screen_vertex.h"
#include "geometry/tables.h"
#include "geometry/torus.h"

namespace {

// The system never frees a mesh; a test does, so that the leak checker stays quiet.
struct OwnedMesh {
    Mesh m{};
    ~OwnedMesh() {
        delete[] m.vertices;
        delete[] m.transformed;
        delete[] m.indices;
        delete[] m.colors;
    }
};

struct TorusTest : ::testing::Test {
    static void SetUpTestSuite() { initTables(); }
};

TEST_F(TorusTest, DemoTorusHasItsListedRings) {
    OwnedMesh t;
    CreateTorus(&t.m, 25.0f, 50.0f, 5, 4);
    ASSERT_EQ(t.m.vertexCount, 40);
    ASSERT_EQ(t.m.indexCount, 200);
    const Vertex expected[] = {
        // ring 0
        {4800, 0, 0},
        {3694, 1521, 0},
        {1905, 940, 0},
        {1905, -940, 0},
        {3694, -1521, 0},
        // ring 1
        {3394, 0, 3394},
        {2612, 1521, 2612},
        {1347, 940, 1347},
        {1347, -940, 1347},
        {2612, -1521, 2612},
        // ring 2
        {0, 0, 4800},
        {0, 1521, 3694},
        {0, 940, 1905},
        {0, -940, 1905},
        {0, -1521, 3694},
    };
    for (int i = 0; i < 15; ++i) {
        EXPECT_EQ(t.m.vertices[i].x, expected[i].x) << "vertex " << i;
        EXPECT_EQ(t.m.vertices[i].y, expected[i].y) << "vertex " << i;
        EXPECT_EQ(t.m.vertices[i].z, expected[i].z) << "vertex " << i;
    }
}

// The remaining rings follow from the exact formulas, truncated toward zero: ring 4 is
// ring 0 mirrored (x = -4800 ... not rounded to -4801), ring 6 is ring 2 mirrored in z.
TEST_F(TorusTest, OppositeRingsAreTruncatedTowardZero) {
    OwnedMesh t;
    CreateTorus(&t.m, 25.0f, 50.0f, 5, 4);
    const int32_t outer[5] = {4800, 3694, 1905, 1905, 3694};
    const int32_t height[5] = {0, 1521, 940, -940, -1521};
    const int32_t diag[5] = {3394, 2612, 1347, 1347, 2612};
    for (int i = 0; i < 5; ++i) {
        const Vertex& r3 = t.m.vertices[15 + i];
        const Vertex& r4 = t.m.vertices[20 + i];
        const Vertex& r6 = t.m.vertices[30 + i];
        const Vertex& r7 = t.m.vertices[35 + i];
        EXPECT_EQ(r3.x, -diag[i]);
        EXPECT_EQ(r3.z, diag[i]);
        EXPECT_EQ(r4.x, -outer[i]);
        EXPECT_EQ(r4.z, 0);
        EXPECT_EQ(r6.x, 0);
        EXPECT_EQ(r6.z, -outer[i]);
        EXPECT_EQ(r7.x, diag[i]);
        EXPECT_EQ(r7.z, -diag[i]);
        EXPECT_EQ(r6.y, height[i]);
    }
}

TEST_F(TorusTest, DemoTorusIndexListBeginsAndEndsAsListed) {
    OwnedMesh t;
    CreateTorus(&t.m, 25.0f, 50.0f, 5, 4);
    const int16_t head[] = {4, 0, 5, 6, 1, 4, 1, 6, 7, 2};
    for (int i = 0; i < 10; ++i) EXPECT_EQ(t.m.indices[i], head[i]) << "entry " << i;
    const int16_t tail[] = {4, 39, 4, 0, 35};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(t.m.indices[195 + i], tail[i]) << "entry " << 195 + i;
}

// Face j*c1 + i is (4, b + i, n + i, n + i', b + i'): the tube closes on its first
// vertex and the last ring position on ring 0.
TEST_F(TorusTest, EveryFaceIsAQuadOfItsRingAndTheNext) {
    OwnedMesh t;
    CreateTorus(&t.m, 25.0f, 50.0f, 5, 4);
    for (int j = 0; j < 8; ++j)
        for (int i = 0; i < 5; ++i) {
            const int16_t* f = &t.m.indices[5 * (5 * j + i)];
            int b = 5 * j, n = j == 7 ? 0 : 5 * (j + 1), i1 = i == 4 ? 0 : i + 1;
            EXPECT_EQ(f[0], 4);
            EXPECT_EQ(f[1], b + i);
            EXPECT_EQ(f[2], n + i);
            EXPECT_EQ(f[3], n + i1);
            EXPECT_EQ(f[4], b + i1);
        }
}

TEST_F(TorusTest, RingCountIsRaisedToAMultipleOfEight) {
    struct Case {
        int16_t c1, c2;
        int vertices;
    } cases[] = {{5, 4, 40}, {5, 8, 40}, {5, 9, 80}, {5, 0, 0}, {3, 1, 24}, {2, 16, 32}, {0, 8, 0}};
    for (auto c : cases) {
        OwnedMesh t;
        CreateTorus(&t.m, 25.0f, 50.0f, c.c1, c.c2);
        EXPECT_EQ(t.m.vertexCount, c.vertices) << "c1 " << c.c1 << " c2 " << c.c2;
        EXPECT_EQ(t.m.indexCount, 5 * c.vertices) << "c1 " << c.c1 << " c2 " << c.c2;
        EXPECT_NE(t.m.vertices, nullptr);
        EXPECT_NE(t.m.transformed, nullptr);
        EXPECT_NE(t.m.indices, nullptr);
        EXPECT_NE(t.m.colors, nullptr);
    }
}

// Counts that cannot make a mesh (negative, or an index list beyond a 16-bit count)
// give an empty one rather than wrapped counts over short buffers.
TEST_F(TorusTest, ImpossibleCountsBuildAnEmptyMesh) {
    const int16_t cases[][2] = {{-5, 8}, {5, -9}, {-3, -16}, {200, 40}, {32767, 32767}, {5, 32767}};
    for (auto c : cases) {
        OwnedMesh t;
        CreateTorus(&t.m, 25.0f, 50.0f, c[0], c[1]);
        EXPECT_EQ(t.m.vertexCount, 0) << c[0] << " x " << c[1];
        EXPECT_EQ(t.m.indexCount, 0) << c[0] << " x " << c[1];
    }
    OwnedMesh largest; // 5 * 6552 = 32760 entries still fit
    CreateTorus(&largest.m, 25.0f, 50.0f, 819, 8);
    EXPECT_EQ(largest.m.vertexCount, 6552);
    EXPECT_EQ(largest.m.indexCount, 32760);
}

TEST_F(TorusTest, OneVertexAroundTheTubeGivesDegenerateFaces) {
    OwnedMesh t;
    CreateTorus(&t.m, 25.0f, 50.0f, 1, 8);
    ASSERT_EQ(t.m.vertexCount, 8);
    for (int j = 0; j < 8; ++j) {
        const int16_t* f = &t.m.indices[5 * j];
        int n = j == 7 ? 0 : j + 1;
        const int16_t expected[] = {4, int16_t(j), int16_t(n), int16_t(n), int16_t(j)};
        for (int k = 0; k < 5; ++k) EXPECT_EQ(f[k], expected[k]) << "face " << j;
    }
    EXPECT_EQ(t.m.vertices[0].x, 4800); // phi = 0: the outer equator, r2 + r1
    EXPECT_EQ(t.m.vertices[0].y, 0);
}

TEST(MeshBuffers, CreateSetsOnlyItsOwnFields) {
    int16_t indices[1];
    uint8_t colors[1];
    Mesh m{nullptr, nullptr, indices, colors, 0, 77};
    CreateVertexBuffer(&m, 12);
    EXPECT_EQ(m.vertexCount, 12);
    EXPECT_EQ(m.indexCount, 77);
    EXPECT_EQ(m.indices, indices);
    EXPECT_EQ(m.colors, colors);
    delete[] m.vertices;
    delete[] m.transformed;

    Vertex* vertices = reinterpret_cast<Vertex*>(0x10);
    Mesh k{vertices, nullptr, nullptr, colors, 9, 0};
    CreateIndexBuffer(&k, 30);
    EXPECT_EQ(k.indexCount, 30);
    EXPECT_EQ(k.vertexCount, 9);
    EXPECT_EQ(k.vertices, vertices);
    for (int i = 0; i < 30; ++i) k.indices[i] = int16_t(i); // all 30 entries exist
    delete[] k.indices;
}

TEST(MeshBuffers, StubsDoNothing) {
    EXPECT_EQ(IsTransformed(), 0);
    SetTransformed();
    ClearTags();
}

} // namespace
