// Per-frame rotation and projection of a mesh, and the depth sums of its 8 groups.
#include "geometry/tables.h"
#include "polygon/polygon.h"

Vertex transPoly[maxTransformed];
int32_t avgz[8];

namespace {

struct Rotation {
    int32_t sa, ca, sb, cb;
};

Rotation rotation(int16_t a, int16_t b) {
    return {sint(uint16_t(a)), cost(uint16_t(a)), sint(uint16_t(b)), cost(uint16_t(b))};
}

// 16 x 16 -> 32-bit products and arithmetic shifts throughout. The first rotation keeps
// full scale and is cut back to 16 bits before the second; the other results come out
// at a quarter of the model scale. Returns the camera depth.
int32_t transformVertex(Mesh* mesh, int i, const Rotation& r) {
    const Vertex& v = mesh->vertices[i];
    int32_t x = int16_t(v.x), y = int16_t(v.y), z = int16_t(v.z);
    int32_t y1 = int16_t((r.sa * x + r.ca * y) >> 14);
    Vertex& c = transPoly[i];
    c.x = int16_t((r.ca * x - r.sa * y) >> 16);
    c.y = int16_t((r.cb * y1 - r.sb * z) >> 16);
    c.z = int16_t(((r.sb * y1 + r.cb * z) >> 16) + 12800);
    project(&mesh->transformed[i], &c);
    return c.z;
}

} // namespace

// Group g is vertices g*q .. (g+1)*q - 1 with q = vertexCount / 8; the remainder belongs
// to no group and is left alone. Vertices past the camera-space scratch are left alone
// too, so a group of an oversized mesh sums only the vertices that fit.
void TransformPolySort(Mesh* mesh, int16_t a, int16_t b) {
    Rotation r = rotation(a, b);
    int16_t q = int16_t(mesh->vertexCount / 8);
    int16_t i = 0, e = q;
    for (int g = 0; g < 8; ++g) {
        avgz[g] = 0;
        for (; i < e; ++i)
            if (i < maxTransformed) avgz[g] += transformVertex(mesh, i, r);
        e = int16_t(e + q);
    }
}

void TransformPoly(Mesh* mesh, int16_t a, int16_t b) {
    Rotation r = rotation(a, b);
    int16_t n = mesh->vertexCount < maxTransformed ? mesh->vertexCount : int16_t(maxTransformed);
    for (int16_t i = 0; i < n; ++i) transformVertex(mesh, i, r);
}
