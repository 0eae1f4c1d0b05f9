// Floor-division fillers: each edge carries its column as a whole number plus a
// remainder in units of 1/dy column, both from a floor division. renderPolygon3 takes
// vertices on whole pixels; renderPolygonSub and renderPolygonSub2 take 1/16 pixel and
// find each edge's first column exactly from the subpixel vertex, sampling row r at
// y = 16r + 15 like the torus's scan converter.
#include "polygon/raster.h"
#include "polygon/raster_walk.h"

using raster::wrap32;

// The repeated subtraction: from a numerator >= 0, subtract the divisor while the rest
// stays >= 0; from a negative one, add it while the sum stays <= 0. The count of turns
// is the quotient. The second loop runs one turn past an exact negative multiple, so
// that case ends with remainder = divisor. The loop's result is computed here in one
// step (its turn count is the quotient, up to 2^31 of them), which also keeps a
// divisor below 1, for which the loop would never end, from hanging: it gives 0, 0.
void FloorDivMod(int32_t numerator, int16_t divisor, int16_t* quotient, int16_t* remainder) {
    if (divisor < 1) {
        *quotient = 0;
        *remainder = 0;
        return;
    }
    int64_t n = numerator, d = divisor, q, rem;
    if (n >= 0) {
        q = n / d;
        rem = n % d;
    } else {
        int64_t turns = -n / d + 1; // additions until the sum is above 0
        q = -turns;
        rem = n + turns * d; // 1 .. d
    }
    *quotient = int16_t(q);
    *remainder = int16_t(rem);
}

// Two divisions of the magnitude; the exact floor division for every numerator.
void FloorDivMod2(int32_t numerator, int16_t divisor, int16_t* quotient, int16_t* remainder) {
    if (divisor < 1) {
        *quotient = 0;
        *remainder = 0;
        return;
    }
    int64_t n = numerator, d = divisor, q, rem;
    if (n >= 0) {
        q = n / d;
        rem = n % d;
    } else {
        q = -(-n / d);
        rem = -n % d;
        if (rem != 0) {
            q -= 1;
            rem = d - rem;
        }
    }
    *quotient = int16_t(q);
    *remainder = int16_t(rem);
}

namespace {

// The row step of all three fillers: the carry comes only when e drops below 0.
struct FloorEdge {
    int16_t vertexX = 0, endY = 0;
    int16_t column = 0, q = 0, r = 0, dy = 1, e = 0;

    int16_t x() const { return column; }
    void step() {
        column = int16_t(column + q);
        e = int16_t(e - r);
        if (e < 0) {
            column = int16_t(column + 1);
            e = int16_t(e + dy);
        }
    }
};

// Whole pixels: the start column is the vertex's, the error starts at half the height.
struct PixelEdge : FloorEdge {
    void advance(const ScreenVertex& v) {
        int16_t h = int16_t(v.y - endY);
        if (h > 0) {
            dy = h;
            FloorDivMod(int16_t(v.x - vertexX), dy, &q, &r);
            e = int16_t(dy >> 1);
            column = vertexX;
            endY = v.y;
        }
        vertexX = v.x;
    }
};

// 1/16 pixel. S = dx * p + dy * vx is dy times the edge's x at the sample line of the
// row that holds its upper end, in 1/16 pixel; S >> 4 in pixels, and its floor division
// by dy gives the column and the remainder. WholeInDivision: the column of the vertex
// is left out of the division and added afterwards, so that the division only covers
// the columns that the prestep moves the edge.
template <bool WholeInDivision> struct SubpixelEdge : FloorEdge {
    void advance(const ScreenVertex& v) {
        int16_t h = int16_t(v.y - endY);
        if (h > 0) {
            dy = h;
            int16_t dx = int16_t(v.x - vertexX);
            int16_t prestep = int16_t(15 - (endY & 15));
            int16_t rem;
            if constexpr (WholeInDivision) {
                int32_t s = wrap32(int64_t(dx) * prestep + int64_t(dy) * vertexX);
                FloorDivMod(s >> 4, dy, &column, &rem);
            } else {
                int32_t s = wrap32(int64_t(dx) * prestep + int64_t(dy) * (vertexX & 15));
                FloorDivMod(s >> 4, dy, &column, &rem);
                column = int16_t(column + (vertexX >> 4));
            }
            FloorDivMod(dx, dy, &q, &r);
            e = int16_t(dy - rem);
            endY = v.y;
        }
        vertexX = v.x;
    }
};

} // namespace

void renderPolygon3(ScreenVertex* const* poly, int16_t count, uint8_t colour) {
    raster::walkPolygon<PixelEdge, 0>(poly, count, colour);
}

void renderPolygonSub(ScreenVertex* const* poly, int16_t count, uint8_t colour) {
    raster::walkPolygon<SubpixelEdge<true>, 4>(poly, count, colour);
}

void renderPolygonSub2(ScreenVertex* const* poly, int16_t count, uint8_t colour) {
    raster::walkPolygon<SubpixelEdge<false>, 4>(poly, count, colour);
}
