// The mesh record and the vertex type shared by the whole 3D path.
#pragma once

#include <cstdint>

struct ScreenVertex;

// A model vertex, a camera-space vertex or a face normal.
struct Vertex {
    int32_t x, y, z;
};

// Field order is fixed: static meshes in the content data are written in this layout.
struct Mesh {
    Vertex* vertices;          // model vertices, vertexCount entries
    ScreenVertex* transformed; // one projected vertex per model vertex
    int16_t* indices;          // per face: a vertex count, then that many vertex indices
    uint8_t* colors;           // one shade byte per face
    int16_t vertexCount;
    int16_t indexCount;
};

// Sizes a mesh's buffers: n model vertices and as many projected ones, or n index-list
// entries. The buffers live until the program ends; they start out cleared.
void CreateVertexBuffer(Mesh* mesh, int16_t n);
void CreateIndexBuffer(Mesh* mesh, int16_t n);

// Mesh-state stubs, part of this module's interface: nothing calls them and they keep
// no state.
int16_t IsTransformed();
void SetTransformed();
void ClearTags();
