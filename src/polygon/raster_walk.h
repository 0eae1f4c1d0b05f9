// What the polygon fillers share: 32-bit arithmetic that wraps as the processor's
// register pairs do, and the walk down a polygon's two sides.
#pragma once

#include <cstdint>

#include "ega/ega.h"
#include "geometry/screen_vertex.h"
#include "geometry/wrap.h"

namespace raster {

using ::wrap32;
// A 32-bit division that truncates toward zero; the one quotient that does not fit
// (-2^31 / -1) wraps instead of trapping.
inline int32_t div32(int32_t n, int32_t d) { return wrap32(int64_t(n) / d); }
// The upper word of a 16.16 value: its whole part, rounded toward minus infinity.
inline int16_t hi16(int32_t v) { return int16_t(v >> 16); }

// The walk of one convex polygon, topmost vertex first, rising indices down the left
// side. Edge is one side's state: vertexX and endY of the vertex it reached last,
// advance() to the next vertex, x() the column in the current row, step() to the next
// row. Shift is 0 for rows in whole pixels and 4 for rows in 1/16 pixel.
//
// After the rows are drawn the current row has reached the lower of the two end rows,
// so every pass advances at least one side: the walk ends after at most count passes
// and both sides stay within elements 0 .. count - 1.
template <class Edge, int Shift> void walkPolygon(ScreenVertex* const* poly, int16_t count, uint8_t colour) {
    if (count < 3) return;
    Edge left, right;
    left.vertexX = right.vertexX = poly[0]->x;
    left.endY = right.endY = poly[0]->y;
    int16_t row = int16_t(poly[0]->y >> Shift);
    int16_t leftIndex = 0, rightIndex = count;
    do {
        if ((left.endY >> Shift) <= row) left.advance(*poly[++leftIndex]);
        if ((right.endY >> Shift) <= row) right.advance(*poly[--rightIndex]);
        int16_t limit = int16_t((left.endY < right.endY ? left.endY : right.endY) >> Shift);
        while (row < limit) {
            int16_t width = int16_t(right.x() - left.x());
            if (width > 0) renderSpan(left.x(), row, width, colour);
            ++row;
            left.step();
            right.step();
        }
    } while (leftIndex < rightIndex);
}

} // namespace raster
