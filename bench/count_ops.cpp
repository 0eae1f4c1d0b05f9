// The machine's unit costs, to be counted in host instructions under callgrind
// (bench/count_instructions.sh): each measured kind of work is one function that the
// counter switches on by name, run COUNT times after the same setup. Without callgrind
// it only runs them, which is quick.
//
//   count_ops KIND COUNT      KIND: out, videostore, shortrun, farread, clear, scanline
//   count_ops                 every kind a few times (as make bench runs it)
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pc/frame.h"
#include "pc/machine.h"
#include "pc/runtime.h"
#include "video/graphics.h"

extern "C" {

// A quiet OUT: the graphics controller's index, which no scan line shows.
__attribute__((noinline)) void countedOut(long n) {
    for (long i = 0; i < n; ++i) outp(0x3CE, uint8_t(8));
}

// A byte stored into video memory in write mode 2, off the shown page (offsets from
// 16 K on), so that no begun line can show it.
__attribute__((noinline)) void countedVideoStore(long n) {
    uint16_t off = 0;
    for (long i = 0; i < n; ++i) {
        *Far<uint8_t>(0xA000, uint16_t(0x4000 + off)) = uint8_t(i & 15);
        off = uint16_t(off + 1 == 8000 ? 0 : off + 1);
    }
}

// Two words stored in write mode 2 (REP STOSW), off the shown page: the middle of a
// span the demo fills.
__attribute__((noinline)) void countedShortRun(long n) {
    uint16_t off = 0;
    for (long i = 0; i < n; ++i) {
        fmemsetw(Far<void>(0xA000, uint16_t(0x4000 + off)), 0x0909, 2);
        off = uint16_t(off + 4 >= 8000 ? 0 : off + 4);
    }
}

// A byte read from conventional memory through a far pointer.
__attribute__((noinline)) uint32_t countedFarRead(long n) {
    uint32_t sum = 0;
    uint16_t off = 0;
    for (long i = 0; i < n; ++i) {
        sum += *Far<uint8_t>(0x1000, off);
        off = uint16_t(off + 1);
    }
    return sum;
}

// The frame loop's clear of the 3D area on the back page: rows 54-183, 5,200 bytes.
__attribute__((noinline)) void countedClear(long n) {
    for (long i = 0; i < n; ++i) {
        enablePlanes(0x0F);
        enableBits(0xFF);
        fmemset(Far<void>(Far<uint8_t>(0xA000, uint16_t(0x1F40 + 2160))), 0, 5200);
    }
}

// The beam with nothing drawn, waited for with HLT (to the BIOS timer's next tick):
// the scan-out of every line on the way, and the frames' and the timer's events.
__attribute__((noinline)) void countedFrames(long n) {
    for (long i = 0; i < n; ++i) halt();
}
}

namespace {

int runKind(const char* kind, long n) {
    pc::Machine m(pc::Adapter::VGA);
    pc::MachineScope scope(m);
    setVideoMode(0x0D);
    setWriteMode(2);
    enablePlanes(0x0F);
    enableBits(0xFF);
    uint32_t sink = 0;
    const uint64_t start = m.now();
    if (!std::strcmp(kind, "out"))
        countedOut(n);
    else if (!std::strcmp(kind, "videostore"))
        countedVideoStore(n);
    else if (!std::strcmp(kind, "shortrun"))
        countedShortRun(n);
    else if (!std::strcmp(kind, "farread"))
        sink = countedFarRead(n);
    else if (!std::strcmp(kind, "clear"))
        countedClear(n);
    else if (!std::strcmp(kind, "scanline"))
        countedFrames(n);
    else {
        std::fprintf(stderr, "count_ops: no kind %s\n", kind);
        return 2;
    }
    // The units the count is over: scan lines for the beam, else the operations; and
    // the scan lines that began meanwhile, whose share the counter can take out.
    const uint64_t lines = (m.now() - start) / pc::vgaTiming.ticksPerLine;
    std::printf("units %llu\n", static_cast<unsigned long long>(std::strcmp(kind, "scanline") ? uint64_t(n) : lines));
    std::printf("lines %llu\n", static_cast<unsigned long long>(lines));
    return sink == 0xFFFFFFFF; // keeps the reads
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 1) {
        for (const char* kind : {"out", "videostore", "shortrun", "farread", "clear", "scanline"})
            if (runKind(kind, 10) != 0) return 1;
        std::printf("count_ops: bench/count_instructions.sh counts these in instructions\n");
        return 0;
    }
    if (argc != 3) {
        std::fprintf(stderr, "usage: count_ops [out|videostore|shortrun|farread|clear|scanline COUNT]\n");
        return 2;
    }
    return runKind(argv[1], std::atol(argv[2]));
}
