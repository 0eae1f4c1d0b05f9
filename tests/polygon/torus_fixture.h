// Helpers shared by the polygon tests: a mesh that frees its buffers, the demo's torus,
// and a decoder of the bus trace that counts how often each pixel was written.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "ega/ega.h"
#include "geometry/mesh.h"
#include "geometry/screen_vertex.h"
#include "pc/machine.h"

namespace polytest {

// The system never frees a mesh; a test does, so that the leak checker stays quiet.
struct OwnedMesh {
    Mesh m{};
    OwnedMesh() = default;
    OwnedMesh(int vertices, std::vector<int16_t> indices, int faces);
    ~OwnedMesh();
    OwnedMesh(const OwnedMesh&) = delete;
    OwnedMesh& operator=(const OwnedMesh&) = delete;
};

OwnedMesh* demoTorus(); // CreateTorus(25, 50, 5, 4) after initTables, once per process

// Mode 0x0D in write mode 2 with all planes, the expand table built, page 1 the back
// page, and its 3D area (rows 54-183) cleared.
void prepareDrawing();
void clear3DArea();

// Per pixel of one page: how many times a write selected it, and the colour last written.
struct PixelWrites {
    std::vector<int> count = std::vector<int>(320 * 200, 0);
    std::vector<int> colour = std::vector<int>(320 * 200, -1);
    // The order in which rows were first written.
    std::vector<int> rowOrder;
    int at(int x, int y) const { return count[y * 320 + x]; }
    int colourAt(int x, int y) const { return colour[y * 320 + x]; }
    int total() const;
};
// Replays the trace: bit mask writes through the graphics controller, then every byte
// or word written into the page at pageOffset.
PixelWrites decodeWrites(const pc::Trace& trace, uint16_t pageOffset);

// A screen-space polygon held by value, and its pointer form.
struct Poly {
    std::vector<ScreenVertex> v;
    std::vector<ScreenVertex*> p;
    explicit Poly(std::initializer_list<std::array<int16_t, 2>> xy);
    Poly(const Poly&) = delete;
};

} // namespace polytest
