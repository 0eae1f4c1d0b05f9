// The torus generator. The ring lies in the x-z plane around the y axis, y is the height
// on the tube. Every step is rounded to single precision where the original arithmetic
// was single precision, so that the truncated coordinates come out exactly.
#include "geometry/torus.h"

#include <cmath>

void CreateTorus(Mesh* mesh, float r1, float r2, int16_t c1, int16_t c2) {
    // Whole rings per eighth: the sorted renderer draws the mesh in 8 depth groups.
    c2 = int16_t((c2 + 7) - ((c2 + 7) % 8));

    // Counts that are negative, or whose index list (5 entries a face, one face a
    // vertex) would not fit a 16-bit count, build an empty mesh.
    int32_t n = int32_t(c1) * int32_t(c2);
    if (c1 <= 0 || c2 <= 0 || 5 * n > 32767) {
        c1 = 0;
        c2 = 0;
        n = 0;
    }

    CreateVertexBuffer(mesh, int16_t(n));
    const float pi = 3.1415927f;
    const float twoPi = 6.2831855f;
    for (int16_t j = 0; j < c2; ++j) {
        float q = float(j) / float(c2);
        float theta = -q * pi * 2.0f;
        float ct = float(std::cos(double(theta)));
        float st = float(std::sin(double(theta)));
        for (int16_t i = 0; i < c1; ++i) {
            float phi = float(i) * twoPi / float(c1);
            float cp = float(std::cos(double(phi)));
            float sp = float(std::sin(double(phi)));
            float rho = cp * r1 + r2;
            float h = sp * r1;
            Vertex& v = mesh->vertices[j * c1 + i];
            v.x = int32_t(double(ct) * double(rho) * 64.0);
            v.y = int32_t(double(h) * 64.0);
            v.z = int32_t(-double(st) * double(rho) * 64.0);
        }
    }

    mesh->colors = new uint8_t[n]();
    CreateIndexBuffer(mesh, int16_t(5 * n));
    int16_t* p = mesh->indices;
    for (int16_t j = 0; j < c2; ++j) {
        int16_t b = int16_t(j * c1);
        int16_t next = j + 1 < c2 ? int16_t((j + 1) * c1) : int16_t(0); // the ring closes on ring 0
        for (int16_t i = 0; i < c1; ++i) {
            int16_t i1 = i + 1 < c1 ? int16_t(i + 1) : int16_t(0); // the tube closes on its first vertex
            *p++ = 4;
            *p++ = int16_t(b + i);
            *p++ = int16_t(next + i);
            *p++ = int16_t(next + i1);
            *p++ = int16_t(b + i1);
        }
    }
}
