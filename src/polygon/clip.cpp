// Outcode clipping against the fixed window of the 3D area. New vertices are always
// interpolated from the upper end of an edge toward its lower end, so two faces that
// share an edge get the same cut point whichever way they run along it.
#include "geometry/tables.h"
#include "polygon/polygon.h"

ScreenVertex* vertsbuf[clipCapacity];
ScreenVertex* newVertsbuf[clipCapacity];
ScreenVertex newVertices[clipCapacity];

int16_t getClipCode(const ScreenVertex* p) {
    int16_t code = p->x < clipLeft ? 1 : p->x > clipRight ? 2 : 0;
    code |= p->y < clipTop ? 4 : p->y > clipBottom ? 8 : 0;
    return code;
}

int16_t getClipCodeZ(const Vertex* p) { return p->z < 800 ? 16 : p->z > 16000 ? 32 : 0; }

namespace {

// from + t * (to - from) with t in 1/65536, rounded half up. The increment is taken as
// 16 bits, so attributes interpolate correctly only across differences below 32768.
int16_t lerp16(int16_t from, int16_t to, int32_t t) {
    int32_t d = int16_t(to - from);
    int32_t inc = wrap32(uint32_t(t) * uint32_t(d) + 32768u) >> 16;
    return int16_t(from + int16_t(inc));
}

int32_t lerp32(int32_t from, int32_t to, int32_t t) {
    uint32_t d = uint32_t(to) - uint32_t(from);
    int32_t inc = wrap32(uint32_t(t) * d + 32768u) >> 16;
    return wrap32(uint32_t(from) + uint32_t(int32_t(int16_t(inc))));
}

// Truncation toward zero to 16 bits. A value beyond 32 bits (a fraction far outside
// 0..1) has no defined conversion; it gives 0 instead.
int16_t truncate16(double v) { return v > -2147483649.0 && v < 2147483648.0 ? int16_t(int32_t(v)) : int16_t(0); }

struct Polygon {
    ScreenVertex** v;
    int16_t* code;
    int16_t n;
};

// One side: keep what lies inside, add a vertex where an edge crosses the bound.
// Returns false when the output or the new vertices would not fit their arrays.
bool clipStage(const Polygon& in, Polygon& out, int16_t bit, bool alongX, int16_t bound, int& created) {
    out.n = 0;
    int16_t prev = int16_t(in.n - 1);
    for (int16_t cur = 0; cur < in.n; ++cur) {
        if (!(in.code[prev] & bit)) {
            if (out.n == clipCapacity) return false;
            out.v[out.n] = in.v[prev];
            out.code[out.n++] = in.code[prev];
        }
        if ((in.code[prev] ^ in.code[cur]) & bit) {
            if (out.n == clipCapacity || created == clipCapacity) return false;
            const ScreenVertex* p = in.v[prev];
            const ScreenVertex* c = in.v[cur];
            const ScreenVertex* from = int16_t(c->y - p->y) > 0 ? p : c;
            const ScreenVertex* to = from == p ? c : p;
            int16_t f = alongX ? from->x : from->y;
            int16_t e = alongX ? to->x : to->y;
            // The ends lie on different sides of the bound, so the divisor is not 0.
            int64_t dividend = int64_t(int16_t(bound - f)) * 65536;
            int32_t t = int32_t(dividend / int16_t(e - f));
            ScreenVertex* nv = &newVertices[created++];
            out.v[out.n] = nv;
            out.code[out.n++] = clipVertex(nv, t, from, to);
        }
        prev = cur;
    }
    return true;
}

} // namespace

int16_t clipVertex(ScreenVertex* dst, int32_t t, const ScreenVertex* from, const ScreenVertex* to) {
    dst->x = lerp16(from->x, to->x, t);
    dst->y = lerp16(from->y, to->y, t);
    dst->u = lerp32(from->u, to->u, t);
    dst->v = lerp32(from->v, to->v, t);
    return getClipCode(dst);
}

int16_t clipVertexFloat(ScreenVertex* dst, float t, const ScreenVertex* from, const ScreenVertex* to) {
    dst->x = truncate16(float(from->x) + float(int16_t(to->x - from->x)) * t);
    dst->y = truncate16(float(from->y) + float(int16_t(to->y - from->y)) * t);
    return getClipCode(dst);
}

int16_t clipVertexDouble(ScreenVertex* dst, double t, const ScreenVertex* from, const ScreenVertex* to) {
    dst->x = truncate16(double(from->x) + double(int16_t(to->x - from->x)) * t);
    dst->y = truncate16(double(from->y) + double(int16_t(to->y - from->y)) * t);
    return getClipCode(dst);
}

// Sides in the order left, right, top, bottom; a stage runs only for a side that some
// vertex lies beyond, and the two buffers take turns. A polygon of more vertices than
// the buffers hold, or one whose stages would overflow them, is dropped (null).
ScreenVertex** ClipPoly(ScreenVertex* const* poly, int16_t n, int16_t* outN) {
    if (n > clipCapacity) return nullptr;
    int16_t codeA[clipCapacity], codeB[clipCapacity];
    Polygon cur{vertsbuf, codeA, n < 0 ? int16_t(0) : n};
    Polygon next{newVertsbuf, codeB, 0};
    int16_t orCode = 0, andCode = -1;
    for (int16_t i = 0; i < cur.n; ++i) {
        vertsbuf[i] = poly[i];
        codeA[i] = getClipCode(poly[i]);
        orCode |= codeA[i];
        andCode &= codeA[i];
    }
    if (andCode != 0) return nullptr;
    if (orCode == 0) {
        *outN = cur.n;
        return vertsbuf;
    }

    struct Side {
        int16_t bit;
        bool alongX;
        int16_t bound;
    };
    static constexpr Side sides[4] = {
        {1, true, clipLeft}, {2, true, clipRight}, {4, false, clipTop}, {8, false, clipBottom}};
    int created = 0;
    for (const Side& s : sides) {
        if (orCode & s.bit) {
            if (!clipStage(cur, next, s.bit, s.alongX, s.bound, created)) return nullptr;
            Polygon done = cur;
            cur = next;
            next = done;
            orCode = 0;
            andCode = -1;
            for (int16_t i = 0; i < cur.n; ++i) {
                orCode |= cur.code[i];
                andCode &= cur.code[i];
            }
        }
        if (cur.n < 3 || andCode != 0) return nullptr;
    }
    *outN = cur.n;
    return cur.v;
}
