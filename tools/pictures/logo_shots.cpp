// Screenshots of the logo band as the machine shows it after the palette and logo steps:
// on a VGA through the logo's DAC bank, on an EGA through its one attribute palette.
//
//     logo_shots [directory]      writes logo_vga.png and logo_ega.png (default docs/)
//     logo_shots --scroller FILE  writes the scroller band of a VGA after 100 frames
//
// Each picture is the band enlarged twice, with the 4:3 aspect of the screen.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "demo/content.h"
#include "ega/ega.h"
#include "host/outputs/png.h"
#include "pc/machine.h"
#include "timer/scroller.h"
#include "tools/usage.h"
#include "video/graphics.h"

namespace {

int scrollerFrames = 0; // frames of the scroller to run before the shot; 0: the logo

void selectColourBank(uint8_t value) {
    inp(0x3DA);        // the attribute flip-flop to index
    outp(0x3C0, 0x34); // Colour Select, display on
    outp(0x3C0, value);
}

void nextFrame() {
    waitVBL(0);
    waitVBL(1);
}

// Start-up up to the logo, as the demo does it, then shows the wanted band.
int program(int, char**) {
    const int16_t isVga = checkVGA();
    setVideoMode(0x0D);
    setWriteMode(2);
    enablePlanes(0x0F);
    clearScreen();
    setupPalettes(isVga);
    setupLogo();
    if (scrollerFrames == 0) {
        selectColourBank(4);
    } else {
        selectColourBank(8);
        setPaletteEntryVGA(143, 63, 63, 31);
        for (int f = 0; f < scrollerFrames; ++f) {
            nextFrame();
            drawScroller();
        }
        outp(0x3CE, 3);
        outp(0x3CF, 0);
        setWriteMode(2);
    }
    nextFrame();
    nextFrame();
    return 0;
}

// Rows firstRow.. of the last frame, each pixel twice as wide and each row 2.4 rows
// high (nearest row), as a 4:3 screen shows 320 x 200.
bool shot(pc::Adapter adapter, int firstRow, int rows, const std::string& path) {
    pc::Machine m(adapter);
    m.run(program);
    const pc::Frame& f = pc::chips(m).vga.lastFrame();
    const int w = 640, h = rows * 12 / 5;
    std::vector<uint32_t> big(size_t(w) * h);
    const uint32_t* rgb = f.rgb();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) big[size_t(y) * w + x] = rgb[(firstRow + y * 5 / 12) * 320 + x / 2];
    std::string error;
    if (!host::writePng(path, big.data(), w, h, &error)) {
        std::fprintf(stderr, "logo_shots: %s\n", error.c_str());
        return false;
    }
    std::printf("logo_shots: wrote %s\n", path.c_str());
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (const int end =
            tools::helpOrUnknownOption(argc, argv, "usage: logo_shots [directory] | --scroller FILE", {"--scroller"});
        end >= 0)
        return end;
    if (argc == 3 && std::strcmp(argv[1], "--scroller") == 0) {
        scrollerFrames = 100;
        return shot(pc::Adapter::VGA, 191, 8, argv[2]) ? 0 : 1;
    }
    if (argc > 2) {
        std::fprintf(stderr, "usage: logo_shots [directory] | --scroller FILE\n");
        return 1;
    }
    const std::string dir = argc > 1 ? argv[1] : "docs";
    bool ok = shot(pc::Adapter::VGA, 0, logoHeight, dir + "/logo_vga.png");
    ok = shot(pc::Adapter::EGA, 0, logoHeight, dir + "/logo_ega.png") && ok;
    return ok ? 0 : 1;
}
