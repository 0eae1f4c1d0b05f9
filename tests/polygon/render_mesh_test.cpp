#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <vector>

#include "ega/ega.h"
#include "geometry/tables.h"
#include "pc/machine.h"
#include "polygon/polygon.h"
#include "support/machine_fixture.h"
#include "torus_fixture.h"

using polytest::OwnedMesh;

namespace {

// Eight flat quads facing the viewer, one per depth group, each in rows of its own.
// At angles (0, 0) a model point (x, y, z) is the camera point (x/4, y/4, z/4 + 12800),
// so group g's depth is chosen directly: the sums follow the torus's pattern at rest,
// with the same ties, and so the same drawing order 2, 1, 3, 0, 4, 5, 7, 6.
constexpr int32_t groupDepth[8] = {16000, 16706, 17000, 16706, 16000, 15292, 15000, 15292};
// Camera widths, 100 high: normal (0, 0, 100w / 16) and shade n.z * rsqrt(n.z^2) >> 10.
constexpr int32_t groupWidth[8] = {176, 192, 208, 224, 256, 288, 320, 400};
constexpr uint8_t groupShade[8] = {66, 72, 78, 84, 67, 61, 68, 65};

// Group g's rows, projected: 62-66, 72-76, 81-85, 89-93, 97-102, 106-111, 116-121,
// 124-129; each band is told by the gap before it.
int groupOfRow(int row) {
    const int first[8] = {0, 70, 79, 87, 95, 104, 114, 123};
    for (int g = 7; g >= 0; --g)
        if (row >= first[g]) return g;
    return -1;
}

struct Groups {
    OwnedMesh mesh;
    Groups(int extraFaces = 0, int indexEntries = 40)
        : mesh(32, std::vector<int16_t>(indexEntries, 0), 8 + extraFaces) {
        for (int g = 0; g < 8; ++g) {
            int32_t w = groupWidth[g], y0 = -3000 + 700 * g, z = 4 * (groupDepth[g] - 12800);
            Vertex* v = &mesh.m.vertices[4 * g];
            v[0] = {-2 * w, y0, z};
            v[1] = {2 * w, y0, z};
            v[2] = {2 * w, y0 + 400, z};
            v[3] = {-2 * w, y0 + 400, z};
            int16_t* f = &mesh.m.indices[5 * g];
            f[0] = 4;
            for (int k = 0; k < 4; ++k) f[k + 1] = int16_t(4 * g + k);
        }
    }
    void reverse(int g) { std::swap(mesh.m.indices[5 * g + 2], mesh.m.indices[5 * g + 4]); }
};

struct RenderMeshTest : ::testing::Test {
    testing_support::ScopedMachine m{pc::Adapter::VGA};
    void SetUp() override { polytest::prepareDrawing(); }

    template <class F> polytest::PixelWrites traced(F&& f) {
        m.trace.start();
        f();
        m.trace.stop();
        return polytest::decodeWrites(m.trace, pageSize);
    }
};

std::vector<int> groupOrder(const polytest::PixelWrites& w) {
    std::vector<int> order;
    for (int row : w.rowOrder) {
        int g = groupOfRow(row);
        if (order.empty() || order.back() != g) order.push_back(g);
    }
    return order;
}

TEST_F(RenderMeshTest, GroupsAreDrawnFarthestFirstLowerFirstOnTies) {
    Groups s;
    auto w = traced([&] { RenderMeshSort(&s.mesh.m, 0, 0); });
    EXPECT_EQ(groupOrder(w), (std::vector<int>{2, 1, 3, 0, 4, 5, 7, 6}));
    for (int g = 0; g < 8; ++g) EXPECT_EQ(avgz[g], 0) << "group " << g;
}

TEST_F(RenderMeshTest, ShadeBytesFollowDrawingOrder) {
    Groups s;
    for (int k = 0; k < 8; ++k) s.mesh.m.colors[k] = 0xEE;
    auto w = traced([&] { RenderMeshSort(&s.mesh.m, 0, 0); });
    const int order[8] = {2, 1, 3, 0, 4, 5, 7, 6};
    for (int k = 0; k < 8; ++k) EXPECT_EQ(s.mesh.m.colors[k], groupShade[order[k]]) << "position " << k;
    // The fill colour is the shade over 4 (low four bits reach the planes).
    for (int row : w.rowOrder) {
        int g = groupOfRow(row);
        for (int x = 0; x < 320; ++x) {
            if (w.at(x, row)) {
                ASSERT_EQ(w.colourAt(x, row), (groupShade[g] >> 2) & 15) << "row " << row;
            }
        }
    }
}

// A culled face keeps its place: it is shaded and counted, only not drawn.
TEST_F(RenderMeshTest, CulledGroupStillTakesItsShadeSlot) {
    Groups s;
    s.reverse(2); // group 2 now runs counter-clockwise on the screen
    auto w = traced([&] { RenderMeshSort(&s.mesh.m, 0, 0); });
    EXPECT_EQ(groupOrder(w), (std::vector<int>{1, 3, 0, 4, 5, 7, 6}));
    EXPECT_EQ(s.mesh.m.colors[0], 0); // its normal now points at the viewer
    EXPECT_EQ(s.mesh.m.colors[1], groupShade[1]);
    EXPECT_EQ(s.mesh.m.colors[7], groupShade[6]);
}

TEST_F(RenderMeshTest, PlainRendererDrawsInListOrder) {
    Groups s;
    for (int g = 0; g < 8; ++g) avgz[g] = 100 + g;
    auto w = traced([&] { RenderMesh(&s.mesh.m, 0, 0); });
    EXPECT_EQ(groupOrder(w), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
    for (int k = 0; k < 8; ++k) EXPECT_EQ(s.mesh.m.colors[k], groupShade[k]) << "face " << k;
    for (int g = 0; g < 8; ++g) EXPECT_EQ(avgz[g], 100 + g); // no depth groups here
}

// With every sum equal (0 for a mesh of fewer than 8 vertices) group 0 wins all eight
// passes: its slice is drawn eight times.
TEST_F(RenderMeshTest, EqualSumsDrawTheFirstSliceEightTimes) {
    std::vector<int16_t> idx(40, 0);
    for (int g = 0; g < 8; ++g) {
        int16_t face[5] = {4, 0, 1, 2, 3};
        std::copy(face, face + 5, idx.begin() + 5 * g);
    }
    OwnedMesh mesh(4, idx, 8);
    // Not transformed at all: the stale screen positions are drawn as they are.
    const ScreenVertex quad[4] = {{1600, 1600, 0, 0}, {1760, 1600, 0, 0}, {1760, 1760, 0, 0}, {1600, 1760, 0, 0}};
    std::copy(quad, quad + 4, mesh.m.transformed);
    auto w = traced([&] { RenderMeshSort(&mesh.m, 0, 0); });
    EXPECT_EQ(w.at(100, 100), 8);
    EXPECT_EQ(w.at(109, 109), 8);
    EXPECT_EQ(w.total(), 8 * 100);
}

TEST_F(RenderMeshTest, EntriesBeyondTheLastEighthAreNotDrawn) {
    Groups s(1, 45);
    // Face 8 in entries 40..44: group 7's quad again, which would write its rows twice.
    int16_t face[5] = {4, 28, 29, 30, 31};
    std::copy(face, face + 5, s.mesh.m.indices + 40);
    s.mesh.m.colors[8] = 0xAA;
    auto w = traced([&] { RenderMeshSort(&s.mesh.m, 0, 0); });
    for (int i = 0; i < 320 * 200; ++i) ASSERT_LE(w.count[i], 1);
    EXPECT_EQ(s.mesh.m.colors[8], 0xAA);
}

// Faces the scratch arrays cannot hold are skipped rather than written past them: a
// 27-gon does not fit the sorted renderer's 26 entries but fits the plain one's 32;
// a face naming a vertex the mesh does not have is never read.
TEST_F(RenderMeshTest, FacesBeyondTheScratchAreSkipped) {
    std::vector<int16_t> idx;
    idx.push_back(27);
    for (int k = 0; k < 27; ++k) idx.push_back(int16_t(k));
    for (int g = 1; g < 8; ++g) { // whole faces in every eighth: 7 triangles of 4 entries
        for (int t = 0; t < 7; ++t) {
            idx.push_back(3);
            idx.push_back(int16_t(g < 7 ? 0 : 300)); // the last eighth names vertex 300
            idx.push_back(0);
            idx.push_back(0);
        }
    }
    ASSERT_EQ(idx.size(), 8u * 28);
    OwnedMesh mesh(32, idx, 1 + 7 * 7);
    // A convex 27-gon, clockwise on the screen, at depth 12800.
    for (int k = 0; k < 27; ++k) {
        double a = 2 * 3.14159265358979 * k / 27;
        mesh.m.vertices[k] = Vertex{int32_t(4 * 400 * std::cos(a)), int32_t(4 * 400 * std::sin(a)), 0};
    }
    mesh.m.colors[0] = 0xEE;
    auto sorted = traced([&] { RenderMeshSort(&mesh.m, 0, 0); });
    EXPECT_EQ(sorted.total(), 0);
    EXPECT_NE(mesh.m.colors[0], 0xEE); // still shaded from its first three vertices
    auto plain = traced([&] { RenderMesh(&mesh.m, 0, 0); });
    EXPECT_GT(plain.total(), 1800);         // about pi * 25^2 pixels
    EXPECT_EQ(mesh.m.colors[1 + 6 * 7], 0); // the faces naming vertex 300 get shade 0
}

} // namespace
