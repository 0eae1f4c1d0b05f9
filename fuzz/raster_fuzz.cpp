// libFuzzer over every polygon filler, line drawer and the clipper, with vertices
// anywhere in 16 bits (attributes anywhere in 32) and any signed count. The polygon is
// an array of exactly max(count, 0) vertex pointers on the host's heap, so a filler
// that reads past the count it was given is caught. Drawing goes into a machine in
// mode 0x0D (the textured ones into a linear buffer in far memory); what lands in
// guest memory is the guest's business, a step outside host memory is not.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "ega/ega.h"
#include "pc/machine.h"
#include "polygon/polygon.h"
#include "polygon/raster.h"
#include "video/graphics.h"

namespace {

struct Bytes {
    const uint8_t* data;
    size_t size, at = 0;
    uint8_t byte() { return at < size ? data[at++] : 0; }
    uint16_t word() { return uint16_t(byte() | byte() << 8); }
    uint32_t dword() { return word() | uint32_t(word()) << 16; }
};

constexpr int drawers = 17;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Bytes in{data, size};
    const uint8_t which = in.byte();
    const uint8_t colour = in.byte();
    const int16_t count = int16_t(in.word());
    // Half the inputs keep coordinates within +-1024, so that most runs draw little;
    // the others reach every 16-bit value. The textured fan draws count - 2 triangles,
    // each as large as its corners make it: with many of them, the corners stay small,
    // so that an input's work is bounded by its size.
    const bool fan = (which & 0x7F) % drawers == 14;
    const bool full = (which & 0x80) && !(fan && count > 64);
    std::vector<ScreenVertex> vertices;
    while (in.at < in.size && vertices.size() < 4096) {
        ScreenVertex v{};
        v.x = int16_t(in.word());
        v.y = int16_t(in.word());
        if (!full) {
            v.x = int16_t(v.x % 1024);
            v.y = int16_t(v.y % 1024);
        }
        v.u = int32_t(in.dword());
        v.v = int32_t(in.dword());
        vertices.push_back(v);
    }
    if (vertices.empty()) vertices.push_back(ScreenVertex{});
    const size_t n = count > 0 ? size_t(count) : 0;
    std::unique_ptr<ScreenVertex*[]> poly(new ScreenVertex*[n]);
    for (size_t i = 0; i < n; ++i) poly[i] = &vertices[i % vertices.size()];
    ScreenVertex* a = &vertices[0];
    ScreenVertex* b = &vertices[1 % vertices.size()];
    ScreenVertex* c = &vertices[2 % vertices.size()];

    pc::Machine m;
    pc::MachineScope scope(m);
    setVideoMode(0x0D);
    setWriteMode(2);
    enablePlanes(0x0F);
    buildExpandTable();
    pBackBuffer = Far<uint8_t>(0xA000, 0x1F40);
    const Far<uint8_t> texture(0x3000, 0);

    switch ((which & 0x7F) % drawers) {
    case 0: renderPolygon4(poly.get(), count, colour); break;
    case 1: renderPolygon2(poly.get(), count, colour); break;
    case 2: renderPolygon(poly.get(), count, colour); break;
    case 3: renderTriangle(a, b, c, colour); break;
    case 4: renderPolygon3(poly.get(), count, colour); break;
    case 5: renderPolygonSub(poly.get(), count, colour); break;
    case 6: renderPolygonSub2(poly.get(), count, colour); break;
    case 7: renderPolygonSub3(poly.get(), count, colour); break;
    case 8: renderPolygonSubAsm(poly.get(), count); break;
    case 9: renderLineDirect(a->x, a->y, b->x, b->y, colour); break;
    case 10: renderLineDirectSub(a->x, a->y, b->x, b->y, colour); break;
    case 11: renderLine(a, b, colour); break;
    case 12: renderLineSub(a, b, colour); break;
    case 13:
        pBackBuffer = Far<uint8_t>(0x4000, 0);
        RenderTriangleSub(a, b, c, texture);
        break;
    case 14:
        pBackBuffer = Far<uint8_t>(0x4000, 0);
        RenderTexPolySub(poly.get(), count, texture);
        break;
    case 15: {
        int16_t out = 0;
        if (ScreenVertex** clipped = ClipPoly(poly.get(), count, &out); clipped && out > 0)
            renderPolygonSub3(clipped, out, colour);
        break;
    }
    case 16: {
        int16_t q = 0, r = 0;
        const int32_t num = int32_t(uint32_t(a->x) << 16 | uint16_t(a->y));
        FloorDivMod(num, b->x, &q, &r);
        FloorDivMod2(num, b->x, &q, &r);
        break;
    }
    }
    return 0;
}
