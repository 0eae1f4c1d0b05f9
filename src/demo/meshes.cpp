// Two static meshes of the content data. Nothing draws them; they are kept in the
// layout the renderer takes, with the face winding it expects: for a face whose first
// three vertices are A, B and C, (B - A) x (C - A) points into the solid.
#include "demo/content.h"

// ---- the cube ----------------------------------------------------------------------------

// clang-format off
Vertex object[8] = {
    {3200, 3200, 3200},   {3200, 3200, -3200},   {3200, -3200, 3200},   {3200, -3200, -3200},
    {-3200, 3200, 3200},  {-3200, 3200, -3200},  {-3200, -3200, 3200},  {-3200, -3200, -3200},
};
ScreenVertex tlObject[8] = {};

int16_t indicesQuad[30] = {
    4, 0, 2, 6, 4, //
    4, 5, 7, 3, 1, //
    4, 4, 5, 1, 0, //
    4, 2, 3, 7, 6, //
    4, 0, 1, 3, 2, //
    4, 6, 7, 5, 4, //
};
uint8_t colorBuffer[6] = {};

// Each quad (a, b, c, d) above as the triangles (a, b, c) and (a, c, d).
int16_t indicesTri[48] = {
    3, 0, 2, 6, 3, 0, 6, 4, //
    3, 5, 7, 3, 3, 5, 3, 1, //
    3, 4, 5, 1, 3, 4, 1, 0, //
    3, 2, 3, 7, 3, 2, 7, 6, //
    3, 0, 1, 3, 3, 0, 3, 2, //
    3, 6, 7, 5, 3, 6, 5, 4, //
};

Mesh cube = {object, tlObject, indicesQuad, colorBuffer, 8, 30};

// ---- the letter D ------------------------------------------------------------------------
//
// A block D, 120 x 150 model units and 21 deep, y downwards. The front face is a ring of
// quads around the counter: an outer outline of 7 points (1-7), the counter's outline of
// 7 points (8-14), and one inner point (15) where three quads meet in the upper bowl.
// The back face repeats the 15 points at z = 1344 (16-30); 14 side quads close the
// outline and the counter.

Vertex letterVerts[31] = {
    {0, 0, 0}, // the origin: part of no face
    // front, outer outline
    {0, 0, 0}, {5120, 0, 0}, {7040, 1920, 0}, {7680, 4800, 0},
    {7040, 7680, 0}, {5120, 9600, 0}, {0, 9600, 0},
    // front, the counter
    {2048, 2048, 0}, {4608, 2048, 0}, {5376, 2816, 0}, {5632, 4800, 0},
    {5376, 6784, 0}, {4608, 7552, 0}, {2048, 7552, 0},
    // front, inner point of the upper bowl
    {6272, 2816, 0},
    // back, outer outline
    {0, 0, 1344}, {5120, 0, 1344}, {7040, 1920, 1344}, {7680, 4800, 1344},
    {7040, 7680, 1344}, {5120, 9600, 1344}, {0, 9600, 1344},
    // back, the counter
    {2048, 2048, 1344}, {4608, 2048, 1344}, {5376, 2816, 1344}, {5632, 4800, 1344},
    {5376, 6784, 1344}, {4608, 7552, 1344}, {2048, 7552, 1344},
    // back, inner point
    {6272, 2816, 1344},
};
ScreenVertex tlLetter[31] = {};

int16_t indicesLetter[150] = {
    // front (z = 0)
    4, 1, 2, 9, 8,      4, 4, 5, 12, 11,    4, 5, 6, 13, 12,    4, 6, 7, 14, 13,
    4, 7, 1, 8, 14,     4, 2, 3, 4, 15,     4, 4, 11, 10, 15,   4, 10, 9, 2, 15,
    // back (z = 1344): the front quads mirrored
    4, 23, 24, 17, 16,  4, 26, 27, 20, 19,  4, 27, 28, 21, 20,  4, 28, 29, 22, 21,
    4, 29, 23, 16, 22,  4, 30, 19, 18, 17,  4, 30, 25, 26, 19,  4, 30, 17, 24, 25,
    // sides of the outer outline
    4, 2, 1, 16, 17,    4, 3, 2, 17, 18,    4, 4, 3, 18, 19,    4, 5, 4, 19, 20,
    4, 6, 5, 20, 21,    4, 7, 6, 21, 22,    4, 1, 7, 22, 16,
    // sides of the counter
    4, 8, 9, 24, 23,    4, 9, 10, 25, 24,   4, 10, 11, 26, 25,  4, 11, 12, 27, 26,
    4, 12, 13, 28, 27,  4, 13, 14, 29, 28,  4, 14, 8, 23, 29,
};
uint8_t colorLetter[30] = {};

// clang-format on
Mesh letter = {letterVerts, tlLetter, indicesLetter, colorLetter, 31, 150};
