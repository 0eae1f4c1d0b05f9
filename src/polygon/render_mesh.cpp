// Drawing a mesh: transform, then per face gather, cull, clip, reorder and fill. The
// sorted renderer draws the 8 depth groups farthest first, a painter's algorithm at the
// coarseness of whole rings, which is all the torus needs with back faces culled.
#include "ega/ega.h"
#include "geometry/tables.h"
#include "pc/runtime.h"
#include "polygon/polygon.h"

namespace {

// The torus's work, for a machine that watches: each depth group, and each face filled.
constexpr PhaseName depthGroup{"frame loop: draw the torus, depth group", 0x3FBF4F};
constexpr PhaseName face{"face", 0x3FBF4F};

uint8_t faceShade(const Mesh* mesh, int32_t p) {
    const int16_t* idx = &mesh->indices[p + 1];
    Vertex n;
    GetNormal(&n, &transPoly[idx[0]], &transPoly[idx[1]], &transPoly[idx[2]]);
    return NormalShade(&n);
}

int16_t transformedCount(const Mesh* mesh) {
    return mesh->vertexCount < maxTransformed ? mesh->vertexCount : int16_t(maxTransformed);
}

// Whether the k entries after the face count at p lie inside the index list and name
// vertices that have a camera-space entry.
bool namesTransformed(const Mesh* mesh, int32_t p, int16_t k) {
    if (p + k >= int32_t(uint16_t(mesh->indexCount))) return false;
    int16_t vertices = transformedCount(mesh);
    for (int16_t j = 1; j <= k; ++j) {
        int16_t i = mesh->indices[p + j];
        if (i < 0 || i >= vertices) return false;
    }
    return true;
}

// The shade reads the first three vertices; a face whose three entries fall outside
// the list or the scratch gets shade 0.
uint8_t shadeAt(const Mesh* mesh, int32_t p) { return namesTransformed(mesh, p, 3) ? faceShade(mesh, p) : 0; }

// A face is drawn only when its count fits the gathering scratch (and makes a polygon)
// and all its vertices can be read; one that cannot is skipped like a face the clipper
// rejects, keeping its shade.
bool drawable(const Mesh* mesh, int32_t p, int16_t c, int16_t scratch) {
    return c >= 3 && c <= scratch && namesTransformed(mesh, p, c);
}

// Gather, cull, clip, put the top vertex first, fill.
void drawFace(const Mesh* mesh, int32_t p, int16_t c, ScreenVertex** gathered, uint8_t shade) {
    UnwindPoly(gathered, mesh->transformed, &mesh->indices[p + 1], c);
    int16_t cw = IsCW(gathered);
    if (cw != 0) return;
    int16_t m = 0;
    ScreenVertex** clipped = ClipPoly(gathered, c, &m);
    if (clipped == nullptr || m > maxClippedFace) return;
    ScreenVertex* ordered[maxClippedFace];
    RotatePoly(ordered, clipped, m, cw);
    mark(face);
    renderPolygonSub3(ordered, m, uint8_t(shade >> 2));
}

// The step to the next face. A negative count (never in a well-formed list) steps by
// one entry, so that the walk always moves forward.
int32_t nextFace(int32_t p, int16_t c) { return p + (c < 0 ? 0 : c) + 1; }

} // namespace

void RenderMeshSort(Mesh* mesh, int16_t a, int16_t b) {
    TransformPolySort(mesh, a, b);
    ScreenVertex* gathered[maxSortedFace];
    int32_t s = uint16_t(mesh->indexCount) >> 3;
    int16_t k = 0;
    for (int pass = 0; pass < 8; ++pass) {
        // Strictly greater: among equal sums the lower group is taken first.
        int g = 0;
        int32_t best = avgz[0];
        for (int j = 1; j < 8; ++j)
            if (avgz[j] > best) {
                g = j;
                best = avgz[j];
            }
        phase(depthGroup, unsigned(g));
        int32_t start = g * s, end = start + s;
        int16_t k0 = k;
        // All faces of the group are shaded first, then drawn; both in list order.
        for (int32_t p = start; p < end; p = nextFace(p, mesh->indices[p])) mesh->colors[k++] = shadeAt(mesh, p);
        k = k0;
        for (int32_t p = start; p < end; p = nextFace(p, mesh->indices[p])) {
            int16_t c = mesh->indices[p];
            if (drawable(mesh, p, c, maxSortedFace)) drawFace(mesh, p, c, gathered, mesh->colors[k]);
            ++k;
        }
        renderSpans();
        initSpanBuffer();
        avgz[g] = 0;
    }
}

void RenderMesh(Mesh* mesh, int16_t a, int16_t b) {
    TransformPoly(mesh, a, b);
    ScreenVertex* gathered[maxPlainFace];
    int32_t count = uint16_t(mesh->indexCount);
    int16_t k = 0;
    for (int32_t p = 0; p < count; p = nextFace(p, mesh->indices[p]), ++k) {
        int16_t c = mesh->indices[p];
        mesh->colors[k] = shadeAt(mesh, p);
        if (drawable(mesh, p, c, maxPlainFace)) drawFace(mesh, p, c, gathered, mesh->colors[k]);
    }
    renderSpans();
    initSpanBuffer();
}
