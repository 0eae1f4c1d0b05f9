// What the DOS probes and their native counterpart share, so that both sides run the
// very same code over their run-time: the start-up of the drawing, one frame for a
// frame-counter value, the back page's planes read through the adapter, and the
// checksums of the tables built at start-up.
#pragma once

#include <cstdint>

#include "demo/content.h"
#include "demo/demo.h"
#include "ega/ega.h"
#include "geometry/mesh.h"
#include "geometry/tables.h"
#include "geometry/torus.h"
#include "pc/runtime.h"
#include "timer/timer.h"
#include "video/graphics.h"

namespace probe {

// The demo's tables and its torus, as its start-up builds them.
inline void buildTables() {
    buildExpandTable();
    initTables();
    CreateTorus(&torus, 25.0f, 50.0f, 5, 4);
}

// The demo's start-up up to the timer hand-over: tables, torus, mode 0Dh, logo.
inline void startDrawing() {
    buildTables();
    setVideoMode(0x0D);
    setWriteMode(2);
    enablePlanes(0x0F);
    clearScreen();
    setupLogo();
}

// The loop's frame for a frame-counter value, into the back page.
inline void drawFrameAt(int32_t value) {
    timer = value;
    demo::drawFrame();
}

// Plane p of the back page, read through read map select (read mode 0, as the loop's
// write mode 2 leaves it).
inline void readBackPlane(int plane, uint8_t (&out)[pageSize]) {
    outp(0x3CE, 0x04);
    outp(0x3CF, uint8_t(plane));
    fmemcpy(out, Far<void>(pBackBuffer), pageSize);
}

inline uint32_t fnv1a(const void* data, uint32_t n, uint32_t h = 2166136261u) {
    const auto* p = static_cast<const uint8_t*>(data);
    for (uint32_t i = 0; i < n; ++i) h = (h ^ p[i]) * 16777619u;
    return h;
}

// "name xxxxxxxx\r\n" into out; returns the end of the text.
inline char* putLine(char* out, const char* name, uint32_t value) {
    while (*name) *out++ = *name++;
    *out++ = ' ';
    for (int shift = 28; shift >= 0; shift -= 4) *out++ = "0123456789abcdef"[(value >> shift) & 15];
    *out++ = '\r';
    *out++ = '\n';
    *out = 0;
    return out;
}

// The tables' and the torus's checksums, one line each, after buildTables. out needs
// 128 bytes.
inline void tableChecksums(char* out) {
    out = putLine(out, "sine", fnv1a(sinTable, sizeof sinTable));
    out = putLine(out, "rsqrt", fnv1a(rsqrtTable, sizeof rsqrtTable));
    out = putLine(out, "project", fnv1a(projectTable, sizeof projectTable));
    out = putLine(out, "vertices", fnv1a(torus.vertices, uint32_t(torus.vertexCount) * sizeof(Vertex)));
    out = putLine(out, "indices", fnv1a(torus.indices, uint32_t(torus.indexCount) * sizeof(int16_t)));
    putLine(out, "count", uint32_t(uint16_t(torus.vertexCount)) << 16 | uint16_t(torus.indexCount));
}

} // namespace probe
