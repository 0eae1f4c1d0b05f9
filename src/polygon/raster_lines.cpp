// Line drawers. renderLineDirect takes whole pixels and draws every row's run of a flat
// line as one span; renderLineDirectSub takes 1/16 pixel, walks in subpixel steps to the
// first pixel boundary of the major axis and then one pixel at a time, plotting each
// pixel where the line crosses a boundary.
#include <utility>

#include "ega/ega.h"
#include "polygon/raster.h"

void renderLineDirect(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t colour) {
    if (x1 > x2) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    int16_t dx = int16_t(x2 - x1);
    int16_t dy = int16_t(y2 - y1);
    int16_t sy = dy < 0 ? -1 : 1;
    int16_t a = int16_t(dy < 0 ? -dy : dy);
    int16_t x = x1, y = y1;
    if (dx < a) {
        // Steep: one pixel per row, the column moving when the error runs out.
        int16_t e = int16_t(a >> 1);
        while (y != y2) {
            putPixel(x, y, colour);
            y = int16_t(y + sy);
            e = int16_t(e - dx);
            if (e < 0) {
                x = int16_t(x + 1);
                e = int16_t(e + a);
            }
        }
        putPixel(x, y2, colour);
    } else {
        // Flat, horizontal or a single point: the columns of a row go out as one span
        // when the error says the line steps to the next row.
        int16_t e = int16_t(dx >> 1);
        int16_t runStart = x1;
        while (y != y2) {
            x = int16_t(x + 1);
            e = int16_t(e - a);
            if (e < 0) {
                renderSpan(runStart, y, int16_t(x - runStart), colour);
                runStart = x;
                y = int16_t(y + sy);
                e = int16_t(e + dx);
            }
        }
        renderSpan(runStart, y2, int16_t(x2 - runStart + 1), colour);
    }
}

// The minor coordinate is carried in 1/16 pixel by an error term that starts at the full
// major extent and carries when it drops below 0. The per-pixel step (q, r) is sixteen
// subpixel steps at once; 16 times an extent can pass 16 bits, so it is formed in 32.
void renderLineDirectSub(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t colour) {
    if (y1 > y2) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    int16_t dx = int16_t(x2 - x1);
    int16_t sx = dx < 0 ? -1 : 1;
    int16_t a = int16_t(dx < 0 ? -dx : dx);
    int16_t b = int16_t(y2 - y1);
    int16_t x = x1, y = y1;
    if (a < b) {
        if (b < 16) return; // shorter than one pixel along y
        int16_t e = b, n = b;
        while ((y & 15) != 0) { // to the top line of the next row
            y = int16_t(y + 1);
            n = int16_t(n - 1);
            e = int16_t(e - a);
            if (e < 0) {
                x = int16_t(x + sx);
                e = int16_t(e + b);
            }
        }
        n = int16_t(n >> 4);
        y = int16_t(y >> 4);
        int32_t a16 = int32_t(a) * 16;
        int16_t q = int16_t(sx * (a16 / b));
        int16_t r = int16_t(a16 % b);
        for (int16_t i = 0; i < n; ++i) {
            putPixel(int16_t(x >> 4), y, colour);
            y = int16_t(y + 1);
            x = int16_t(x + q);
            e = int16_t(e - r);
            if (e < 0) {
                x = int16_t(x + sx);
                e = int16_t(e + b);
            }
        }
        putPixel(int16_t(x >> 4), y, colour);
    } else {
        if (a < 16) return; // shorter than one pixel along x
        int16_t e = a, n = a;
        while ((x & 15) != 0) { // to the left line of the next column in the direction
            x = int16_t(x + sx);
            n = int16_t(n - 1);
            e = int16_t(e - b);
            if (e < 0) {
                y = int16_t(y + 1);
                e = int16_t(e + a);
            }
        }
        n = int16_t(n >> 4);
        x = int16_t(x >> 4);
        int32_t b16 = int32_t(b) * 16;
        int16_t q = int16_t(b16 / a);
        int16_t r = int16_t(b16 % a);
        for (int16_t i = 0; i < n; ++i) {
            putPixel(x, int16_t(y >> 4), colour);
            x = int16_t(x + sx);
            y = int16_t(y + q);
            e = int16_t(e - r);
            if (e < 0) {
                y = int16_t(y + 1);
                e = int16_t(e + a);
            }
        }
        putPixel(x, int16_t(y >> 4), colour);
    }
}

void renderLine(const ScreenVertex* a, const ScreenVertex* b, uint8_t colour) {
    renderLineDirect(a->x, a->y, b->x, b->y, colour);
}

void renderLineSub(const ScreenVertex* a, const ScreenVertex* b, uint8_t colour) {
    renderLineDirectSub(a->x, a->y, b->x, b->y, colour);
}
