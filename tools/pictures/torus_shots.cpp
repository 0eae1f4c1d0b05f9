// Renders the torus at given angle pairs on an emulated VGA in mode 0x0D, through the
// real span writer, and writes what the monitor shows as PNG files.
//
//   torus_shots [--scale N] PREFIX A,B [A,B ...]
//
// writes PREFIX-A-B.png for every pair: the frame scanned out after the torus was drawn
// into the displayed page, with the demo's shading ramp in DAC entries 0-15.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ega/ega.h"
#include "geometry/mesh.h"
#include "geometry/tables.h"
#include "geometry/torus.h"
#include "host/outputs/png.h"
#include "pc/machine.h"
#include "pc/runtime.h"
#include "polygon/polygon.h"
#include "tools/usage.h"
#include "video/graphics.h"

namespace {

Mesh shotTorus; // built once and kept, as the demo keeps its own

int usage() {
    std::fprintf(stderr, "usage: torus_shots [--scale N] PREFIX A,B [A,B ...]\n");
    return 2;
}

bool parsePair(const std::string& s, int16_t* a, int16_t* b) {
    char* end = nullptr;
    long x = std::strtol(s.c_str(), &end, 10);
    if (end == s.c_str() || *end != ',') return false;
    const char* second = end + 1;
    long y = std::strtol(second, &end, 10);
    if (end == second || *end != '\0') return false;
    *a = int16_t(x);
    *b = int16_t(y);
    return true;
}

// The torus ramp: black through blue to a pale violet, shown through an identity
// attribute palette.
void setTorusPalette() {
    for (int i = 0; i < 16; ++i) {
        int red = std::max(0, std::min(63, 8 * i - 75));
        int green = std::max(0, std::min(63, 8 * i - 80));
        setPaletteEntryVGA(uint16_t(i), uint16_t(red), uint16_t(green), uint16_t(4 * i));
        setPaletteEntry(uint16_t(i), uint16_t(i));
    }
}

} // namespace

int main(int argc, char** argv) {
    if (const int end =
            tools::helpOrUnknownOption(argc, argv, "usage: torus_shots [--scale N] PREFIX A,B [A,B ...]", {"--scale"});
        end >= 0)
        return end;
    int scale = 3;
    int first = 1;
    if (argc > 2 && std::string(argv[1]) == "--scale") {
        scale = std::atoi(argv[2]);
        if (scale < 1 || scale > 8) return usage();
        first = 3;
    }
    if (argc - first < 2) return usage();
    std::string prefix = argv[first];
    std::vector<std::pair<int16_t, int16_t>> pairs;
    for (int i = first + 1; i < argc; ++i) {
        int16_t a, b;
        if (!parsePair(argv[i], &a, &b)) {
            std::fprintf(stderr, "torus_shots: not an angle pair: %s\n", argv[i]);
            return 2;
        }
        pairs.push_back({a, b});
    }

    pc::Machine m(pc::Adapter::VGA);
    pc::MachineScope scope(m);
    uint64_t frames = 0;
    std::vector<uint32_t> shot(320 * 200);
    m.setFrameSink([&](const pc::Frame& f) {
        ++frames;
        std::copy(f.rgb(), f.rgb() + 320 * 200, shot.begin());
    });

    buildExpandTable();
    initTables();
    CreateTorus(&shotTorus, 25.0f, 50.0f, 5, 4);
    setVideoMode(0x0D);
    setTorusPalette();
    setWriteMode(2);
    enablePlanes(0x0F);
    pBackBuffer = pEGA; // draw straight into the page on the screen

    for (auto [a, b] : pairs) {
        clearScreen();
        RenderMeshSort(&shotTorus, a, b);
        // The frame being scanned may have caught the drawing half-way; the one after
        // it shows the finished picture.
        uint64_t wanted = frames + 2;
        while (frames < wanted) halt();

        std::vector<uint32_t> big(size_t(320 * scale) * size_t(200 * scale));
        for (int y = 0; y < 200 * scale; ++y)
            for (int x = 0; x < 320 * scale; ++x)
                big[size_t(y) * 320 * scale + x] = shot[(y / scale) * 320 + x / scale];
        std::string path = prefix + "-" + std::to_string(a) + "-" + std::to_string(b) + ".png";
        std::string error;
        if (!host::writePng(path, big.data(), 320 * scale, 200 * scale, &error)) {
            std::fprintf(stderr, "torus_shots: %s: %s\n", path.c_str(), error.c_str());
            return 1;
        }
        std::printf("%s\n", path.c_str());
    }
    return 0;
}
