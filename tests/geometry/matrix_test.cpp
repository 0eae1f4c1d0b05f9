// Fixed-point affine matrices: building from scale, angles and position, chaining, and
// taking a model vertex into camera units.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <random>

#include "geometry/matrix.h"

namespace {

Transform identity() { return {1, 1, 1, 0, 0, 0, 0, 0, 0, 1}; }

void expectRow(const Matrix m, int row, std::array<int32_t, 4> want) {
    for (int j = 0; j < 4; ++j) EXPECT_EQ(m[row][j], want[j]) << "row " << row << " column " << j;
}

std::array<int16_t, 3> apply(const Matrix m, Vertex v) {
    std::array<int16_t, 3> out{};
    MatrixMulVec3(out.data(), &v, m);
    return out;
}

bool same(const Matrix a, const Matrix b) { return std::memcmp(a, b, sizeof(Matrix)) == 0; }

} // namespace

TEST(Matrix, IdentityTransform) {
    Transform t = identity();
    Matrix m;
    std::memset(m, 0x55, sizeof m);
    GetTransformMatrix(&t, m);
    expectRow(m, 0, {1024, 0, 0, 0});
    expectRow(m, 1, {0, 1024, 0, 0});
    expectRow(m, 2, {0, 0, 1024, 0});
    expectRow(m, 3, {0, 0, 0, 1024});
    EXPECT_EQ(apply(m, {64, 0, 0}), (std::array<int16_t, 3>{16, 0, 0}));
    EXPECT_EQ(apply(m, {0, -64, 640}), (std::array<int16_t, 3>{0, -16, 160}));
    t.posX = 2; // 2048 in row 3: two model units further along x
    GetTransformMatrix(&t, m);
    EXPECT_EQ(m[3][0], 2048);
    EXPECT_EQ(apply(m, {64, 0, 0}), (std::array<int16_t, 3>{48, 0, 0}));
}

TEST(Matrix, QuarterTurnAboutZ) {
    Transform t = identity();
    t.angleZ = float(std::numbers::pi / 2);
    Matrix m;
    GetTransformMatrix(&t, m);
    expectRow(m, 0, {0, 1024, 0, 0});
    expectRow(m, 1, {-1024, 0, 0, 0});
    expectRow(m, 2, {0, 0, 1024, 0});
    EXPECT_EQ(apply(m, {64, 0, 0}), (std::array<int16_t, 3>{0, 16, 0}));
    EXPECT_EQ(apply(m, {0, 64, 0}), (std::array<int16_t, 3>{-16, 0, 0}));
}

// Each single turn goes the way of the frame loop's rotation: about x, y' = y cos - z sin
// and z' = y sin + z cos; about y, x' = x cos + z sin.
TEST(Matrix, QuarterTurnsAboutXAndY) {
    Transform t = identity();
    t.angleX = float(std::numbers::pi / 2);
    Matrix m;
    GetTransformMatrix(&t, m);
    EXPECT_EQ(apply(m, {0, 64, 0}), (std::array<int16_t, 3>{0, 0, 16}));
    EXPECT_EQ(apply(m, {0, 0, 64}), (std::array<int16_t, 3>{0, -16, 0}));
    t = identity();
    t.angleY = float(std::numbers::pi / 2);
    GetTransformMatrix(&t, m);
    EXPECT_EQ(apply(m, {0, 0, 64}), (std::array<int16_t, 3>{16, 0, 0}));
    EXPECT_EQ(apply(m, {64, 0, 0}), (std::array<int16_t, 3>{0, 0, -16}));
}

TEST(Matrix, AspectScalesTheYColumnAndTheYTranslation) {
    Transform t{1.5f, 0.75f, 2, 0.3f, -1.1f, 2.2f, 1, -3, 4, 1};
    Matrix plain, tall;
    GetTransformMatrix(&t, plain);
    t.aspect = 2;
    GetTransformMatrix(&t, tall);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(tall[i][1], 2 * plain[i][1], 1) << i;
        EXPECT_EQ(tall[i][0], plain[i][0]) << i;
        EXPECT_EQ(tall[i][2], plain[i][2]) << i;
    }
    EXPECT_EQ(plain[3][1], -3072);
    EXPECT_EQ(tall[3][1], -6144);
    EXPECT_EQ(tall[3][0], plain[3][0]);
    EXPECT_EQ(tall[3][2], plain[3][2]);
    EXPECT_EQ(tall[3][3], 1024);
}

// The elements against the rotation written out in double precision: they agree to the
// truncation (and the single-precision rounding) of each.
TEST(Matrix, ElementsAreTheScaledRotation) {
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> angle(-4, 4), scale(-3, 3), pos(-50, 50);
    for (int i = 0; i < 200; ++i) {
        Transform t{scale(rng), scale(rng), scale(rng), angle(rng), angle(rng),
                    angle(rng), pos(rng),   pos(rng),   pos(rng),   scale(rng)};
        Matrix m;
        GetTransformMatrix(&t, m);
        double ca = std::cos(t.angleX), sa = std::sin(t.angleX), cb = std::cos(t.angleY), sb = std::sin(t.angleY);
        double cc = std::cos(t.angleZ), sc = std::sin(t.angleZ);
        double sx = t.scaleX, sy = double(t.scaleY) * t.aspect, sz = t.scaleZ;
        double want[3][3] = {
            {cc * cb * sx, sc * cb * sy, -sb * sz},
            {(sa * sb * cc - sc * ca) * sx, (sa * sb * sc + cc * ca) * sy, cb * sa * sz},
            {(cc * ca * sb + sa * sc) * sx, (sc * ca * sb - sa * cc) * sy, cb * ca * sz},
        };
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) ASSERT_NEAR(m[r][c], want[r][c] * 1024, 1.01) << r << c;
        EXPECT_EQ(m[3][0], int32_t(t.posX * 1024.0f));
        EXPECT_EQ(m[0][3] | m[1][3] | m[2][3], 0);
        EXPECT_EQ(m[3][3], 1024);
    }
}

TEST(Matrix, ChainingWithTheIdentityGivesTheMatrixBack) {
    Transform id = identity();
    Matrix one;
    GetTransformMatrix(&id, one);
    std::mt19937 rng(2);
    std::uniform_real_distribution<float> angle(-4, 4), scale(0.1f, 3), pos(-50, 50);
    for (int i = 0; i < 100; ++i) {
        Transform t{scale(rng), scale(rng), scale(rng), angle(rng), angle(rng),
                    angle(rng), pos(rng),   pos(rng),   pos(rng),   1};
        Matrix m, left, right;
        GetTransformMatrix(&t, m);
        MatrixMul(left, one, m);
        MatrixMul(right, m, one);
        EXPECT_TRUE(same(left, m));
        EXPECT_TRUE(same(right, m));
    }
}

// a first, then b: turning a quarter about z twice is a half turn; moving, then turning,
// turns the translation too.
TEST(Matrix, ChainingAppliesTheFirstThenTheSecond) {
    Transform t = identity();
    t.angleZ = float(std::numbers::pi / 2);
    Matrix quarter, half;
    GetTransformMatrix(&t, quarter);
    MatrixMul(half, quarter, quarter);
    expectRow(half, 0, {-1024, 0, 0, 0});
    expectRow(half, 1, {0, -1024, 0, 0});
    expectRow(half, 3, {0, 0, 0, 1024});

    Transform move = identity();
    move.posX = 3;
    Matrix shift, moved;
    GetTransformMatrix(&move, shift);
    MatrixMul(moved, shift, quarter);
    expectRow(moved, 3, {0, 3072, 0, 1024});
    EXPECT_EQ(apply(moved, {64, 0, 0}), (std::array<int16_t, 3>{0, 64, 0}));

    // The result may be written over either input.
    Matrix a, b;
    std::memcpy(a, shift, sizeof a);
    MatrixMul(a, a, quarter);
    EXPECT_TRUE(same(a, moved));
    std::memcpy(b, quarter, sizeof b);
    MatrixMul(b, shift, b);
    EXPECT_TRUE(same(b, moved));
}

// Exact integer arithmetic: 16-bit vertex coordinates and rotation elements, 32-bit
// products and sum, an arithmetic shift (rounding toward minus infinity).
TEST(Matrix, VertexArithmetic) {
    Matrix m = {{1000, -3, 7, 0}, {20, 999, -11, 0}, {-5, 13, 1024, 0}, {-1536, 300, 12800, 1024}};
    Vertex v{-1234, 567, 89};
    std::array<int16_t, 3> out = apply(m, v);
    for (int j = 0; j < 3; ++j) {
        int64_t sum = int64_t(v.x) * m[0][j] + int64_t(v.y) * m[1][j] + int64_t(v.z) * m[2][j] + int64_t(m[3][j]) * 64;
        EXPECT_EQ(out[j], int16_t(std::floor(double(sum) / 4096))) << j;
    }
    // Only the low 16 bits of the coordinates count, and of the result.
    Vertex wide{64 + 65536, 0, 0};
    Matrix id = {{1024, 0, 0, 0}, {0, 1024, 0, 0}, {0, 0, 1024, 0}, {0, 0, 0, 1024}};
    EXPECT_EQ(apply(id, wide), (std::array<int16_t, 3>{16, 0, 0}));
    Matrix far = {{1024, 0, 0, 0}, {0, 1024, 0, 0}, {0, 0, 1024, 0}, {4096 * 1024, 0, 0, 1024}};
    EXPECT_EQ(apply(far, {0, 0, 0})[0], int16_t(4096 * 16));
}

// Scales and positions past what 32 bits hold saturate rather than overflow; a NaN
// gives 0.
TEST(Matrix, OutOfRangeValuesStayDefined) {
    Transform t{1e9f, 1, 1, 0, 0, 0, 1e12f, -1e12f, std::nanf(""), 1};
    Matrix m;
    GetTransformMatrix(&t, m);
    EXPECT_EQ(m[0][0], INT32_MAX);
    EXPECT_EQ(m[3][0], INT32_MAX);
    EXPECT_EQ(m[3][1], INT32_MIN);
    EXPECT_EQ(m[3][2], 0);
    Matrix out;
    MatrixMul(out, m, m); // wraps in 32 bits, no trap
    std::array<int16_t, 3> p = apply(m, {32767, -32768, 32767});
    (void)p;
}
