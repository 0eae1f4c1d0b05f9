// The BIOS operations: mode set and query, the VGA probe on both cards, and the key
// poll that leaves the key where it is.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "pc/machine.h"
#include "pc/runtime.h"
#include "support/machine_fixture.h"
#include "video/graphics.h"

namespace {

std::vector<uint8_t> textScreen(pc::Machine& m) {
    const uint8_t* b = pc::chips(m).memory.bytes();
    return std::vector<uint8_t>(b + 0xB8000, b + 0xC0000);
}
std::vector<uint8_t> planes(pc::Machine& m) { return pc::chips(m).vga.planeCopy(); }
void fillScreens(pc::Machine& m) {
    for (uint32_t a = 0xB8000; a < 0xC0000; a += 2) {
        pc::chips(m).memory.write(a, uint8_t('A' + a % 26));
        pc::chips(m).memory.write(a + 1, uint8_t(a >> 4));
    }
    std::vector<uint8_t> planes(4 * 65536);
    for (uint32_t i = 0; i < 4 * 65536; ++i) planes[i] = uint8_t(i * 7 + 3);
    pc::chips(m).vga.setPlanes(planes);
}

struct Registers {
    pc::Sequencer seq;
    pc::GraphicsController gc;
    pc::AttributeController attr;
    pc::Crtc crtc;
    explicit Registers(const pc::Vga& v) : seq(v.seq), gc(v.gc), attr(v.attr), crtc(v.crtc) {}
    bool operator==(const Registers&) const = default;
};

std::vector<uint16_t> biosCalls(const pc::Trace& t, uint32_t vector) {
    std::vector<uint16_t> ax;
    for (const auto& a : t.log)
        if (a.kind == pc::Access::Int && a.address == vector) ax.push_back(uint16_t(a.value));
    return ax;
}

const char* name(pc::Adapter a) { return a == pc::Adapter::VGA ? "VGA" : "EGA"; }

} // namespace

// The probe on both cards, from text mode and from mode 0x0D, with and without the
// no-clear bit in the mode that was set before it: the screen is untouched, the mode is
// back, and a mode reported with bit 7 is restored with that same byte.
TEST(Bios, CheckVgaKeepsTheScreenAndRestoresTheMode) {
    struct Case {
        pc::Adapter adapter;
        int before; // mode set before the probe, or -1 for the machine's own mode 3
        int16_t result;
        uint16_t restoreAx; // the last mode set of the probe
        uint8_t reportedAfter;
    };
    const Case cases[] = {
        {pc::Adapter::VGA, -1, 1, 0x0083, 0x83},   {pc::Adapter::VGA, 0x83, 1, 0x0083, 0x83},
        {pc::Adapter::VGA, 0x0D, 1, 0x008D, 0x8D}, {pc::Adapter::VGA, 0x8D, 1, 0x008D, 0x8D},
        {pc::Adapter::EGA, -1, 0, 0x0083, 0x03},   {pc::Adapter::EGA, 0x83, 0, 0x0083, 0x03},
        {pc::Adapter::EGA, 0x0D, 0, 0x008D, 0x0D}, {pc::Adapter::EGA, 0x8D, 0, 0x008D, 0x0D},
    };
    for (const Case& c : cases) {
        testing_support::ScopedMachine m(c.adapter);
        if (c.before >= 0) setVideoMode(uint8_t(c.before));
        const uint8_t reportedBefore = getVideoMode();
        fillScreens(m);
        const auto text = textScreen(m);
        const auto video = planes(m);
        const Registers regs(pc::chips(m).vga);

        m.trace.start();
        int16_t result = checkVGA();
        m.trace.stop();

        EXPECT_EQ(result, c.result) << name(c.adapter) << " from " << c.before;
        EXPECT_EQ(biosCalls(m.trace, 0x10), (std::vector<uint16_t>{0x0F00, 0x0093, 0x0F00, c.restoreAx}));
        EXPECT_EQ(uint16_t(0x0080 | reportedBefore), c.restoreAx);
        EXPECT_TRUE(textScreen(m) == text) << "text screen changed on " << name(c.adapter);
        EXPECT_TRUE(planes(m) == video) << "video memory changed on " << name(c.adapter);
        EXPECT_TRUE(Registers(pc::chips(m).vga) == regs) << "registers not those of the mode before";
        EXPECT_EQ(pc::chips(m).memory.read(0x449), c.restoreAx & 0x7F);
        EXPECT_EQ(getVideoMode(), c.reportedAfter);
    }
}

TEST(Bios, ModeQueryAndTheNoClearBit) {
    struct Case {
        pc::Adapter adapter;
        uint8_t set;
        uint8_t reported;
    };
    const Case cases[] = {
        {pc::Adapter::VGA, 0x93, 0x93}, {pc::Adapter::VGA, 0x13, 0x13}, {pc::Adapter::VGA, 0x8D, 0x8D},
        {pc::Adapter::VGA, 0x0D, 0x0D}, {pc::Adapter::EGA, 0x8D, 0x0D}, {pc::Adapter::EGA, 0x83, 0x03},
        {pc::Adapter::EGA, 0x13, 0x0D}, {pc::Adapter::EGA, 0x93, 0x0D}, // no mode 0x13: the mode stays
    };
    for (const Case& c : cases) {
        testing_support::ScopedMachine m(c.adapter);
        setVideoMode(0x0D);
        fillScreens(m);
        const auto video = planes(m);
        const Registers regs(pc::chips(m).vga);
        setVideoMode(c.set);
        EXPECT_EQ(getVideoMode(), c.reported) << name(c.adapter) << " set " << int(c.set);
        if (c.adapter == pc::Adapter::EGA && (c.set & 0x7F) == 0x13) {
            EXPECT_TRUE(Registers(pc::chips(m).vga) == regs);
            EXPECT_TRUE(planes(m) == video);
        }
    }
}

// The adapter check asks the BIOS only: on a VGA the display combination answers, on
// an EGA (whose BIOS lacks that call) the EGA information does; both have a colour
// display, the screen and the mode stay as they were, and no port is touched.
TEST(Bios, CheckEgaFindsBothCardsThroughTheirBios) {
    const struct {
        pc::Adapter adapter;
        std::vector<uint16_t> calls;
    } cases[] = {{pc::Adapter::VGA, {0x1A00}}, {pc::Adapter::EGA, {0x1A00, 0x1200}}};
    for (const auto& c : cases) {
        testing_support::ScopedMachine m(c.adapter);
        setVideoMode(0x03);
        fillScreens(m);
        const auto text = textScreen(m);
        m.trace.start();
        EXPECT_EQ(checkEGA(), 1) << name(c.adapter);
        m.trace.stop();
        EXPECT_EQ(biosCalls(m.trace, 0x10), c.calls) << name(c.adapter);
        for (const auto& a : m.trace.log) EXPECT_EQ(a.kind, pc::Access::Int) << name(c.adapter);
        EXPECT_EQ(getVideoMode(), 0x03);
        EXPECT_TRUE(textScreen(m) == text);
    }
}

// A mode set loads what a BIOS loads, whatever the program left behind.
TEST(Bios, ModeSetLoadsTheDefaults) {
    for (pc::Adapter adapter : {pc::Adapter::VGA, pc::Adapter::EGA}) {
        for (bool keep : {false, true}) {
            testing_support::ScopedMachine m(adapter);
            setVideoMode(0x0D);
            setWriteMode(2);
            enablePlanes(1);
            enableBits(0x18);
            setPageOffset(0x1F40);
            outp(0x3CE, 0x03);
            outp(0x3CF, 0x1B);
            for (int i = 0; i < 16; ++i) setPaletteEntry(uint16_t(i), 0x3F);
            for (int i = 0; i < 64; ++i) setPaletteEntryVGA(uint16_t(i), 1, 2, 3);
            fillScreens(m);
            const auto video = planes(m);

            setVideoMode(keep ? 0x8D : 0x0D);
            const pc::Vga& v = pc::chips(m).vga;
            EXPECT_EQ(v.gc.graphicsMode.writeMode(), 0);
            EXPECT_EQ(v.gc.graphicsMode.readMode(), 0);
            EXPECT_EQ(v.gc.dataRotate.value, 0);
            EXPECT_EQ(v.gc.enableSetReset.planes(), 0);
            EXPECT_EQ(v.gc.bitMask.mask(), 0xFF);
            EXPECT_EQ(v.seq.mapMask.planes(), 0x0F);
            EXPECT_EQ(v.crtc.startAddress(), 0);
            EXPECT_TRUE(v.attr.displayOn());
            const uint8_t palette[16] = {0, 1, 2, 3, 4, 5, 6, 7, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17};
            for (int i = 0; i < 16; ++i) EXPECT_EQ(v.attr.palette[i], palette[i]) << i;
            if (adapter == pc::Adapter::VGA) {
                // The 64 EGA colours: bits 0-2 blue, green, red at 2/3, bits 3-5 at 1/3.
                for (int n = 0; n < 64; ++n) {
                    int r = ((n >> 2) & 1) * 42 + ((n >> 5) & 1) * 21;
                    int g = ((n >> 1) & 1) * 42 + ((n >> 4) & 1) * 21;
                    int b = (n & 1) * 42 + ((n >> 3) & 1) * 21;
                    EXPECT_EQ(v.dac.entry[n].red, r) << n;
                    EXPECT_EQ(v.dac.entry[n].green, g) << n;
                    EXPECT_EQ(v.dac.entry[n].blue, b) << n;
                }
            }
            if (keep) {
                EXPECT_TRUE(planes(m) == video);
            } else {
                for (int p = 0; p < 4; ++p)
                    for (int i = 0; i < 65536; ++i) ASSERT_EQ(v.planeByte(p, i), 0);
            }
        }
    }
}

TEST(Bios, KeypressedLeavesTheKey) {
    testing_support::ScopedMachine m;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(keypressed(), 0);
    ASSERT_TRUE(m.pushKey(0x1C0D));
    for (int i = 0; i < 5; ++i) EXPECT_EQ(keypressed(), 1) << "call " << i;
    EXPECT_TRUE(pc::chips(m).bios.keyWaiting());

    REGS r{};
    r.h.ah = 0x01;
    int86(0x16, &r, &r);
    EXPECT_EQ(r.x.ax, 0x1C0D);
    EXPECT_FALSE(r.x.flags & flagZero);
    r = REGS{};
    r.h.ah = 0x00;
    int86(0x16, &r, &r);
    EXPECT_EQ(r.x.ax, 0x1C0D);
    EXPECT_EQ(keypressed(), 0);
    r = REGS{};
    r.h.ah = 0x01;
    int86(0x16, &r, &r);
    EXPECT_TRUE(r.x.flags & flagZero);
}

TEST(Bios, KeyboardBufferHoldsFifteenKeysInOrder) {
    testing_support::ScopedMachine m;
    for (uint16_t k = 1; k <= 15; ++k) EXPECT_TRUE(m.pushKey(uint16_t(0x1000 + k))) << k;
    EXPECT_FALSE(m.pushKey(0x2000)) << "full";
    for (uint16_t k = 1; k <= 15; ++k) {
        REGS r{};
        int86(0x16, &r, &r);
        EXPECT_EQ(r.x.ax, 0x1000 + k);
    }
    EXPECT_EQ(keypressed(), 0);
    // The ring wraps: the next keys go round the end of the buffer.
    for (uint16_t k = 1; k <= 10; ++k) EXPECT_TRUE(m.pushKey(k));
    for (uint16_t k = 1; k <= 10; ++k) {
        REGS r{};
        int86(0x16, &r, &r);
        EXPECT_EQ(r.x.ax, k);
    }
}

// AH = 00h waits, interrupts on, until the keyboard delivers; the timer keeps ticking.
TEST(Bios, ReadKeyWaitsForAKeystroke) {
    testing_support::ScopedMachine m;
    int frames = 0;
    m.setFrameSink([&](const pc::Frame&) {
        if (++frames == 30) m.pushKey(0x3920);
    });
    uint32_t ticks = pc::chips(m).bios.ticks();
    REGS r{};
    int86(0x16, &r, &r);
    EXPECT_EQ(r.x.ax, 0x3920);
    EXPECT_EQ(frames, 30);
    EXPECT_GE(pc::chips(m).bios.ticks() - ticks, 7u); // 30 frames at 70 Hz: 0.43 s of 18.2 Hz ticks
}

TEST(Bios, TimeOfDayAndShiftFlags) {
    testing_support::ScopedMachine m;
    for (int i = 0; i < 3; ++i) halt();
    REGS r{};
    r.h.ah = 0x00;
    int86(0x1A, &r, &r);
    EXPECT_EQ(r.x.cx, 0);
    EXPECT_EQ(r.x.dx, 3);
    EXPECT_EQ(r.h.al, 0);
    r = REGS{};
    r.h.ah = 0x01;
    r.x.cx = 0x0018;
    r.x.dx = 0x00AF; // one tick before midnight
    int86(0x1A, &r, &r);
    halt();
    r = REGS{};
    int86(0x1A, &r, &r);
    EXPECT_EQ(r.x.cx, 0);
    EXPECT_EQ(r.x.dx, 0);
    EXPECT_EQ(r.h.al, 1) << "the midnight flag, reported once";
    r = REGS{};
    int86(0x1A, &r, &r);
    EXPECT_EQ(r.h.al, 0);

    pc::chips(m).memory.write(0x417, 0x23);
    r = REGS{};
    r.h.ah = 0x02;
    int86(0x16, &r, &r);
    EXPECT_EQ(r.h.al, 0x23);
}

// The wait of AH = 00h runs with interrupts on even when the caller had them off, as
// the BIOS's own STI does; the caller's flag comes back with the IRET.
TEST(Bios, ReadKeyWaitsWithInterruptsOn) {
    testing_support::ScopedMachine m;
    int frames = 0;
    m.setFrameSink([&](const pc::Frame&) {
        if (++frames == 30) m.pushKey(0x1C0D);
    });
    disable();
    uint32_t ticks = pc::chips(m).bios.ticks();
    REGS r{};
    int86(0x16, &r, &r);
    EXPECT_EQ(r.x.ax, 0x1C0D);
    EXPECT_GE(pc::chips(m).bios.ticks() - ticks, 7u);
    EXPECT_FALSE(pc::chips(m).cpu.interruptFlag);
}
