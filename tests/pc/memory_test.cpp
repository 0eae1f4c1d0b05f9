// The address space as a program sees it: 16-bit offset wrap inside a segment, the
// 20-bit wrap at 1 MiB, far fill and copy as word operations, and the far heap.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "beam_fixture.h"
#include "pc/image.h"
#include "pc/machine.h"
#include "pc/runtime.h"
#include "support/machine_fixture.h"
#include "video/graphics.h"

// Counts the host allocations of this test program, so that a far-heap request can be
// shown never to reach the host allocator. The replacements pair malloc with free; the
// compiler's mismatch warning does not see that they replace each other.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
namespace {
std::atomic<long> hostAllocations{0};
}
void* operator new(std::size_t n) {
    ++hostAllocations;
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

struct Op {
    pc::Access::Kind kind;
    uint32_t address;
    uint8_t width;
};
std::vector<Op> opsOf(const pc::Trace& t) {
    std::vector<Op> out;
    for (const auto& a : t.log) out.push_back({a.kind, a.address, a.width});
    return out;
}
bool sameOps(const std::vector<Op>& a, const std::vector<Op>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].kind != b[i].kind || a[i].address != b[i].address || a[i].width != b[i].width) return false;
    return true;
}

} // namespace

TEST(FarMemory, ByteAndWordWrapAtTheEndOfASegment) {
    testing_support::ScopedMachine m;
    Far<uint8_t> b(0x3000, 0xFFFF);
    *b = 0x11;
    b[1] = 0x22; // offset 0 of the same segment, not 0x40000
    EXPECT_EQ(pc::chips(m).memory.read(0x3FFFF), 0x11);
    EXPECT_EQ(pc::chips(m).memory.read(0x30000), 0x22);
    EXPECT_EQ(pc::chips(m).memory.read(0x40000), 0x00);
    EXPECT_EQ((b + 1).off, 0x0000);
    EXPECT_EQ((Far<uint8_t>(0x3000, 0) - 1).off, 0xFFFF);

    m.trace.start();
    Far<uint16_t> w(0x5000, 0xFFFF);
    *w = 0xBEEF;
    uint16_t back = *w;
    m.trace.stop();
    EXPECT_EQ(pc::chips(m).memory.read(0x5FFFF), 0xEF);
    EXPECT_EQ(pc::chips(m).memory.read(0x50000), 0xBE);
    EXPECT_EQ(pc::chips(m).memory.read(0x60000), 0x00);
    EXPECT_EQ(back, 0xBEEF);
    // One bus operation each way, a word wide.
    EXPECT_TRUE(sameOps(opsOf(m.trace), {{pc::Access::Write, 0x5FFFF, 16}, {pc::Access::Read, 0x5FFFF, 16}}));

    // Pointer arithmetic on words wraps the offset too.
    Far<uint16_t> last(0x5000, 0xFFFE);
    EXPECT_EQ((last + 1).off, 0x0000);
    EXPECT_EQ((last - 0x7FFF).off, 0x0000);

    // A 32-bit object is two word cycles, each wrapping on its own.
    Far<uint32_t> d(0x6000, 0xFFFE);
    *d = 0x44332211u;
    EXPECT_EQ(pc::chips(m).memory.read(0x6FFFE), 0x11);
    EXPECT_EQ(pc::chips(m).memory.read(0x6FFFF), 0x22);
    EXPECT_EQ(pc::chips(m).memory.read(0x60000), 0x33);
    EXPECT_EQ(pc::chips(m).memory.read(0x60001), 0x44);
    EXPECT_EQ(uint32_t(*d), 0x44332211u);
}

TEST(FarMemory, TwentyAddressLinesWrapAtOneMebibyte) {
    testing_support::ScopedMachine m;
    struct Case {
        uint16_t seg, off;
        uint32_t linear;
    };
    for (Case c : {Case{0xFFFF, 0x0010, 0x00000}, Case{0xFFFF, 0xFFFF, 0x0FFEF}, Case{0xF800, 0x8000, 0x00000},
                   Case{0xFFFF, 0x0500, 0x004F0}}) {
        Far<uint8_t> p(c.seg, c.off);
        uint8_t old = pc::chips(m).memory.read(c.linear);
        *p = uint8_t(old ^ 0x5A);
        EXPECT_EQ(pc::chips(m).memory.read(c.linear), uint8_t(old ^ 0x5A)) << std::hex << c.seg << ":" << c.off;
        EXPECT_EQ(uint8_t(*p), uint8_t(old ^ 0x5A));
        *p = old;
    }
    EXPECT_EQ(pc::linear(0xFFFF, 0xFFFF), 0x0FFEFu);
}

// A word at the end of the video segment: each byte goes through the adapter, the
// high one to plane offset 0. A word that straddles RAM and video memory is split
// between them.
TEST(FarMemory, WordsAtTheEdgesOfVideoMemory) {
    testing_support::ScopedMachine m;
    REGS r{};
    r.h.al = 0x0D;
    int86(0x10, &r, &r);
    *Far<uint16_t>(0xA000, 0xFFFF) = 0x55AA;
    for (int p = 0; p < 4; ++p) {
        EXPECT_EQ(pc::chips(m).vga.planeByte(p, 0xFFFF), 0xAA);
        EXPECT_EQ(pc::chips(m).vga.planeByte(p, 0x0000), 0x55);
    }
    // 9FFF:FFFF is linear AFFEF (video), its next byte 9FFF:0000 is 9FFF0 (RAM).
    *Far<uint16_t>(0x9FFF, 0xFFFF) = 0x1234;
    EXPECT_EQ(pc::chips(m).vga.planeByte(0, 0xFFEF), 0x34);
    EXPECT_EQ(pc::chips(m).memory.read(0x9FFF0), 0x12);
}

// What an access costs is decided by who answers each byte, the same for reads and
// writes: RAM is one cycle per byte or word, the adapter one byte cycle per byte, and a
// word split between the two pays each half's byte cycle, whichever half is where. The
// adapter's cycle is the same whatever path its registers give a read or a write.
TEST(FarMemory, EveryAccessCostsTheCyclesOfWhoAnswersIt) {
    using pc::cost::ramAccess, pc::cost::videoByte;
    struct Case {
        const char* what;
        uint16_t seg, off;
        int width;
        uint64_t ticks;
    } const cases[] = {
        {"a RAM byte", 0x3000, 0x0010, 8, ramAccess},
        {"a RAM word", 0x3000, 0x0010, 16, ramAccess},
        {"a video byte", 0xA000, 0x0010, 8, videoByte},
        {"a video word", 0xA000, 0x0010, 16, 2 * videoByte},
        {"a video word wrapping in its segment", 0xA000, 0xFFFF, 16, 2 * videoByte},
        {"video, then RAM where the segment wraps", 0x9FFF, 0xFFFF, 16, videoByte + ramAccess},
        {"RAM, then video", 0x9FFF, 0x000F, 16, ramAccess + videoByte},
        {"video, then RAM above the window", 0xAFFF, 0x000F, 16, videoByte + ramAccess},
    };
    for (const bool plain : {true, false}) {
        testing_support::ScopedMachine m;
        setVideoMode(0x0D);
        disable(); // no timer interrupt inside a measured access
        if (!plain) {
            outp(0x3CE, 5); // read mode 1, the colour compare
            outp(0x3CF, 0x08);
            enablePlanes(0x05); // a write to two planes only
        }
        const char* const path = plain ? ", the plain path" : ", colour compare and two planes";
        for (const Case& c : cases) {
            for (bool write : {false, true}) {
                const uint64_t before = m.now();
                if (c.width == 8 && write) *Far<uint8_t>(c.seg, c.off) = 0x5A;
                if (c.width == 8 && !write) (void)uint8_t(*Far<uint8_t>(c.seg, c.off));
                if (c.width == 16 && write) *Far<uint16_t>(c.seg, c.off) = 0x5AA5;
                if (c.width == 16 && !write) (void)uint16_t(*Far<uint16_t>(c.seg, c.off));
                EXPECT_EQ(m.now() - before, c.ticks) << c.what << (write ? ", written" : ", read") << path;
            }
        }
    }
}

// While the adapter's memory map select leaves A0000h alone (text mode maps B8000h),
// nothing answers in the window: a read floats high, a write reaches neither the planes
// nor any RAM behind them, and the cycle takes the time of a RAM cycle.
TEST(FarMemory, TheWindowAnswersNothingWhileTheAdapterDoesNotDecodeIt) {
    testing_support::ScopedMachine m; // mode 3, as at power-on
    ASSERT_FALSE(pc::chips(m).vga.decodes());
    const uint64_t before = m.now();
    *Far<uint8_t>(0xA000, 0x0010) = 0x5A;
    *Far<uint16_t>(0xA000, 0x0020) = 0x1234;
    EXPECT_EQ(uint8_t(*Far<uint8_t>(0xA000, 0x0010)), 0xFF);
    EXPECT_EQ(uint16_t(*Far<uint16_t>(0xA000, 0x0020)), 0xFFFF);
    EXPECT_EQ(m.now() - before, 4 * pc::cost::ramAccess);
    for (int p = 0; p < 4; ++p)
        for (uint16_t off : {0x0010, 0x0020, 0x0021})
            EXPECT_EQ(pc::chips(m).vga.planeByte(p, off), 0) << p << " " << off;
    for (uint32_t a : {0xA0010u, 0xA0020u, 0xA0021u}) EXPECT_EQ(pc::chips(m).memory.read(a), 0) << std::hex << a;

    // Mapped, the same address is the planes'.
    setVideoMode(0x0D);
    *Far<uint8_t>(0xA000, 0x0010) = 0x5A;
    EXPECT_EQ(pc::chips(m).vga.planeByte(0, 0x0010), 0x5A);
}

TEST(FarMemory, FillAndCopyMoveWordsThenAnOddByte) {
    testing_support::ScopedMachine m;
    for (size_t n : {size_t(0), size_t(1), size_t(2), size_t(7), size_t(8)}) {
        for (uint32_t a = 0x30000; a < 0x30020; ++a) pc::chips(m).memory.write(a, 0xEE);
        m.trace.start();
        fmemset(Far<void>(0x3000, 0x0004), 0x5C, n);
        m.trace.stop();
        std::vector<Op> expected;
        for (size_t i = 0; i + 2 <= n; i += 2) expected.push_back({pc::Access::Write, uint32_t(0x30004 + i), 16});
        if (n & 1) expected.push_back({pc::Access::Write, uint32_t(0x30004 + n - 1), 8});
        EXPECT_TRUE(sameOps(opsOf(m.trace), expected)) << n;
        for (uint32_t a = 0x30000; a < 0x30020; ++a) {
            bool inside = a >= 0x30004 && a < 0x30004 + n;
            EXPECT_EQ(pc::chips(m).memory.read(a), inside ? 0x5C : 0xEE) << n << " at " << std::hex << a;
        }
    }

    // Near to far, far to near, far to far, each with an odd count.
    const uint8_t src[5] = {1, 2, 3, 4, 5};
    m.trace.start();
    fmemcpy(Far<void>(0x4000, 0xFFFE), src, 5); // wraps inside the segment
    m.trace.stop();
    EXPECT_TRUE(
        sameOps(opsOf(m.trace),
                {{pc::Access::Write, 0x4FFFE, 16}, {pc::Access::Write, 0x40000, 16}, {pc::Access::Write, 0x40002, 8}}));
    EXPECT_EQ(pc::chips(m).memory.read(0x4FFFE), 1);
    EXPECT_EQ(pc::chips(m).memory.read(0x4FFFF), 2);
    EXPECT_EQ(pc::chips(m).memory.read(0x40000), 3);
    EXPECT_EQ(pc::chips(m).memory.read(0x40002), 5);
    EXPECT_EQ(pc::chips(m).memory.read(0x50000), 0);

    uint8_t back[6] = {9, 9, 9, 9, 9, 9};
    fmemcpy(back, Far<void>(0x4000, 0xFFFE), 5);
    EXPECT_EQ(std::vector<uint8_t>(back, back + 6), (std::vector<uint8_t>{1, 2, 3, 4, 5, 9}));

    fmemcpy(Far<void>(0x4100, 0x0001), Far<void>(0x4000, 0xFFFE), 5);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(pc::chips(m).memory.read(0x41001 + uint32_t(i)), src[i]);
    EXPECT_EQ(pc::chips(m).memory.read(0x41006), 0);
}

TEST(FarHeap, RunsOutAndReusesFreedSpace) {
    testing_support::ScopedMachine m;
    const unsigned long total = farcoreleft();
    EXPECT_EQ(total, (0xA000ul - 0x2000ul) * 16);

    std::vector<Far<void>> blocks;
    for (;;) {
        Far<void> b = farmalloc(65536);
        if (!b) break;
        EXPECT_EQ(b.off, 0);
        blocks.push_back(b);
        ASSERT_LE(blocks.size(), 64u);
    }
    EXPECT_EQ(blocks.size(), total / 65536);
    EXPECT_FALSE(farmalloc(16));
    // Every block lies below the video memory and apart from the others.
    for (size_t i = 1; i < blocks.size(); ++i) EXPECT_EQ(blocks[i].seg - blocks[i - 1].seg, 0x1000);
    EXPECT_LE(blocks.back().seg + 0x1000u, 0xA000u);

    farfree(blocks[3]);
    EXPECT_EQ(farcoreleft(), 65536ul);
    EXPECT_FALSE(farmalloc(65537));
    Far<void> again = farmalloc(65536);
    EXPECT_EQ(again, blocks[3]);
    EXPECT_FALSE(farmalloc(1));

    // Freed neighbours merge into one block that a larger request can use.
    farfree(blocks[1]);
    farfree(blocks[2]);
    farfree(Far<void>(blocks[2].seg, 0x0010)); // not a block's start: ignored
    farfree(Far<void>());                      // null: ignored
    EXPECT_EQ(farcoreleft(), 2 * 65536ul);
    Far<void> two = farmalloc(2 * 65536);
    EXPECT_EQ(two, blocks[1]);
}

TEST(FarHeap, BlocksAreWholeParagraphsApart) {
    testing_support::ScopedMachine m;
    Far<void> a = farmalloc(100);
    Far<void> b = farmalloc(1);
    Far<void> c = farmalloc(16);
    Far<void> d = farmalloc(17);
    ASSERT_TRUE(a && b && c && d);
    EXPECT_EQ(b.seg - a.seg, 7);
    EXPECT_EQ(c.seg - b.seg, 1);
    EXPECT_EQ(d.seg - c.seg, 1);
    EXPECT_FALSE(farmalloc(0));
}

TEST(FarHeap, HugeRequestsNeverReachTheHostAllocator) {
    testing_support::ScopedMachine m;
    for (unsigned long n : {0x100000000ul, 0xFFFFFFFFul, ~0ul, ~0ul - 14, 0xA0001ul, (0xA000ul - 0x2000ul) * 16 + 1}) {
        long before = hostAllocations.load();
        Far<void> p = farmalloc(n);
        EXPECT_EQ(hostAllocations.load(), before) << n;
        EXPECT_FALSE(p) << n;
    }
    EXPECT_TRUE(farmalloc((0xA000ul - 0x2000ul) * 16)); // all of it still fits
}

// Initialised far data is in memory from power-on (the machine is the loaded program),
// and a run loads it afresh over whatever the last run left.
namespace {
const uint8_t imageBytes[32] = {0xE6, 0x67, 0x61, 0x74, 0x6F, 0x72, 0x75, 0x73, 1,  2,  3,  4,  5,  6,  7,  8,
                                9,    10,   11,   12,   13,   14,   15,   16,   17, 18, 19, 20, 21, 22, 23, 0xFF};
FarImage testImage(0x1FFD, imageBytes, sizeof imageBytes); // the last paragraphs of the image area
int imageProgram(int, char**) { return *Far<uint8_t>(0x1FFD, 0) == 0xE6 && *Far<uint8_t>(0x1FFD, 31) == 0xFF ? 0 : 1; }
} // namespace

TEST(FarMemory, ProgramImageIsLoadedAtPowerOnAndAtEveryRun) {
    testing_support::ScopedMachine m;
    for (const pc::FarImageEntry& e : pc::farImages()) {
        const uint8_t* want = static_cast<const uint8_t*>(e.data);
        for (uint32_t i = 0; i < e.size; ++i)
            ASSERT_EQ(pc::chips(m).memory.read(pc::linear(e.seg, 0) + i), want[i]) << std::hex << e.seg << ":" << i;
    }
    *Far<uint8_t>(0x1FFD, 0) = 0;
    EXPECT_EQ(m.run(imageProgram), 0);
}

// An initialised variable registered next to its definition starts every run with its
// initial bytes, and what an earlier run left it owning is given back first.
namespace {
int16_t startValue = 5;
NearImage startValueImage(&startValue, sizeof startValue);
struct Owner {
    uint8_t* buffer;
    int16_t size;
};
Owner owner{};
int ownerReleases = 0;
NearImage ownerImage(&owner, sizeof owner, [](void* p) {
    Owner& o = *static_cast<Owner*>(p);
    if (o.buffer) ++ownerReleases;
    delete[] o.buffer;
});
int useTheVariables(int, char**) {
    const bool fresh = startValue == 5 && owner.buffer == nullptr && owner.size == 0;
    startValue = 99;
    owner = {new uint8_t[64](), 64};
    return fresh ? 0 : 1;
}
} // namespace

TEST(ProgramImage, EveryRunStartsFromTheInitialisedVariablesAndGivesBackWhatTheyOwned) {
    pc::Machine m;
    ownerReleases = 0;
    EXPECT_EQ(m.run(useTheVariables), 0);
    EXPECT_EQ(startValue, 99);
    EXPECT_EQ(m.run(useTheVariables), 0);
    EXPECT_EQ(ownerReleases, 1);
    {
        pc::Machine again; // power-on loads the program too
        EXPECT_EQ(startValue, 5);
        EXPECT_EQ(ownerReleases, 2);
        EXPECT_EQ(owner.buffer, nullptr);
    }
}

// A run of words into the planes (REP STOSW) stores what the same words stored a byte
// at a time do, whatever the write path: each byte through the data path with the same
// latches, the high byte at the next offset. Short runs (made inline in write mode 2)
// and long ones, all planes and some, a logical function, and runs that end at or wrap
// at the end of the planes.
TEST(FarMemory, ARunOfWordsIntoThePlanesStoresWhatItsBytesOneByOneDo) {
    struct Case {
        const char* what;
        uint8_t writeMode, bitMask, mapMask, function;
        uint16_t off;
        size_t count;
    } const cases[] = {
        {"one word, write mode 2", 2, 0x3C, 0x0F, 0, 0x1000, 1},
        {"two words", 2, 0xFF, 0x0F, 0, 0x1007, 2},
        {"two words up to the end of the planes", 2, 0x3C, 0x0F, 0, 0xFFFC, 2},
        {"one word, write mode 0", 0, 0xF0, 0x0F, 0, 0x1000, 1},
        {"three words", 2, 0x81, 0x0F, 0, 0x100F, 3},
        {"thirteen words", 2, 0xFF, 0x0F, 0, 0x3001, 13},
        {"a long run", 2, 0xFF, 0x0F, 0, 0x2001, 40},
        {"write mode 0, set/reset on two planes", 0, 0xF0, 0x0F, 0, 0x1000, 5},
        {"two planes enabled", 2, 0xFF, 0x05, 0, 0x1000, 2},
        {"exclusive or", 2, 0xFF, 0x0F, 3, 0x1000, 2},
        {"wrapping at the end of the planes", 2, 0xFF, 0x0F, 0, 0xFFFE, 3},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> planes[2];
        for (int way = 0; way < 2; ++way) {
            testing_support::ScopedMachine m;
            setVideoMode(0x0D);
            disable();
            testing_support::fillPlanesWithNoise(m, 5);
            (void)uint8_t(*Far<uint8_t>(0xA000, 0x0123)); // the latches
            setWriteMode(c.writeMode);
            outp(0x3CE, 0); // set/reset: colour 9 on the planes enabled for it
            outp(0x3CF, 0x09);
            outp(0x3CE, 1);
            outp(0x3CF, 0x03);
            outp(0x3CE, 3);
            outp(0x3CF, uint8_t(c.function << 3));
            enablePlanes(c.mapMask);
            enableBits(c.bitMask);
            const uint16_t value = 0xC35A;
            if (way == 0) {
                fmemsetw(Far<void>(0xA000, c.off), value, c.count);
            } else {
                for (size_t i = 0; i < c.count; ++i) {
                    *Far<uint8_t>(0xA000, uint16_t(c.off + 2 * i)) = uint8_t(value);
                    *Far<uint8_t>(0xA000, uint16_t(c.off + 2 * i + 1)) = uint8_t(value >> 8);
                }
            }
            planes[way] = pc::chips(m).vga.planeCopy();
        }
        EXPECT_TRUE(planes[0] == planes[1]) << c.what;
    }
}

// The scan-out keeps what it took of a row while no block of the write stamps that the
// row reaches has been written since. A run of one or two words from the end of one row
// into the next, whose first byte is a block's first, shows in both rows on the next
// frame.
TEST(FarMemory, AShortRunAcrossTwoBlocksShowsInBothOnTheNextFrame) {
    const beam_fixture::Beam& b = beam_fixture::vga;
    constexpr int row = 100; // from offset 4,000, the first byte of block 250
    for (const size_t count : {size_t(1), size_t(2)}) {
        testing_support::ScopedMachine m;
        beam_fixture::FrameLog log(m);
        setVideoMode(0x0D);
        setWriteMode(2);
        enablePlanes(0x0F);
        enableBits(0xFF);
        m.advanceTo(beam_fixture::nextFrameStart(m, b) + 2 * b.frameTicks() + 1); // every row kept
        const int first = row * 40 - int(count);
        fmemsetw(Far<void>(0xA000, uint16_t(first)), 0x0909, count);
        const uint64_t end = beam_fixture::nextFrameStart(m, b) + b.frameTicks() + 1;
        m.advanceTo(end);
        const beam_fixture::Captured& f = log.at(end / b.frameTicks() - 1);
        const pc::Vga& vga = pc::chips(m).vga;
        for (int y = row - 1; y <= row; ++y)
            for (int x = 0; x < 320; ++x) {
                const int byte = y * 40 + x / 8;
                const bool written = byte >= first && byte < first + int(2 * count);
                ASSERT_EQ(f.pixel(x, y), vga.attributeColour(written ? 9 : 0)) << count << " words, " << x << ", " << y;
            }
    }
}
