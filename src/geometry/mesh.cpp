// Mesh buffers. Allocation happens at start-up only and nothing is ever released.
#include "geometry/mesh.h"

#include "geometry/screen_vertex.h"

// A negative vertex count makes an empty buffer; the transformation reads no vertex of
// such a mesh. The index count is read as unsigned by the renderers, so a negative one
// still names that many entries, and they exist.
void CreateVertexBuffer(Mesh* mesh, int16_t n) {
    int count = n < 0 ? 0 : n;
    mesh->vertices = new Vertex[count]();
    mesh->transformed = new ScreenVertex[count]();
    mesh->vertexCount = n;
}

void CreateIndexBuffer(Mesh* mesh, int16_t n) {
    mesh->indices = new int16_t[uint16_t(n)]();
    mesh->indexCount = n;
}

int16_t IsTransformed() { return 0; }
void SetTransformed() {}
void ClearTags() {}
