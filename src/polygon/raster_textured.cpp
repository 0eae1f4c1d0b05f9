// The affinely textured triangle. The edges are walked like the torus's scan converter
// (16.16 positions, a subpixel prestep to the sample line y = 16r + 15 of the first
// row); u and v move by constant gradients, one per pixel and one per row, found once
// per triangle. The destination is a linear buffer of 320 bytes per row at pBackBuffer;
// every address is a 16-bit offset in its segment, for the texture as for the buffer.
#include <utility>

#include "ega/ega.h"
#include "polygon/raster.h"
#include "polygon/raster_walk.h"

using raster::div32;
using raster::hi16;
using raster::wrap32;

namespace {

inline constexpr uint16_t rowBytes = 320;

// Texel of (v, u): bits 9 to 16 of each coordinate, the texture repeating every
// 256 * 512 units both ways.
inline uint8_t texel(Far<uint8_t> texture, int32_t u, int32_t v) {
    uint16_t row = uint16_t((v >> 9) & 0xFF), column = uint16_t((u >> 9) & 0xFF);
    return texture[uint16_t(row * 256 + column)];
}

// 16.16 slope of an edge per row, its ends in 1/16 pixel.
inline int32_t edgeSlope(const ScreenVertex* from, const ScreenVertex* to) {
    return div32(int32_t(int16_t(to->x - from->x)) * 65536, int16_t(to->y - from->y));
}

// The edge's position at the sample line of the row that holds its upper end.
inline int32_t edgeStart(const ScreenVertex* from, int32_t slope) {
    int16_t prestep = int16_t(15 - (from->y & 15));
    return wrap32(int64_t(from->x) * 4096 + (wrap32(int64_t(slope) * prestep) >> 4));
}

struct Gradients {
    int32_t dudx, dvdx, dudy, dvdy;
};

struct Rows {
    int32_t left, right; // 16.16 positions at the current row's sample line
    int32_t leftSlope, rightSlope;
    int32_t rowU, rowV; // u, v at the left boundary of the row's first column
    int16_t previousColumn;
    uint16_t address; // offset of the current row in the buffer

    void draw(int rows, const Gradients& g, Far<uint8_t> texture) {
        for (int i = 0; i < rows; ++i) {
            int16_t column = hi16(left);
            int16_t width = int16_t(hi16(right) - column);
            int16_t moved = int16_t(column - previousColumn);
            rowU = wrap32(int64_t(rowU) + wrap32(int64_t(moved) * g.dudx));
            rowV = wrap32(int64_t(rowV) + wrap32(int64_t(moved) * g.dvdx));
            previousColumn = column;
            // Each pixel steps before it fetches: pixel k takes the texel at the
            // boundary one pixel to its right.
            int32_t u = rowU, v = rowV;
            for (int16_t k = 0; k < width; ++k) {
                u = wrap32(int64_t(u) + g.dudx);
                v = wrap32(int64_t(v) + g.dvdx);
                Far<uint8_t> dst(pBackBuffer.seg, uint16_t(address + column + k));
                *dst = texel(texture, u, v);
            }
            left = wrap32(int64_t(left) + leftSlope);
            right = wrap32(int64_t(right) + rightSlope);
            rowU = wrap32(int64_t(rowU) + g.dudy);
            rowV = wrap32(int64_t(rowV) + g.dvdy);
            address = uint16_t(address + rowBytes);
        }
    }
};

} // namespace

void RenderTriangleSub(const ScreenVertex* a, const ScreenVertex* b, const ScreenVertex* c, Far<uint8_t> texture) {
    if (a->y > b->y) std::swap(a, b);
    if (a->y > c->y) std::swap(a, c);
    if (b->y > c->y) std::swap(b, c);

    int16_t rowA = int16_t(a->y >> 4), rowB = int16_t(b->y >> 4), rowC = int16_t(c->y >> 4);
    int upper = rowB - rowA, lower = rowC - rowB;
    if (upper == 0 && lower == 0) return;

    // Here y_C > y_A, so the long edge has a height; the upper one may have none.
    int32_t slopeAB = b->y == a->y ? 0 : edgeSlope(a, b);
    int32_t slopeAC = edgeSlope(a, c);
    int16_t heightAC = int16_t(c->y - a->y);
    int32_t duAC = div32(wrap32(int64_t(wrap32(int64_t(c->u) - a->u)) * 16), heightAC);
    int32_t dvAC = div32(wrap32(int64_t(wrap32(int64_t(c->v) - a->v)) * 16), heightAC);

    // D: the point of A-C at B's height, and the triangle's width there.
    int16_t heightAB = int16_t(b->y - a->y);
    int16_t xD = int16_t(a->x + hi16(wrap32(int64_t(heightAB) * slopeAC)));
    int32_t uD = wrap32(int64_t(a->u) + (wrap32(int64_t(heightAB) * duAC) >> 4));
    int32_t vD = wrap32(int64_t(a->v) + (wrap32(int64_t(heightAB) * dvAC) >> 4));
    int16_t w = int16_t(xD - b->x);

    Gradients g{0, 0, 0, 0};
    if (w != 0) {
        g.dudx = div32(wrap32(int64_t(wrap32(int64_t(uD) - b->u)) * 16), w);
        g.dvdx = div32(wrap32(int64_t(wrap32(int64_t(vD) - b->v)) * 16), w);
    }
    // Down one row at a fixed x: along A-C, less what the slope's sideways move adds.
    g.dudy = wrap32(int64_t(duAC) - hi16(wrap32(int64_t(slopeAC) * g.dudx)));
    g.dvdy = wrap32(int64_t(dvAC) - hi16(wrap32(int64_t(slopeAC) * g.dvdx)));

    bool bLeft = xD > b->x;
    Rows rows{};
    rows.leftSlope = bLeft ? slopeAB : slopeAC;
    rows.rightSlope = bLeft ? slopeAC : slopeAB;
    rows.left = edgeStart(a, rows.leftSlope);
    rows.right = edgeStart(a, rows.rightSlope);

    int16_t prestep = int16_t(15 - (a->y & 15));
    rows.rowU = wrap32(int64_t(a->u) + (wrap32(int64_t(prestep) * g.dudy) >> 4));
    rows.rowV = wrap32(int64_t(a->v) + (wrap32(int64_t(prestep) * g.dvdy) >> 4));
    // From A across to the left boundary of the left edge's column, in 1/16 pixel.
    int16_t d = int16_t(((rows.left >> 12) & 0xFFF0) - a->x);
    rows.rowU = wrap32(int64_t(rows.rowU) + (wrap32(int64_t(d) * g.dudx) >> 4));
    rows.rowV = wrap32(int64_t(rows.rowV) + (wrap32(int64_t(d) * g.dvdx) >> 4));
    rows.address = uint16_t(pBackBuffer.off + uint16_t(rowA) * rowBytes);
    rows.previousColumn = hi16(rows.left);

    rows.draw(upper, g, texture);
    if (lower > 0) {
        int32_t slopeBC = edgeSlope(b, c);
        int32_t startBC = edgeStart(b, slopeBC);
        if (bLeft) {
            rows.leftSlope = slopeBC;
            rows.left = startBC;
        } else {
            rows.rightSlope = slopeBC;
            rows.right = startBC;
        }
        rows.draw(lower, g, texture);
    }
}

void RenderTexPolySub(ScreenVertex* const* poly, int16_t count, Far<uint8_t> texture) {
    for (int16_t i = 2; i < count; ++i) RenderTriangleSub(poly[0], poly[i - 1], poly[i], texture);
}
