// The procedural torus: c1 vertices around a tube of radius r1, c2 ring positions
// (rounded up to a multiple of 8) around a ring of radius r2, both in model units.
#pragma once

#include <cstdint>

#include "geometry/mesh.h"

void CreateTorus(Mesh* mesh, float r1, float r2, int16_t c1, int16_t c2);
