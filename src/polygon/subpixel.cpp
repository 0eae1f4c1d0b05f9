// The subpixel scan converter that fills the torus's faces. Vertices are 12.4 fixed
// point; each side's x is kept in 16.16 and pre-stepped to the first sample line below
// the edge's upper end. Row r is sampled at y = 16r + 15, edges are top-inclusive and
// bottom-exclusive, and a span covers floor(left) .. floor(right) - 1: two faces that
// share an edge compute the same positions along it, so they neither overlap nor gap.
#include "ega/ega.h"
#include "geometry/tables.h"
#include "polygon/polygon.h"

namespace {

struct SideWalk {
    int16_t index; // position in the polygon: rises on the left, falls on the right
    int16_t vx;    // x of the vertex reached last, the start of the next edge
    int16_t endY;  // y where the current edge ends
    int32_t pos;   // x at the current row's sample line, 16.16 pixels
    int32_t slope; // change of pos per row
};

// A vertex that is not below the walk's end (the horizontal top of a flat-topped
// polygon) only moves the start x; slope, position and end stay.
void advance(SideWalk& w, const ScreenVertex* v) {
    int16_t dy = int16_t(v->y - w.endY);
    if (dy > 0) {
        int16_t dx = int16_t(v->x - w.vx);
        w.slope = (int32_t(dx) * 65536) / dy;
        int32_t prestep = 15 - (w.endY & 15);
        // Wraps for an edge that ends before the next sample line; such an edge is
        // replaced before any row uses it.
        w.pos = wrap32(uint32_t(int32_t(w.vx) * 4096) + uint32_t(wrap32(uint32_t(w.slope) * uint32_t(prestep)) >> 4));
        w.endY = v->y;
    }
    w.vx = v->x;
}

void scanConvert(ScreenVertex* const* poly, int16_t count, uint8_t colour) {
    if (count < 3) return;
    SideWalk left{0, poly[0]->x, poly[0]->y, 0, 0};
    SideWalk right{count, poly[0]->x, poly[0]->y, 0, 0};
    int16_t row = int16_t(poly[0]->y >> 4);
    // Each pass ends with the row at the upper end of one walk's edge, so at least one
    // walk advances per pass and neither reads past the polygon.
    do {
        if ((left.endY >> 4) <= row) {
            ++left.index;
            advance(left, poly[left.index]);
        }
        if ((right.endY >> 4) <= row) {
            --right.index;
            advance(right, poly[right.index]);
        }
        int16_t limit = int16_t((left.endY < right.endY ? left.endY : right.endY) >> 4);
        for (; row < limit; ++row) {
            int16_t x = int16_t(left.pos >> 16);
            int16_t width = int16_t(int16_t(right.pos >> 16) - x);
            if (width > 0) renderSpan(x, row, width, colour);
            left.pos = wrap32(uint32_t(left.pos) + uint32_t(left.slope));
            right.pos = wrap32(uint32_t(right.pos) + uint32_t(right.slope));
        }
    } while (left.index < right.index);
}

} // namespace

void renderPolygonSub3(ScreenVertex* const* poly, int16_t count, uint8_t colour) { scanConvert(poly, count, colour); }

void renderPolygonSubAsm(ScreenVertex* const* poly, int16_t count) { scanConvert(poly, count, 0xFF); }
