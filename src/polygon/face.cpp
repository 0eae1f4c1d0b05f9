// Gathering a face, the screen-space winding test, the reordering for the filler, and
// the face normal and its shade.
#include "geometry/tables.h"
#include "polygon/polygon.h"

void UnwindPoly(ScreenVertex** out, ScreenVertex* base, const int16_t* idx, int16_t count) {
    for (int16_t k = 0; k < count; ++k) out[k] = &base[idx[k]];
}

// The sign of the screen-space cross product of the first two edges. Collinear vertices
// give 0: such a face is drawn.
int16_t IsCW(ScreenVertex* const* poly) {
    int32_t dx1 = int16_t(poly[1]->x - poly[0]->x), dy1 = int16_t(poly[1]->y - poly[0]->y);
    int32_t dx2 = int16_t(poly[2]->x - poly[0]->x), dy2 = int16_t(poly[2]->y - poly[0]->y);
    return dx1 * dy2 < dx2 * dy1 ? 1 : 0;
}

// The earliest of the topmost vertices goes first. Visible faces run clockwise on the
// screen, so with flag 0 the order is reversed to run down the left side.
void RotatePoly(ScreenVertex** out, ScreenVertex* const* in, int16_t count, int16_t flag) {
    if (count <= 0) return;
    int16_t t = 0;
    for (int16_t k = 1; k < count; ++k)
        if (in[k]->y < in[t]->y) t = k;
    for (int16_t k = 0; k < count; ++k) {
        int16_t src = flag != 0 ? int16_t(t + k) : int16_t(t - k);
        if (src >= count) src = int16_t(src - count);
        if (src < 0) src = int16_t(src + count);
        out[k] = in[src];
    }
}

// (b - a) x (c - a) / 16, in 32-bit arithmetic that wraps. It points into the solid.
void GetNormal(Vertex* out, const Vertex* a, const Vertex* b, const Vertex* c) {
    uint32_t ex = uint32_t(b->x) - uint32_t(a->x), ey = uint32_t(b->y) - uint32_t(a->y),
             ez = uint32_t(b->z) - uint32_t(a->z);
    uint32_t fx = uint32_t(c->x) - uint32_t(a->x), fy = uint32_t(c->y) - uint32_t(a->y),
             fz = uint32_t(c->z) - uint32_t(a->z);
    out->x = wrap32(ey * fz - ez * fy) >> 4;
    out->y = wrap32(ez * fx - ex * fz) >> 4;
    out->z = wrap32(ex * fy - ey * fx) >> 4;
}

// Compared in double precision, where every 32-bit value is exact; NaN compares false.
int16_t IsFrontFace(const Vertex* v, float t) { return double(v->z) > double(t) ? 1 : 0; }

// Lit along the view direction: about 62 * cos of the angle between the face and the
// screen. The length uses the true z; only the lit component is cut at zero.
uint8_t NormalShade(const Vertex* n) {
    uint32_t x = uint32_t(n->x), y = uint32_t(n->y), z = uint32_t(n->z);
    int32_t r = rsqrt(wrap32(x * x + y * y + z * z));
    int32_t nz = n->z < 0 ? 0 : n->z;
    return uint8_t(wrap32(uint32_t(nz) * uint32_t(r)) >> 10);
}
