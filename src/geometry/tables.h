// Fixed-point lookups of the 3D path: sine, reciprocal square root and the perspective
// reciprocal, built once at start-up so that a frame needs no division, no square root
// and no floating point.
//
// Units: an angle has 4096 steps per turn (only its low 12 bits count); a sine is
// signed 16-bit with 16384 = 1.0; screen coordinates are 1/16 pixel with the screen
// centre at (2560, 1600).
#pragma once

#include <cstdint>

#include "geometry/wrap.h"

#include "geometry/mesh.h"
#include "geometry/screen_vertex.h"

extern int16_t sinTable[4096];    // sin(2*pi*i/4096) * 16384
extern int16_t rsqrtTable[2048];  // 63488 / sqrt(i * 2^20), entry 0 is 0
extern int16_t projectTable[512]; // 204800 / i, entry 0 is 0

void initTables(); // the three builders, in this order
void initSinTable();
void initRsqrtTable();
void initProjectTable();

int16_t sint(uint16_t angle);
int16_t cost(uint16_t angle);
int16_t rsqrt(int32_t x);
// Perspective projection of a camera-space vertex; writes dst->x and dst->y only.
void project(ScreenVertex* dst, const Vertex* src);
