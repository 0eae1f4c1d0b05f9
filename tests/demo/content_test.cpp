// The palette step, the logo step, the logo picture and the static meshes.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <tuple>
#include <vector>

#include "demo/content.h"
#include "ega/ega.h"
#include "pc/machine.h"
#include "support/machine_fixture.h"
#include "video/graphics.h"

namespace {

using pc::Access;

// The logo colours as the program image holds them (8-bit).
constexpr uint8_t logoColours[16][3] = {
    {0, 0, 0},       {127, 127, 127}, {92, 92, 92},    {46, 46, 46},    {40, 40, 40},  {175, 172, 175},
    {107, 108, 110}, {247, 218, 62},  {235, 227, 186}, {251, 250, 249}, {150, 90, 33}, {241, 104, 22},
    {21, 16, 15},    {205, 32, 14},   {126, 13, 9},    {70, 69, 69},
};
constexpr uint8_t egaTable[11] = {0x00, 0x08, 0x01, 0x09, 0x11, 0x19, 0x2B, 0x33, 0x3B, 0x1F, 0x3F};

// The torus ramp, entry i: red 8i - 75, green 8i - 80, both clamped to 0-63; blue 4i.
std::array<uint8_t, 3> rampEntry(int i) {
    auto clamp = [](int v) { return uint8_t(std::clamp(v, 0, 63)); };
    return {clamp(8 * i - 75), clamp(8 * i - 80), uint8_t(4 * i)};
}

// The globals as a fresh program image has them: the tests of one program share them.
void freshContent() {
    std::memcpy(logoPal, logoColours, sizeof logoPal);
    std::memset(donutPal, 0, sizeof donutPal);
    pBackBuffer = Far<uint8_t>(0xA000, 0x1F40);
}

// Start-up up to the palette step, as the driver runs it.
int16_t startUp() {
    freshContent();
    const int16_t isVga = checkVGA();
    setVideoMode(0x0D);
    setWriteMode(2);
    enablePlanes(0x0F);
    clearScreen();
    return isVga;
}

std::vector<Access> portAccesses(const pc::Trace& t) {
    std::vector<Access> out;
    for (const Access& a : t.log)
        if (a.kind == Access::In || a.kind == Access::Out) out.push_back(a);
    return out;
}

// Port accesses without their times, for comparing sequences.
struct PortOp {
    Access::Kind kind;
    uint32_t port, value;
    friend bool operator==(const PortOp&, const PortOp&) = default;
};
std::vector<PortOp> ops(const std::vector<Access>& accesses) {
    std::vector<PortOp> out;
    for (const Access& a : accesses) out.push_back({a.kind, a.address, a.kind == Access::In ? 0u : a.value});
    return out;
}
void attributeWrite(std::vector<PortOp>& s, uint32_t reg, uint32_t value) {
    s.push_back({Access::In, 0x3DA, 0});
    s.push_back({Access::Out, 0x3C0, reg});
    s.push_back({Access::Out, 0x3C0, value});
    s.push_back({Access::Out, 0x3C0, 0x20});
}
void dacWrite(std::vector<PortOp>& s, uint32_t index, std::array<uint8_t, 3> c) {
    s.push_back({Access::Out, 0x3C8, index});
    for (uint8_t v : c) s.push_back({Access::Out, 0x3C9, v});
}

TEST(PaletteStep, LoadsTheThreeDacBanksAndAnIdentityPaletteOnAVga) {
    testing_support::ScopedMachine m(pc::Adapter::VGA);
    const int16_t isVga = startUp();
    ASSERT_EQ(isVga, 1);
    setupPalettes(isVga);

    EXPECT_EQ((std::array{pc::chips(m).vga.dac.entry[15].red, pc::chips(m).vga.dac.entry[15].green,
                          pc::chips(m).vga.dac.entry[15].blue}),
              (std::array<uint8_t, 3>{45, 40, 60}));
    EXPECT_EQ((std::array{pc::chips(m).vga.dac.entry[10].red, pc::chips(m).vga.dac.entry[10].green,
                          pc::chips(m).vga.dac.entry[10].blue}),
              (std::array<uint8_t, 3>{5, 0, 40}));
    EXPECT_EQ((std::array{pc::chips(m).vga.dac.entry[79].red, pc::chips(m).vga.dac.entry[79].green,
                          pc::chips(m).vga.dac.entry[79].blue}),
              (std::array<uint8_t, 3>{17, 17, 17}));
    for (int i = 1; i <= 9; ++i) {
        EXPECT_EQ(pc::chips(m).vga.dac.entry[i].red, 0) << "entry " << i;
        EXPECT_EQ(pc::chips(m).vga.dac.entry[i].green, 0) << "entry " << i;
    }
    auto components = [&](int n) {
        const pc::DacEntry& e = pc::chips(m).vga.dac.entry[n];
        return std::array<uint8_t, 3>{e.red, e.green, e.blue};
    };
    for (int i = 0; i < 16; ++i) {
        const auto ramp = rampEntry(i);
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(components(i)[size_t(k)], ramp[k]) << "ramp entry " << i;
            EXPECT_EQ(donutPal[i][k], ramp[k]) << "donutPal " << i;
            EXPECT_EQ(components(64 + i)[size_t(k)], logoColours[i][k] >> 2) << "logo entry " << i;
            EXPECT_EQ(logoPal[i][k], logoColours[i][k] >> 2) << "logoPal keeps the 6-bit values, entry " << i;
        }
        EXPECT_EQ(pc::chips(m).vga.attr.palette[i], i) << "attribute register " << i;
    }
    EXPECT_EQ(components(128), (std::array<uint8_t, 3>{0, 0, 0}));
}

TEST(PaletteStep, WritesTheRegistersInItsFixedOrder) {
    testing_support::ScopedMachine m(pc::Adapter::VGA);
    const int16_t isVga = startUp();
    m.trace.start();
    setupPalettes(isVga);
    m.trace.stop();

    std::vector<PortOp> expected;
    for (int r = 0; r < 11; ++r) attributeWrite(expected, r, egaTable[r]);
    for (int i = 0; i < 16; ++i) {
        dacWrite(expected, i, rampEntry(i));
        dacWrite(expected, 64 + i,
                 {uint8_t(logoColours[i][0] >> 2), uint8_t(logoColours[i][1] >> 2), uint8_t(logoColours[i][2] >> 2)});
        attributeWrite(expected, i, i);
    }
    dacWrite(expected, 128, {0, 0, 0});
    EXPECT_EQ(ops(portAccesses(m.trace)), expected);
}

TEST(PaletteStep, OnAnEgaWritesOnlyTheAttributeTable) {
    testing_support::ScopedMachine m(pc::Adapter::EGA);
    const int16_t isVga = startUp();
    ASSERT_EQ(isVga, 0);
    uint8_t modeValues[16];
    std::memcpy(modeValues, pc::chips(m).vga.attr.palette, 16);

    m.trace.start();
    setupPalettes(isVga);
    m.trace.stop();

    for (int r = 0; r < 11; ++r) EXPECT_EQ(pc::chips(m).vga.attr.palette[r], egaTable[r]) << "register " << r;
    for (int r = 11; r < 16; ++r) EXPECT_EQ(pc::chips(m).vga.attr.palette[r], modeValues[r]) << "register " << r;

    std::vector<PortOp> expected;
    for (int r = 0; r < 11; ++r) attributeWrite(expected, r, egaTable[r]);
    EXPECT_EQ(ops(portAccesses(m.trace)), expected) << "no DAC write, no identity palette";

    EXPECT_EQ(std::memcmp(logoPal, logoColours, sizeof logoPal), 0);
    const uint8_t zero[16][3] = {};
    EXPECT_EQ(std::memcmp(donutPal, zero, sizeof donutPal), 0);
}

// ---- the logo step ----

class LogoStep : public ::testing::TestWithParam<pc::Adapter> {};

TEST_P(LogoStep, PutsTheLogoIntoBothPagesAndLeavesTheRestClear) {
    testing_support::ScopedMachine m(GetParam());
    setupPalettes(startUp());
    setupLogo();

    for (uint16_t page : {uint16_t(0), uint16_t(0x1F40)}) {
        const std::vector<uint8_t> planes = pc::chips(m).vga.planeCopy();
        for (int p = 0; p < 4; ++p) {
            const uint8_t* plane = planes.data() + (p << 16) + page;
            ASSERT_EQ(std::memcmp(plane, VantorLogo + 2000 * p, 2000), 0) << "page " << page << " plane " << p;
            EXPECT_TRUE(std::all_of(plane + 2000, plane + 8000, [](uint8_t b) { return b == 0; }))
                << "rows 50-199 of page " << page << " plane " << p;
        }
    }
    EXPECT_EQ(pc::chips(m).vga.crtc.startAddress(), 0) << "page 0 on the screen";
    EXPECT_EQ(pBackBuffer, (Far<uint8_t>(0xA000, 0x1F40)));
    EXPECT_EQ(pc::chips(m).vga.gc.bitMask.mask(), 0xFF);
    EXPECT_EQ(enabledBits, 0xFF);
    EXPECT_EQ(pc::chips(m).vga.seq.mapMask.planes(), 0x08);
    EXPECT_EQ(enabledPlanes, 0x08);
    EXPECT_EQ(pc::chips(m).vga.gc.graphicsMode.writeMode(), 0);
}

INSTANTIATE_TEST_SUITE_P(BothAdapters, LogoStep, ::testing::Values(pc::Adapter::VGA, pc::Adapter::EGA));

// One port write ('o': port, value) or a run of consecutive memory writes ('w': first
// linear address, bytes).
struct Op {
    char what;
    uint32_t a, b;
    friend bool operator==(const Op&, const Op&) = default;
};

// The order of the step: write mode 0, then per page a flip, the full bit mask, and one
// plane at a time with its 2000 bytes copied into the page just made the back page.
TEST(LogoStepOrder, FlipsThenCopiesOnePlaneAtATime) {
    testing_support::ScopedMachine m(pc::Adapter::VGA);
    setupPalettes(startUp());
    m.trace.start();
    setupLogo();
    m.trace.stop();

    std::vector<Op> got;
    for (const Access& a : testing_support::busOperations(m.trace.log)) {
        if (a.kind == Access::Out) {
            got.push_back({'o', a.address, a.value});
        } else if (a.kind == Access::Write) {
            const uint32_t bytes = a.width / 8;
            if (!got.empty() && got.back().what == 'w')
                got.back().b += bytes;
            else
                got.push_back({'w', a.address, bytes});
        } else {
            got.push_back({'?', a.address, a.kind});
        }
    }
    std::vector<Op> expected = {{'o', 0x3CE, 5}, {'o', 0x3CF, 0}};
    for (uint32_t page : {0x1F40u, 0u}) {
        expected.push_back({'o', 0x3D4, (page & 0xFF00) | 0x0C});
        expected.push_back({'o', 0x3D4, ((page << 8) & 0xFFFF) | 0x0D});
        expected.push_back({'o', 0x3CE, 8});
        expected.push_back({'o', 0x3CF, 0xFF});
        const uint32_t target = page ^ 0x1F40; // the page pBackBuffer designates after the flip
        for (uint32_t p = 0; p < 4; ++p) {
            expected.push_back({'o', 0x3C4, 2});
            expected.push_back({'o', 0x3C5, 1u << p});
            expected.push_back({'w', 0xA0000 + target, 2000});
        }
    }
    EXPECT_EQ(got, expected);
}

// ---- the picture ----

int logoPixel(int x, int y) {
    int c = 0;
    for (int p = 0; p < 4; ++p) c |= ((VantorLogo[2000 * p + 40 * y + x / 8] >> (7 - x % 8)) & 1) << p;
    return c;
}

TEST(LogoPicture, UsesAllSixteenColoursAndSpansColumns3To317AndAllRows) {
    std::set<int> colours;
    int left = 320, right = -1, top = 50, bottom = -1;
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 320; ++x) {
            const int c = logoPixel(x, y);
            colours.insert(c);
            if (c)
                left = std::min(left, x), right = std::max(right, x), top = std::min(top, y),
                bottom = std::max(bottom, y);
        }
    EXPECT_EQ(colours.size(), 16u);
    EXPECT_EQ(left, 3);
    EXPECT_EQ(right, 317);
    EXPECT_EQ(top, 0);
    EXPECT_EQ(bottom, 49);
}

// The plane data is the checked-in picture, converted: whoever changes assets/logo.png
// must run tools/logo_planes. (Tests run from the source directory.)
TEST(LogoPicture, IsTheCheckedInPictureInTheLogoColours) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, "assets/logo.png")) << image.message;
    ASSERT_EQ(image.width, 320u);
    ASSERT_EQ(image.height, 50u);
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) << image.message;
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 320; ++x) {
            const uint8_t* c = logoColours[logoPixel(x, y)];
            ASSERT_EQ(std::memcmp(&rgb[3 * (y * 320 + x)], c, 3), 0) << "x " << x << " y " << y;
        }
}

// ---- the static meshes ----

struct Face {
    std::vector<int> v;
};
std::vector<Face> faces(const int16_t* indices, int count) {
    std::vector<Face> out;
    for (int i = 0; i < count;) {
        const int n = indices[i];
        EXPECT_GE(n, 3);
        EXPECT_LE(i + 1 + n, count);
        Face f;
        for (int k = 0; k < n && i + 1 + k < count; ++k) f.v.push_back(indices[i + 1 + k]);
        out.push_back(f);
        i += 1 + n;
    }
    return out;
}

struct V3 {
    double x, y, z;
};
V3 at(const Vertex* v, int i) { return {double(v[i].x), double(v[i].y), double(v[i].z)}; }
V3 sub(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// A closed solid with every face wound so that (B - A) x (C - A) points inside: each
// directed edge occurs once and its reverse once, every face is planar and convex,
// and the signed volume with these normals is negative.
void expectClosedInwardSolid(const Vertex* verts, const std::vector<Face>& fs) {
    std::map<std::pair<int, int>, int> edges;
    double volume6 = 0;
    for (const Face& f : fs) {
        const int n = int(f.v.size());
        const V3 a = at(verts, f.v[0]);
        const V3 normal = cross(sub(at(verts, f.v[1]), a), sub(at(verts, f.v[2]), a));
        for (int k = 0; k < n; ++k) {
            ++edges[{f.v[k], f.v[(k + 1) % n]}];
            const V3 p = at(verts, f.v[k]), q = at(verts, f.v[(k + 1) % n]), r = at(verts, f.v[(k + 2) % n]);
            EXPECT_EQ(dot(normal, sub(p, a)), 0) << "face not planar";
            EXPECT_GT(dot(cross(sub(q, p), sub(r, q)), normal), 0) << "face not strictly convex";
        }
        for (int k = 1; k + 1 < n; ++k)
            volume6 += dot(at(verts, f.v[0]), cross(at(verts, f.v[k]), at(verts, f.v[k + 1])));
    }
    for (const auto& [e, count] : edges) {
        EXPECT_EQ(count, 1) << "edge " << e.first << "-" << e.second;
        EXPECT_EQ(edges.count({e.second, e.first}), 1u) << "edge " << e.first << "-" << e.second << " has no twin";
    }
    EXPECT_LT(volume6, 0) << "normals must point into the solid";
}

TEST(StaticMeshes, TheCubeIsTheStatedCubeInQuadsAndInTriangles) {
    for (int k = 0; k < 8; ++k) {
        EXPECT_EQ(object[k].x, k & 4 ? -3200 : 3200) << k;
        EXPECT_EQ(object[k].y, k & 2 ? -3200 : 3200) << k;
        EXPECT_EQ(object[k].z, k & 1 ? -3200 : 3200) << k;
    }
    const int16_t quads[30] = {4, 0, 2, 6, 4, 4, 5, 7, 3, 1, 4, 4, 5, 1, 0,
                               4, 2, 3, 7, 6, 4, 0, 1, 3, 2, 4, 6, 7, 5, 4};
    EXPECT_TRUE(std::equal(quads, quads + 30, indicesQuad));
    EXPECT_EQ(cube.vertices, object);
    EXPECT_EQ(cube.transformed, tlObject);
    EXPECT_EQ(cube.indices, indicesQuad);
    EXPECT_EQ(cube.colors, colorBuffer);
    EXPECT_EQ(cube.vertexCount, 8);
    EXPECT_EQ(cube.indexCount, 30);
    expectClosedInwardSolid(object, faces(indicesQuad, 30));

    const std::vector<Face> tris = faces(indicesTri, 48);
    ASSERT_EQ(tris.size(), 12u);
    for (const Face& t : tris) EXPECT_EQ(t.v.size(), 3u);
    expectClosedInwardSolid(object, tris);
    // Each triangle lies in one face of the cube: the same six planes, two per plane.
    std::map<std::tuple<double, double, double>, int> planes;
    for (const Face& t : tris) {
        const V3 a = at(object, t.v[0]);
        const V3 n = cross(sub(at(object, t.v[1]), a), sub(at(object, t.v[2]), a));
        const double len = std::sqrt(dot(n, n));
        ++planes[{n.x / len, n.y / len, n.z / len}];
    }
    ASSERT_EQ(planes.size(), 6u);
    for (const auto& [n, count] : planes) EXPECT_EQ(count, 2);
}

TEST(StaticMeshes, TheLetterIsAClosedExtrudedSolidInItsRange) {
    EXPECT_EQ(letter.vertices, letterVerts);
    EXPECT_EQ(letter.transformed, tlLetter);
    EXPECT_EQ(letter.indices, indicesLetter);
    EXPECT_EQ(letter.colors, colorLetter);
    EXPECT_EQ(letter.vertexCount, 31);
    EXPECT_EQ(letter.indexCount, 150);

    EXPECT_EQ(letterVerts[0].x, 0);
    EXPECT_EQ(letterVerts[0].y, 0);
    EXPECT_EQ(letterVerts[0].z, 0);
    for (int i = 1; i <= 30; ++i) {
        const Vertex& v = letterVerts[i];
        for (int32_t c : {v.x, v.y, v.z}) EXPECT_EQ(c % 64, 0) << "vertex " << i;
        EXPECT_TRUE(v.x >= 0 && v.x <= 7680 && v.y >= 0 && v.y <= 9600 && v.z >= 0 && v.z <= 1344) << "vertex " << i;
        // An extrusion: vertex i + 15 is vertex i moved back.
        if (i <= 15) {
            EXPECT_EQ(letterVerts[i + 15].x, v.x);
            EXPECT_EQ(letterVerts[i + 15].y, v.y);
            EXPECT_EQ(v.z, 0);
            EXPECT_EQ(letterVerts[i + 15].z, 1344);
        }
    }
    const std::vector<Face> fs = faces(indicesLetter, 150);
    ASSERT_EQ(fs.size(), 30u);
    std::set<int> used;
    for (const Face& f : fs) {
        EXPECT_EQ(f.v.size(), 4u);
        for (int v : f.v) used.insert(v);
    }
    EXPECT_EQ(used.size(), 30u);
    EXPECT_EQ(*used.begin(), 1) << "vertex 0 belongs to no face";
    EXPECT_EQ(*used.rbegin(), 30);
    expectClosedInwardSolid(letterVerts, fs);
}

} // namespace
