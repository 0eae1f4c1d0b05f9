// A projected vertex: screen position in 1/16 pixel, and two attributes that the clipper
// interpolates and the textured filler reads.
#pragma once

#include <cstdint>

struct ScreenVertex {
    int16_t x, y;
    int32_t u, v;
};
static_assert(sizeof(ScreenVertex) == 12);
