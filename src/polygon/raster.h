// The rasterizer toolbox beside the torus's scan converter: polygon fillers for
// vertices on whole pixels (16.16 position, quotient and remainder, error term), the
// floor-division fillers, the line drawers and the affinely textured triangle.
//
// Polygons come as in the torus path: an array of pointers to ScreenVertex and a signed
// 16-bit count, the topmost vertex first and rising indices down the left side
// (counter-clockwise on the screen). The flat fillers and the lines draw through
// renderSpan and putPixel into the back page; nothing here clips.
#pragma once

#include <cstdint>

#include "geometry/screen_vertex.h"
#include "pc/runtime.h"

// ---- vertices on whole pixels (only x and y are read) ---------------------------------

// Each edge's x as a 16.16 position with a truncated slope.
void renderPolygon4(ScreenVertex* const* poly, int16_t count, uint8_t colour);
// Each edge's x as a whole quotient per row plus a remainder (rounded to nearest).
void renderPolygon2(ScreenVertex* const* poly, int16_t count, uint8_t colour);
// Each edge's x by an error term, y-major or x-major as the edge is steep or flat.
void renderPolygon(ScreenVertex* const* poly, int16_t count, uint8_t colour);
// Three vertices in any order, with the error-term edges of renderPolygon.
void renderTriangle(ScreenVertex* a, ScreenVertex* b, ScreenVertex* c, uint8_t colour);

// ---- floor division ---------------------------------------------------------------------

// quotient and remainder with numerator = quotient * divisor + remainder, the quotient
// rounded down; a negative exact multiple gives remainder = divisor (not 0). A divisor
// below 1 stores 0 and 0.
void FloorDivMod(int32_t numerator, int16_t divisor, int16_t* quotient, int16_t* remainder);
// The exact floor division (remainder 0 for every multiple). A divisor below 1 stores 0, 0.
void FloorDivMod2(int32_t numerator, int16_t divisor, int16_t* quotient, int16_t* remainder);

void renderPolygon3(ScreenVertex* const* poly, int16_t count, uint8_t colour);    // whole pixels
void renderPolygonSub(ScreenVertex* const* poly, int16_t count, uint8_t colour);  // 1/16 pixel
void renderPolygonSub2(ScreenVertex* const* poly, int16_t count, uint8_t colour); // 1/16 pixel

// ---- lines ------------------------------------------------------------------------------

void renderLineDirect(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t colour);    // pixels
void renderLineDirectSub(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t colour); // 1/16
void renderLine(const ScreenVertex* a, const ScreenVertex* b, uint8_t colour);
void renderLineSub(const ScreenVertex* a, const ScreenVertex* b, uint8_t colour);

// ---- the textured triangle -----------------------------------------------------------------

// Corners in 1/16 pixel with texture coordinates u, v (512 units per texel); texture is
// 256 x 256 bytes. Writes one byte per pixel into a linear buffer of 320 bytes per row
// at pBackBuffer.
void RenderTriangleSub(const ScreenVertex* a, const ScreenVertex* b, const ScreenVertex* c, Far<uint8_t> texture);
// A fan around corner 0: triangles (0, i - 1, i) for i = 2 .. count - 1.
void RenderTexPolySub(ScreenVertex* const* poly, int16_t count, Far<uint8_t> texture);
