// Fillers for polygons whose vertices lie on whole pixels. An edge takes part in the
// rows from its upper vertex down to the row above its lower one, with its x at the
// top line of each row; a row's span runs from the left x up to the right x, exclusive.
// The three polygon fillers differ only in how an edge carries its x from row to row.
#include <utility>

#include "polygon/raster.h"
#include "polygon/raster_walk.h"

using raster::hi16;
using raster::wrap32;

namespace {

// 16.16 position and a slope truncated toward zero: one division per edge, two 32-bit
// additions per row.
struct FixedEdge {
    int16_t vertexX = 0, endY = 0;
    int32_t position = 0, slope = 0;

    void advance(const ScreenVertex& v) {
        int16_t dy = int16_t(v.y - endY);
        if (dy > 0) {
            int16_t dx = int16_t(v.x - vertexX);
            slope = int32_t(dx) * 65536 / dy; // |dx| <= 32768: the product fits
            position = int32_t(vertexX) * 65536;
            endY = v.y;
        }
        vertexX = v.x;
    }
    int16_t x() const { return hi16(position); }
    void step() { position = wrap32(int64_t(position) + slope); }
};

// Whole columns per row and a remainder against an error term that starts at half the
// height: the exact x rounded to the nearest column, a half toward the start vertex.
struct QuotientEdge {
    int16_t vertexX = 0, endY = 0;
    int16_t column = 0, q = 0, r = 0, s = 1, e = 0, dy = 1;

    void advance(const ScreenVertex& v) {
        int16_t h = int16_t(v.y - endY);
        if (h > 0) {
            int16_t dx = int16_t(v.x - vertexX);
            s = dx < 0 ? -1 : 1;
            int16_t a = int16_t(dx < 0 ? -dx : dx);
            dy = h;
            q = int16_t(s * (a / dy));
            r = int16_t(a % dy);
            e = int16_t(dy >> 1);
            column = vertexX;
            endY = v.y;
        }
        vertexX = v.x;
    }
    int16_t x() const { return column; }
    void step() {
        column = int16_t(column + q);
        e = int16_t(e - r);
        if (e < 0) {
            column = int16_t(column + s);
            e = int16_t(e + dy);
        }
    }
};

// The error term of a line drawer, in two modes. A steep edge (|dx| < dy) moves at most
// one column per row; a flat one runs along its columns until the error says the row
// is done, and so lands on the last column the line would draw in that row.
struct ErrorStepper {
    int16_t column = 0, a = 0, dy = 1, s = 1, e = 0;

    void setUp(int16_t x0, int16_t y0, int16_t x1, int16_t y1) {
        int16_t dx = int16_t(x1 - x0);
        dy = int16_t(y1 - y0);
        s = dx < 0 ? -1 : 1;
        a = int16_t(dx < 0 ? -dx : dx);
        e = int16_t(a < dy ? dy >> 1 : a >> 1);
        column = x0;
    }
    // Only an edge with dy > 0 is ever stepped: an edge set up with dy <= 0 ends at or
    // above the current row, so no row is drawn before it is replaced. Vertices more
    // than 32767 rows apart still give one, as their 16-bit difference wraps; such an
    // edge stays where it is rather than spin in the x-major loop.
    void step() {
        if (dy <= 0) return;
        if (a < dy) {
            e = int16_t(e - a);
            if (e < 0) {
                column = int16_t(column + s);
                e = int16_t(e + dy);
            }
        } else {
            while (e >= 0) {
                e = int16_t(e - dy);
                column = int16_t(column + s);
            }
            e = int16_t(e + a);
        }
    }
};

// renderPolygon's side: the stepper is set up for every edge, also a horizontal one.
struct ErrorEdge {
    int16_t vertexX = 0, endY = 0;
    ErrorStepper stepper;

    void advance(const ScreenVertex& v) {
        stepper.setUp(vertexX, endY, v.x, v.y);
        endY = v.y;
        vertexX = v.x;
    }
    int16_t x() const { return stepper.column; }
    void step() { stepper.step(); }
};

// Rows from *row while below end, spans as in the polygon walk.
void drawRows(ErrorStepper& left, ErrorStepper& right, int16_t& row, int16_t end, uint8_t colour) {
    while (row < end) {
        int16_t width = int16_t(right.column - left.column);
        if (width > 0) renderSpan(left.column, row, width, colour);
        ++row;
        left.step();
        right.step();
    }
}

} // namespace

void renderPolygon4(ScreenVertex* const* poly, int16_t count, uint8_t colour) {
    raster::walkPolygon<FixedEdge, 0>(poly, count, colour);
}

void renderPolygon2(ScreenVertex* const* poly, int16_t count, uint8_t colour) {
    raster::walkPolygon<QuotientEdge, 0>(poly, count, colour);
}

void renderPolygon(ScreenVertex* const* poly, int16_t count, uint8_t colour) {
    raster::walkPolygon<ErrorEdge, 0>(poly, count, colour);
}

void renderTriangle(ScreenVertex* a, ScreenVertex* b, ScreenVertex* c, uint8_t colour) {
    // Three compare-and-swaps, strictly greater only: A top, B middle, C bottom.
    if (a->y > b->y) std::swap(a, b);
    if (b->y > c->y) std::swap(b, c);
    if (a->y > b->y) std::swap(a, b);

    int16_t row = a->y;
    ErrorStepper left, right;
    if (b->y != a->y) {
        // Which side of A-C the middle vertex lies on: the products need 32 bits.
        int32_t lhs = int32_t(int16_t(b->x - a->x)) * int16_t(c->y - a->y);
        int32_t rhs = int32_t(int16_t(c->x - a->x)) * int16_t(b->y - a->y);
        bool bLeft = lhs < rhs;
        ErrorStepper& bSide = bLeft ? left : right;
        ErrorStepper& cSide = bLeft ? right : left;
        bSide.setUp(a->x, a->y, b->x, b->y);
        cSide.setUp(a->x, a->y, c->x, c->y);
        drawRows(left, right, row, b->y, colour);
        bSide.setUp(b->x, b->y, c->x, c->y);
        drawRows(left, right, row, c->y, colour);
    } else {
        // Flat top: both edges run to C, the left one from the corner further left.
        ScreenVertex* l = a->x < b->x ? a : b;
        ScreenVertex* r = a->x < b->x ? b : a;
        left.setUp(l->x, l->y, c->x, c->y);
        right.setUp(r->x, r->y, c->x, c->y);
        drawRows(left, right, row, c->y, colour);
    }
}
