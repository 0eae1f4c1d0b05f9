// Affine 4x4 matrices in fixed point (1024 = 1.0), for row vectors: p' = p * M. Rows 0-2
// are the images of the x, y and z axes, row 3 the translation in model units x 1024,
// column 3 is (0, 0, 0, 1024).
#pragma once

#include <cstdint>

#include "geometry/mesh.h"

using Matrix = int32_t[4][4];

struct Transform {
    float scaleX, scaleY, scaleZ; // along the output axes, after the rotation
    float angleX, angleY, angleZ; // radians, turned about x, then y, then z
    float posX, posY, posZ;       // model units
    float aspect;                 // extra factor on the y scale and the y translation
};

// Scale, turn and move, as one matrix; writes all 16 elements of m.
void GetTransformMatrix(const Transform* t, Matrix m);
// out = a * b: a first, then b. out may be a or b.
void MatrixMul(Matrix out, const Matrix a, const Matrix b);
// out = v * m for a model vertex (64 units per model unit), in camera units (16 per
// model unit): three signed 16-bit values x, y, z.
void MatrixMulVec3(int16_t* out, const Vertex* v, const Matrix m);
