// Where the colour bands of the demo's frames begin on our machine, for a comparison
// with another emulator's frames of the same DOS program:
//
//     band_lines FRAMES delayTime bottomTime > OUT
//
// Runs the demo with the two counts on a VGA for FRAMES frames in mode 0Dh and writes
// one line per frame:
//
//     frame N timer T bands LINE:CS LINE:CS ... lines H0 H1 ... H399
//
// LINE:CS are the shown scan lines (0-399) on which the Colour Select value in force
// changes, the first line included; H are the FNV-1a hashes of every shown scan line's
// 320 pixels (red, green, blue bytes), so that a frame of the other emulator can be
// matched line by line. The first line of the output names the colours of the banks the
// demo programs, as the DAC puts them out: "bank CS c0 ... c15" (0xRRGGBB, "-" for an
// entry the demo leaves as the BIOS left it).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "demo/demo.h"
#include "pc/machine.h"
#include "pc/pc.h"
#include "timer/timer.h"
#include "tools/usage.h"

namespace {

uint32_t lineHash(const uint32_t* p) {
    uint32_t h = 2166136261u;
    for (int x = 0; x < pc::screenWidth; ++x)
        for (int shift : {16, 8, 0}) h = (h ^ ((p[x] >> shift) & 0xFF)) * 16777619u;
    return h;
}

} // namespace

int main(int argc, char** argv) {
    if (const int end = tools::helpOrUnknownOption(argc, argv, "usage: band_lines FRAMES delayTime bottomTime");
        end >= 0)
        return end;
    if (argc != 4) {
        std::fprintf(stderr, "usage: band_lines FRAMES delayTime bottomTime\n");
        return 2;
    }
    const int64_t frames = std::atoll(argv[1]);
    pc::Pc pc;
    const pc::TimingFacts t = pc.timing();
    bool banksShown = false;
    pc.onFrame([&](const pc::Frame& f) {
        if (!f.graphics) return;
        if (!banksShown) {
            // The banks as the palette step has left them: 0-15 the torus's ramp, 64-79
            // the logo's, 128 and 143 the scroller's black and pulse.
            const pc::Dac& dac = pc::chips(pc::machineOf(pc)).vga.dac;
            for (int bank : {0, 4, 8}) {
                std::printf("bank %d", bank);
                for (int i = 0; i < 16; ++i) {
                    const int entry = bank * 16 + i;
                    if (bank == 8 && i != 0)
                        std::printf(" -");
                    else
                        std::printf(" %06x", dac.colour(uint8_t(entry)));
                }
                std::printf("\n");
            }
            banksShown = true;
        }
        std::printf("frame %llu timer %ld bands", (unsigned long long)f.number, long(timer));
        int last = -1;
        for (int line = 0; line < f.shownLines; ++line) {
            const int cs = f.colourSelect[t.firstShownLine + line];
            if (cs != last) std::printf(" %d:%d", line, cs);
            last = cs;
        }
        std::printf(" lines");
        for (int line = 0; line < f.shownLines; ++line)
            std::printf(" %08x", lineHash(f.lines() + size_t(line) * pc::screenWidth));
        std::printf("\n");
    });
    pc.run(demo::main, {argv[2], argv[3]}, frames);
    return pc.lastRun().end == pc::RunEnd::Exited ? 0 : 1;
}
