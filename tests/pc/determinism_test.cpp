// Two runs of one program on two machines give the same frames, bit for bit: time is
// the machine's own, and nothing of the host leaks into it.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "pc/machine.h"
#include "pc/runtime.h"
#include "video/graphics.h"

namespace {

// A small program in the demo's manner: two pages drawn in write mode 2 with
// partial-byte writes, flipped at the retrace, and a timer interrupt re-armed on every
// entry that changes a colour in the middle of the frame.
int rasterEntries = 0;

void rasterIrq() {
    outp(0x20, 0x20);
    ++rasterEntries;
    disable();
    outp(0x43, 0x34);
    uint16_t count = uint16_t(3000 + (rasterEntries % 7) * 500);
    outp(0x40, uint8_t(count));
    nop();
    nop();
    outp(0x40, uint8_t(count >> 8));
    enable();
    setPaletteEntryVGA(1, uint16_t(rasterEntries & 63), 20, 40);
    setPaletteEntry(2, uint16_t(rasterEntries & 63));
}

int program(int argc, char**) {
    rasterEntries = 0;
    setVideoMode(0x0D);
    setWriteMode(2);
    enablePlanes(0x0F);
    enableBits(0xFF);
    FarProc old = getvect(8);
    setvect(8, rasterIrq);
    uint16_t page = 0x1F40;
    for (int f = 0; !keypressed(); ++f) {
        enableBits(0xFF);
        fmemset(Far<void>(0xA000, page), 0, 8000);
        for (int y = 0; y < 200; y += 3) {
            Far<uint8_t> p(0xA000, uint16_t(page + y * 40 + (f + y) % 40));
            enableBits(uint16_t(0x80 >> ((f + y) & 7)) | 0x01);
            uint8_t latch = *p;
            (void)latch;
            *p = uint8_t((f + y + argc) & 15);
        }
        setPageOffset(page);
        waitVBL(0);
        waitVBL(1);
        page ^= 0x1F40;
    }
    setvect(8, old);
    disable();
    outp(0x43, 0x36);
    outp(0x40, 0);
    outp(0x40, 0);
    enable();
    setVideoMode(0x03);
    return 0;
}

uint64_t hashFrame(const pc::Frame& f) {
    uint64_t h = 1469598103934665603ull;
    auto mix = [&h](uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            h ^= (v >> (8 * i)) & 0xFF;
            h *= 1099511628211ull;
        }
    };
    const uint32_t* lines = f.lines();
    for (int i = 0; i < 320 * f.shownLines; ++i) mix(lines[i]);
    for (int i = 0; i < f.linesPerFrame; ++i) mix(uint32_t(f.colourSelect[i]) << 16 | f.startAddress[i]);
    mix(uint32_t(f.number));
    mix(uint32_t(f.endTick));
    return h;
}

std::vector<uint64_t> run(pc::Adapter adapter, bool traced = false, size_t frames = 40) {
    pc::Machine m(adapter);
    if (traced) m.trace.start();
    std::vector<uint64_t> hashes;
    m.setFrameSink([&](const pc::Frame& f) {
        hashes.push_back(hashFrame(f));
        if (hashes.size() == frames) m.pushKey(0x011B);
    });
    EXPECT_EQ(m.run(program, {"1", "2"}), 0);
    hashes.push_back(m.now());
    hashes.push_back(m.opCount());
    return hashes;
}

} // namespace

TEST(Determinism, TwoRunsGiveIdenticalFrames) {
    for (pc::Adapter a : {pc::Adapter::VGA, pc::Adapter::EGA}) {
        std::vector<uint64_t> first = run(a);
        std::vector<uint64_t> second = run(a);
        ASSERT_GE(first.size(), 40u);
        EXPECT_EQ(first, second);
        // The picture moves: the hashes are not all alike.
        EXPECT_GT(std::set<uint64_t>(first.begin(), first.end()).size(), 30u);
    }
}

// A string store runs in one go up to the next point at which something can happen
// (a line begins, the timer fires, a frame starts), and so does a retrace wait; with the
// trace on both go operation by operation. The two must not differ in any frame, in the
// time or in the operation count.
TEST(Determinism, StringStoresInOneGoAreStoresOneByOne) {
    // A dozen frames: every one has its runs cut at line starts, timer edges and polls.
    for (pc::Adapter a : {pc::Adapter::VGA, pc::Adapter::EGA}) EXPECT_EQ(run(a, false, 12), run(a, true, 12));
}
