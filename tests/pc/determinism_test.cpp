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
// partial-byte writes, flipped at the retrace, waits on each bit of input status, and a
// timer interrupt re-armed on every entry that changes a colour in the middle of the
// frame.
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
        waitVBL(0);                        // the retrace over
        (void)inpUntil(0x3DA, 0x01, 0x00); // the first pixels shown
        (void)inpUntil(0x3DA, 0x09, 0x01); // blank again, outside the retrace: that line's end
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

struct Options {
    bool traced = false;
    bool fastPaths = true;
    size_t frames = 40;
};
struct Outcome {
    std::vector<uint64_t> hashes; // every frame, then the time and the operation count
    std::vector<pc::Access> log;
};

Outcome run(pc::Adapter adapter, Options o = {}) {
    pc::Machine m(adapter);
    m.fastPaths = o.fastPaths;
    if (o.traced) m.trace.start();
    Outcome out;
    m.setFrameSink([&](const pc::Frame& f) {
        out.hashes.push_back(hashFrame(f));
        if (out.hashes.size() == o.frames) m.pushKey(0x011B);
    });
    EXPECT_EQ(m.run(program, {"1", "2"}), 0);
    out.hashes.push_back(m.now());
    out.hashes.push_back(m.opCount());
    out.log = std::move(m.trace.log);
    return out;
}

// The first access at which two traces part, or the shorter length when one is the
// start of the other; the logs are too long to print whole.
size_t firstDifference(const std::vector<pc::Access>& a, const std::vector<pc::Access>& b) {
    size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
    return i;
}

} // namespace

TEST(Determinism, TwoRunsGiveIdenticalFrames) {
    for (pc::Adapter a : {pc::Adapter::VGA, pc::Adapter::EGA}) {
        std::vector<uint64_t> first = run(a).hashes;
        std::vector<uint64_t> second = run(a).hashes;
        ASSERT_GE(first.size(), 40u);
        EXPECT_EQ(first, second);
        // The picture moves: the hashes are not all alike.
        EXPECT_GT(std::set<uint64_t>(first.begin(), first.end()).size(), 30u);
    }
}

// A string store runs in one go up to the next point at which something can happen
// (a line begins, the timer fires, a frame starts), and so does a retrace wait. Made
// one by one instead, they must give the same frames, time and operation count, and a
// trace that is the same access for access: the batched paths record every store and
// every poll they stand for, with its tick and value. The trace itself only watches:
// turned on, it changes nothing.
TEST(Determinism, BatchedStoresAndPollsAreTheAccessesOneByOne) {
    // A dozen frames: every one has its runs cut at line starts, timer edges and polls.
    for (pc::Adapter a : {pc::Adapter::VGA, pc::Adapter::EGA}) {
        const Outcome batched = run(a, {.traced = true, .fastPaths = true, .frames = 12});
        const Outcome single = run(a, {.traced = true, .fastPaths = false, .frames = 12});
        const Outcome untraced = run(a, {.traced = false, .fastPaths = true, .frames = 12});
        ASSERT_EQ(batched.hashes.size(), 12u + 2);
        EXPECT_EQ(batched.hashes, single.hashes);
        EXPECT_EQ(batched.hashes, untraced.hashes);
        EXPECT_EQ(batched.log.size(), single.log.size());
        const size_t at = firstDifference(batched.log, single.log);
        EXPECT_EQ(at, batched.log.size()) << "the traces part at access " << at;
    }
}
