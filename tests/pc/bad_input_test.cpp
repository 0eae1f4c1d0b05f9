// Whatever a program sends it, the machine stays whole: every port, every adapter
// register index and value, every BIOS function and mode number, every offset of the
// video window in every write mode. Unknown things do nothing, as on a real card or
// BIOS. The sanitizer build is what proves that nothing reaches outside host memory;
// these tests make sure every path is walked, and scan out frames in the states left.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>

#include "pc/machine.h"
#include "pc/runtime.h"
#include "support/machine_fixture.h"
#include "video/graphics.h"

namespace {

const pc::Adapter both[] = {pc::Adapter::VGA, pc::Adapter::EGA};

// Scan out a whole frame in whatever state the adapter is in, and touch video memory.
void exercise(pc::Machine& m, uint16_t offset) {
    Far<uint8_t> p(0xA000, offset);
    uint8_t v = *p;
    *p = uint8_t(v ^ 0x5A);
    *Far<uint16_t>(0xA000, uint16_t(offset * 7)) = 0x1234;
    m.advanceTo(m.now() + pc::chips(m).vga.timing.ticksPerFrame());
}

// A mode set, a known picture drawn through the bus in write mode 0 (a byte per plane at
// a few offsets, a palette entry), and the frame the adapter scans out two frames later.
pc::Frame knownFrame(pc::Machine& m) {
    setVideoMode(0x0D);
    setWriteMode(0);
    enableBits(0xFF);
    for (uint16_t i = 0; i < 64; ++i) {
        enablePlanes(uint16_t(1u << (i & 3)));
        *Far<uint8_t>(0xA000, uint16_t(i * 211)) = uint8_t(0x5A ^ i);
    }
    enablePlanes(0x0F);
    setPaletteEntry(5, 0x3F);
    std::optional<pc::Frame> last;
    m.setFrameSink([&](const pc::Frame& f) { last = f; });
    m.advanceTo(m.now() + 3 * pc::chips(m).vga.timing.ticksPerFrame());
    m.setFrameSink({});
    return *last;
}

// After whatever was done to it, the machine sets a mode and shows the same frame as a
// machine fresh from power-on.
void expectStillWorks(pc::Machine& m, pc::Adapter a) {
    pc::Frame after = knownFrame(m);
    testing_support::ScopedMachine fresh(a);
    pc::Frame want = knownFrame(fresh);
    ASSERT_NE(std::count(want.rgb(), want.rgb() + 320 * 200, want.rgb()[0]), 320 * 200)
        << "a blank picture shows nothing";
    EXPECT_TRUE(after.graphics);
    EXPECT_EQ(getVideoMode(), 0x0D);
    EXPECT_EQ(std::memcmp(after.rgb(), want.rgb(), 320 * 200 * sizeof(uint32_t)), 0);
}

} // namespace

TEST(BadInput, EveryPortReadAndWritten) {
    for (pc::Adapter a : both) {
        testing_support::ScopedMachine m(a);
        disable(); // the PIC and PIT are written too; no handler runs in between
        for (uint32_t port = 0; port <= 0xFFFF; ++port) {
            auto p = uint16_t(port);
            (void)inp(p);
            outp(p, 0xFF);
            (void)inp(p);
            outp(p, 0x00);
            outp(p, uint8_t(port));
            (void)inpw(p);
            outpw(p, uint16_t(port * 0x9E37));
            if ((port & 0xFFF) == 0) exercise(m, p);
        }
        exercise(m, 0);
        setVideoMode(0x0D);
        exercise(m, 0x1F40);
        expectStillWorks(m, a);
    }
}

TEST(BadInput, EveryAdapterRegisterIndexAndValue) {
    struct Pair {
        uint16_t index, data;
    };
    const Pair pairs[] = {{0x3C4, 0x3C5}, {0x3CE, 0x3CF}, {0x3D4, 0x3D5}, {0x3C8, 0x3C9}, {0x3C7, 0x3C9}};
    for (pc::Adapter a : both) {
        for (uint8_t mode : {uint8_t(0x0D), uint8_t(0x13), uint8_t(0x03)}) {
            testing_support::ScopedMachine m(a);
            setVideoMode(mode);
            for (const Pair& pr : pairs) {
                for (int index = 0; index < 256; ++index) {
                    for (int value = 0; value < 256; ++value) {
                        outp(pr.index, uint8_t(index));
                        outp(pr.data, uint8_t(value));
                        (void)inp(pr.data);
                        if ((value & 0x3F) == 0x3F) {
                            Far<uint8_t> p(0xA000, uint16_t(index * 256 + value));
                            uint8_t v = *p;
                            *p = v;
                        }
                    }
                    if ((index & 0x0F) == 0x0F) exercise(m, uint16_t(index * 131));
                }
                setVideoMode(mode);
            }
            // The attribute controller: every index byte (with and without the
            // display-enable bit) and every value, in step and out of step.
            for (int index = 0; index < 256; ++index) {
                for (int value = 0; value < 256; ++value) {
                    (void)inp(0x3DA);
                    outp(0x3C0, uint8_t(index));
                    outp(0x3C0, uint8_t(value));
                    (void)inp(0x3C1);
                    if (value == 0x80) outp(0x3C0, uint8_t(value)); // out of step
                }
                if ((index & 0x0F) == 0x0F) exercise(m, uint16_t(index * 257));
            }
            outpw(0x3D4, 0xFF13); // the widest row pitch
            outpw(0x3D4, 0xFF0C);
            outpw(0x3D4, 0xFF0D); // a start address at the top of the planes
            exercise(m, 0xFFFF);
            exercise(m, 0);
            expectStillWorks(m, a);
        }
    }
}

TEST(BadInput, EveryOffsetInEveryWriteModeAndChaining) {
    for (pc::Adapter a : both) {
        testing_support::ScopedMachine m(a);
        for (uint8_t mode : {uint8_t(0x0D), uint8_t(0x13)}) {
            setVideoMode(mode);
            for (uint8_t gcMode : {uint8_t(0x00), uint8_t(0x01), uint8_t(0x02), uint8_t(0x03), uint8_t(0x0B)}) {
                outp(0x3CE, 0x05);
                outp(0x3CF, gcMode);
                outp(0x3CE, 0x03);
                outp(0x3CF, uint8_t(gcMode * 9));
                for (uint32_t off = 0; off <= 0xFFFF; ++off) {
                    Far<uint8_t> p(0xA000, uint16_t(off));
                    uint8_t v = *p;
                    *p = uint8_t(v + off);
                }
                *Far<uint16_t>(0xA000, 0xFFFF) = 0xFFFF;
                *Far<uint32_t>(0xA000, 0xFFFD) = 0xFFFFFFFF;
                exercise(m, 0xFFFF);
            }
        }
        expectStillWorks(m, a);
    }
}

TEST(BadInput, EveryBiosFunction) {
    for (pc::Adapter a : both) {
        testing_support::ScopedMachine m(a);
        for (int vector : {0x10, 0x16, 0x1A, 0x21, 0x00, 0xFF, 0x1C3}) {
            for (int ah = 0; ah < 256; ++ah) {
                for (int al : {0x00, 0x03, 0x0D, 0x13, 0x80, 0x93, 0xFF}) {
                    // The keyboard read waits for a key: give it one.
                    if ((vector & 0xFF) == 0x16 && !pc::chips(m).bios.keyWaiting()) m.pushKey(0x1E61);
                    REGS r{};
                    r.h.ah = uint8_t(ah);
                    r.h.al = uint8_t(al);
                    r.x.bx = 0xFFFF;
                    r.x.cx = uint16_t(ah * 0x0101);
                    r.x.dx = 0xFFFF;
                    r.x.flags = 0xFFFF;
                    int86(vector, &r, &r);
                }
            }
            exercise(m, uint16_t(vector * 99));
        }
        expectStillWorks(m, a);
    }
}

// Every mode number: the known ones are set, the others leave the mode as it was.
TEST(BadInput, EveryModeNumber) {
    for (pc::Adapter a : both) {
        testing_support::ScopedMachine m(a);
        for (int mode = 0; mode < 256; ++mode) {
            uint8_t before = getVideoMode() & 0x7F;
            setVideoMode(uint8_t(mode));
            uint8_t after = getVideoMode() & 0x7F;
            EXPECT_TRUE(after == before || after == (mode & 0x7F)) << mode;
            EXPECT_EQ(pc::chips(m).memory.read(0x449), after);
            exercise(m, uint16_t(mode * 251));
        }
        expectStillWorks(m, a);
    }
}

// Interrupt vector numbers beyond a byte, null and odd far pointers, the heap's
// edges: nothing of it may reach outside the machine.
TEST(BadInput, VectorsAndHeapEdges) {
    testing_support::ScopedMachine m;
    for (int n : {-1, 256, 0x1008, 0x7FFFFFFF}) {
        FarProc v = getvect(n);
        setvect(n, v);
        EXPECT_EQ(getvect(n), v);
    }
    farfree(Far<void>(0xFFFF, 0));
    farfree(Far<void>(0x0000, 0));
    farfree(Far<void>(0x2000, 1));
    Far<void> p = farmalloc(1);
    farfree(p);
    farfree(p); // twice
    EXPECT_EQ(farcoreleft(), (0xA000ul - 0x2000ul) * 16);
    fmemset(Far<void>(0xFFFF, 0xFFF0), 0, 0x20000); // round the segment twice
    uint8_t buf[16];
    fmemcpy(buf, Far<void>(0xFFFF, 0xFFFF), sizeof buf);
    expectStillWorks(m, pc::Adapter::VGA);
}
