#include "torus_fixture.h"

#include "geometry/tables.h"
#include "geometry/torus.h"
#include "video/graphics.h"

namespace polytest {

OwnedMesh::OwnedMesh(int vertices, std::vector<int16_t> indices, int faces) {
    m.vertices = new Vertex[vertices]();
    m.transformed = new ScreenVertex[vertices]();
    m.indices = new int16_t[indices.size()];
    for (size_t i = 0; i < indices.size(); ++i) m.indices[i] = indices[i];
    m.colors = new uint8_t[faces]();
    m.vertexCount = int16_t(vertices);
    m.indexCount = int16_t(indices.size());
}

OwnedMesh::~OwnedMesh() {
    delete[] m.vertices;
    delete[] m.transformed;
    delete[] m.indices;
    delete[] m.colors;
}

OwnedMesh* demoTorus() {
    static OwnedMesh torus;
    static bool built = false;
    if (!built) {
        initTables();
        CreateTorus(&torus.m, 25.0f, 50.0f, 5, 4);
        built = true;
    }
    return &torus;
}

void clear3DArea() {
    enablePlanes(0x0F);
    enableBits(0xFF);
    fmemset(Far<void>(pBackBuffer + 2160), 0, 5200);
}

void prepareDrawing() {
    initTables();
    buildExpandTable();
    setVideoMode(0x0D);
    setWriteMode(2);
    enablePlanes(0x0F);
    pBackBuffer = Far<uint8_t>(0xA000, pageSize);
    clearScreen();
}

int PixelWrites::total() const {
    int t = 0;
    for (int c : count) t += c;
    return t;
}

PixelWrites decodeWrites(const pc::Trace& trace, uint16_t pageOffset) {
    PixelWrites w;
    std::vector<bool> rowSeen(200, false);
    uint8_t gcIndex = 0, mask = 0xFF;
    auto gcData = [&](uint8_t value) {
        if (gcIndex == 8) mask = value;
    };
    auto byteWritten = [&](uint32_t linear, uint8_t value) {
        int off = int(linear) - 0xA0000 - pageOffset;
        if (off < 0 || off >= 8000) return;
        int y = off / 40, x0 = (off % 40) * 8;
        for (int b = 0; b < 8; ++b)
            if (mask & (0x80 >> b)) {
                ++w.count[y * 320 + x0 + b];
                w.colour[y * 320 + x0 + b] = value & 15;
            }
        if (mask && !rowSeen[y]) {
            rowSeen[y] = true;
            w.rowOrder.push_back(y);
        }
    };
    for (const pc::Access& a : trace.log) {
        if (a.kind == pc::Access::Out) {
            if (a.address == 0x3CE) {
                gcIndex = uint8_t(a.value);
                if (a.width == 16) gcData(uint8_t(a.value >> 8));
            } else if (a.address == 0x3CF) {
                gcData(uint8_t(a.value));
            }
        } else if (a.kind == pc::Access::Write && a.address >= 0xA0000 && a.address < 0xB0000) {
            byteWritten(a.address, uint8_t(a.value));
            if (a.width == 16) byteWritten(a.address + 1, uint8_t(a.value >> 8));
        }
    }
    return w;
}

Poly::Poly(std::initializer_list<std::array<int16_t, 2>> xy) {
    for (auto [x, y] : xy) v.push_back(ScreenVertex{x, y, 0, 0});
    for (auto& s : v) p.push_back(&s);
}

} // namespace polytest
