// The polygon pipeline of the torus: per-frame transformation with depth groups, face
// gathering, culling and shading, screen-space clipping, the subpixel scan converter,
// and the mesh renderers that tie them together.
//
// A polygon is an array of pointers to ScreenVertex and a signed 16-bit count. The
// fillers take it with the topmost vertex first and the rest counter-clockwise on the
// screen (rising indices down the left side).
#pragma once

#include <cstdint>

#include "geometry/mesh.h"
#include "geometry/screen_vertex.h"

// ---- transformation and depth groups -------------------------------------------------

inline constexpr int maxTransformed = 256; // camera-space scratch: at most this many vertices

extern Vertex transPoly[maxTransformed]; // camera-space vertices of the mesh transformed last
extern int32_t avgz[8];                  // per depth group: the sum of its camera depths

// Rotates by a about z, then by b about x, pushes the result 12800 units away and
// projects it. The sorted variant handles vertexCount / 8 vertices per group and sums
// each group's depths; the plain one handles every vertex.
void TransformPolySort(Mesh* mesh, int16_t a, int16_t b);
void TransformPoly(Mesh* mesh, int16_t a, int16_t b);

// ---- faces ----------------------------------------------------------------------------

void UnwindPoly(ScreenVertex** out, ScreenVertex* base, const int16_t* idx, int16_t count);
// 1 when vertices 0, 1, 2 turn counter-clockwise on the screen: a face seen from behind.
int16_t IsCW(ScreenVertex* const* poly);
// Topmost vertex first; flag 0 reverses the direction, any other flag keeps it.
void RotatePoly(ScreenVertex** out, ScreenVertex* const* in, int16_t count, int16_t flag);
void GetNormal(Vertex* out, const Vertex* a, const Vertex* b, const Vertex* c);
int16_t IsFrontFace(const Vertex* v, float t); // part of this module's interface; no caller
// The shade byte of a face with normal n: 0 (turned away, or too small) to 62.
uint8_t NormalShade(const Vertex* n);

// ---- clipping ----------------------------------------------------------------------------

inline constexpr int16_t clipLeft = 800;    // column 50
inline constexpr int16_t clipRight = 4320;  // column 270
inline constexpr int16_t clipTop = 864;     // row 54
inline constexpr int16_t clipBottom = 2880; // row 180
inline constexpr int clipCapacity = 64;     // vertices per polygon, new vertices per call

extern ScreenVertex* vertsbuf[clipCapacity];
extern ScreenVertex* newVertsbuf[clipCapacity];
extern ScreenVertex newVertices[clipCapacity];

// The polygon cut to the clip window (vertsbuf or newVertsbuf, count in *outN), or null
// when nothing of it is left. Valid until the next call.
ScreenVertex** ClipPoly(ScreenVertex* const* poly, int16_t n, int16_t* outN);
int16_t getClipCode(const ScreenVertex* p);
int16_t getClipCodeZ(const Vertex* p); // part of this module's interface; no caller
int16_t clipVertex(ScreenVertex* dst, int32_t t, const ScreenVertex* from, const ScreenVertex* to);
// Floating-point forms of clipVertex, part of this module's interface; no caller.
int16_t clipVertexFloat(ScreenVertex* dst, float t, const ScreenVertex* from, const ScreenVertex* to);
int16_t clipVertexDouble(ScreenVertex* dst, double t, const ScreenVertex* from, const ScreenVertex* to);

// ---- scan conversion ---------------------------------------------------------------------

void renderPolygonSub3(ScreenVertex* const* poly, int16_t count, uint8_t colour);
void renderPolygonSubAsm(ScreenVertex* const* poly, int16_t count);

// ---- mesh rendering ----------------------------------------------------------------------

inline constexpr int16_t maxSortedFace = 26;  // gathered-face scratch of RenderMeshSort
inline constexpr int16_t maxPlainFace = 32;   // gathered-face scratch of RenderMesh
inline constexpr int16_t maxClippedFace = 32; // the reordered polygon handed to the filler

// Draws the mesh into the back page: depth groups farthest first, faces of a group in
// list order. Angles are the low 16 bits of the frame counter.
void RenderMeshSort(Mesh* mesh, int16_t a, int16_t b);
// The same without depth groups, every face in list order.
void RenderMesh(Mesh* mesh, int16_t a, int16_t b);
