// Matrices are built once, in floating point; chaining and transforming are integer
// only: 16 x 16 -> 32-bit products for the rotation part, 32-bit ones for the
// translation row, arithmetic shifts to take the 1024 back out.
#include "geometry/matrix.h"

#include <cmath>
#include <cstring>

namespace {

// The low 32 bits of a wider result, as the register pair keeps them.
inline int32_t wrap32(int64_t v) { return int32_t(uint32_t(uint64_t(v))); }

// Floating point to fixed point truncates toward zero. A value beyond 32 bits (a huge
// scale or position) saturates and a NaN gives 0, where the bare conversion would be
// undefined; every representable value converts exactly as the bare conversion does.
inline int32_t toFixed(float v) {
    float scaled = v * 1024.0f;
    if (!(scaled == scaled)) return 0;
    if (scaled >= 2147483648.0f) return INT32_MAX;
    if (scaled <= -2147483648.0f) return INT32_MIN;
    return int32_t(scaled);
}

} // namespace

void GetTransformMatrix(const Transform* t, Matrix m) {
    float ca = float(std::cos(double(t->angleX))), sa = float(std::sin(double(t->angleX)));
    float cb = float(std::cos(double(t->angleY))), sb = float(std::sin(double(t->angleY)));
    float cc = float(std::cos(double(t->angleZ))), sc = float(std::sin(double(t->angleZ)));
    float p1 = cc * ca, p2 = cc * cb, p3 = sc * ca, p4 = sa * cc, p5 = sa * sc;
    float sx = t->scaleX, sy = t->scaleY * t->aspect, sz = t->scaleZ;

    // The transpose of Rz * Ry * Rx, each column scaled: x, then y, then z, then scale.
    m[0][0] = toFixed(p2 * sx);
    m[0][1] = toFixed(sc * cb * sy);
    m[0][2] = toFixed(-sb * sz);
    m[0][3] = 0;
    m[1][0] = toFixed((p4 * sb - p3) * sx);
    m[1][1] = toFixed((p5 * sb + p1) * sy);
    m[1][2] = toFixed(cb * sa * sz);
    m[1][3] = 0;
    m[2][0] = toFixed((p1 * sb + p5) * sx);
    m[2][1] = toFixed((p3 * sb - p4) * sy);
    m[2][2] = toFixed(cb * ca * sz);
    m[2][3] = 0;
    m[3][0] = toFixed(t->posX);
    m[3][1] = toFixed(t->posY * t->aspect);
    m[3][2] = toFixed(t->posZ);
    m[3][3] = 1024;
}

void MatrixMul(Matrix out, const Matrix a, const Matrix b) {
    // Built in a scratch matrix and copied at the end, so that out may be a or b.
    Matrix r;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            // Rotation elements are 16-bit values (within +-32767 for scales below 32).
            int64_t sum = 0;
            for (int k = 0; k < 3; ++k) sum += int32_t(int16_t(a[i][k])) * int16_t(b[k][j]);
            r[i][j] = wrap32(sum) >> 10;
        }
        r[i][3] = a[i][3];
    }
    for (int j = 0; j < 4; ++j) {
        // The translation row: full 32-bit elements, the low 32 bits of each product.
        int64_t sum = wrap32(int64_t(b[3][j]) * 1024);
        for (int k = 0; k < 3; ++k) sum += wrap32(int64_t(a[3][k]) * b[k][j]);
        r[3][j] = wrap32(sum) >> 10;
    }
    std::memcpy(out, r, sizeof r);
}

void MatrixMulVec3(int16_t* out, const Vertex* v, const Matrix m) {
    // >> 12 takes out the 1024 and turns 64 model units into 16 camera units; the
    // translation, in model units x 1024, is brought to the same scale by 64.
    int16_t x = int16_t(v->x), y = int16_t(v->y), z = int16_t(v->z);
    for (int j = 0; j < 3; ++j) {
        int64_t sum = int32_t(x) * int16_t(m[0][j]) + int32_t(y) * int16_t(m[1][j]) + int32_t(z) * int16_t(m[2][j]) +
                      int64_t(wrap32(int64_t(m[3][j]) * 64));
        out[j] = int16_t(wrap32(sum) >> 12);
    }
}
