// Every register operation, checked against the recorder: the exact port accesses in
// order, with their widths, and what they leave in the adapter and the cached copies.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "pc/machine.h"
#include "pc/runtime.h"
#include "support/machine_fixture.h"
#include "video/graphics.h"

namespace {

struct Io {
    pc::Access::Kind kind;
    uint16_t port;
    uint16_t value; // ignored for reads
    uint8_t width;
};
constexpr Io out(uint16_t port, uint16_t value) { return {pc::Access::Out, port, value, 8}; }
constexpr Io outw(uint16_t port, uint16_t value) { return {pc::Access::Out, port, value, 16}; }
constexpr Io in(uint16_t port) { return {pc::Access::In, port, 0, 8}; }

std::string describe(const std::vector<pc::Access>& log) {
    std::string s;
    char buf[64];
    for (const auto& a : log) {
        std::snprintf(buf, sizeof buf, "%s %03X %04X/%d; ",
                      a.kind == pc::Access::In    ? "in"
                      : a.kind == pc::Access::Out ? "out"
                                                  : "mem",
                      a.address, a.value, a.width);
        s += buf;
    }
    return s;
}

bool matches(const std::vector<pc::Access>& log, const std::vector<Io>& want) {
    if (log.size() != want.size()) return false;
    for (size_t i = 0; i < want.size(); ++i) {
        const auto& a = log[i];
        if (a.kind != want[i].kind || a.address != want[i].port || a.width != want[i].width) return false;
        if (a.kind == pc::Access::Out && a.value != want[i].value) return false;
    }
    return true;
}

struct Case {
    const char* name;
    std::function<void()> op;
    std::vector<Io> accesses;
    std::function<bool(pc::Machine&)> leaves;
};

} // namespace

TEST(RegisterOps, ExactPortSequences) {
    const Case cases[] = {
        {"enablePlanes(1)",
         [] { enablePlanes(1); },
         {out(0x3C4, 0x02), out(0x3C5, 0x01)},
         [](pc::Machine& m) { return enabledPlanes == 1 && pc::chips(m).vga.seq.mapMask.value == 0x01; }},
        {"enablePlanes(0x10F)",
         [] { enablePlanes(0x10F); },
         {out(0x3C4, 0x02), out(0x3C5, 0x0F)},
         [](pc::Machine& m) { return enabledPlanes == 0x0F && pc::chips(m).vga.seq.mapMask.value == 0x0F; }},
        {"enableBits(0x18)",
         [] { enableBits(0x18); },
         {out(0x3CE, 0x08), out(0x3CF, 0x18)},
         [](pc::Machine& m) { return enabledBits == 0x18 && pc::chips(m).vga.gc.bitMask.value == 0x18; }},
        {"setWriteMode(2)",
         [] { setWriteMode(2); },
         {out(0x3CE, 0x05), out(0x3CF, 0x02)},
         [](pc::Machine& m) { return pc::chips(m).vga.gc.graphicsMode.value == 0x02; }},
        {"setPaletteEntry(3, 0x2A)",
         [] { setPaletteEntry(3, 0x2A); },
         {in(0x3DA), out(0x3C0, 0x03), out(0x3C0, 0x2A), out(0x3C0, 0x20)},
         [](pc::Machine& m) {
             return pc::chips(m).vga.attr.palette[3] == 0x2A && pc::chips(m).vga.attr.displayOn() &&
                    pc::chips(m).vga.attr.expectData;
         }},
        {"setPaletteEntryVGA(143, 63, 62, 31)",
         [] { setPaletteEntryVGA(143, 63, 62, 31); },
         {out(0x3C8, 143), out(0x3C9, 63), out(0x3C9, 62), out(0x3C9, 31)},
         [](pc::Machine& m) {
             return pc::chips(m).vga.dac.entry[143].red == 63 && pc::chips(m).vga.dac.entry[143].green == 62 &&
                    pc::chips(m).vga.dac.entry[143].blue == 31;
         }},
        {"setPageOffset(0x1F40)",
         [] { setPageOffset(0x1F40); },
         {outw(0x3D4, 0x1F0C), outw(0x3D4, 0x400D)},
         [](pc::Machine& m) {
             return pc::chips(m).vga.crtc.startAddressHigh == 0x1F && pc::chips(m).vga.crtc.startAddressLow == 0x40;
         }},
        {"setPageOffset(0)",
         [] { setPageOffset(0); },
         {outw(0x3D4, 0x000C), outw(0x3D4, 0x000D)},
         [](pc::Machine& m) { return pc::chips(m).vga.crtc.startAddress() == 0; }},
        {"setPageOffset(0xABCD)",
         [] { setPageOffset(0xABCD); },
         {outw(0x3D4, 0xAB0C), outw(0x3D4, 0xCD0D)},
         [](pc::Machine& m) {
             return pc::chips(m).vga.crtc.startAddress() == 0xABCD && pc::chips(m).vga.crtc.index == 0x0D;
         }},
        {"setHorizontalPan(5)",
         [] { setHorizontalPan(5); },
         {in(0x3DA), out(0x3C0, 0x33), out(0x3C0, 0x05)},
         [](pc::Machine& m) {
             return pc::chips(m).vga.attr.panning.value == 5 && pc::chips(m).vga.attr.displayOn() &&
                    !pc::chips(m).vga.attr.expectData;
         }},
        {"setRowOffset(0x28)",
         [] { setRowOffset(0x28); },
         {out(0x3D4, 0x13), out(0x3D5, 0x28)},
         [](pc::Machine& m) { return pc::chips(m).vga.crtc.offset.value == 0x28; }},
        {"setLogicalOp(1)",
         [] { setLogicalOp(1); },
         {out(0x3CE, 0x03), out(0x3CF, 0x04)},
         [](pc::Machine& m) { return pc::chips(m).vga.gc.dataRotate.value == 0x04; }},
        {"setLogicalOp(0x43)",
         [] { setLogicalOp(0x43); },
         {out(0x3CE, 0x03), out(0x3CF, 0x0C)},
         [](pc::Machine& m) { return pc::chips(m).vga.gc.dataRotate.value == 0x0C; }},
        {"unchain()",
         [] { unchain(); },
         {out(0x3C4, 0x04), out(0x3C5, 0x06), out(0x3D4, 0x14), out(0x3D5, 0x00), out(0x3D4, 0x17), out(0x3D5, 0xE3),
          out(0x3CE, 0x06), out(0x3CF, 0x01)},
         [](pc::Machine& m) {
             return pc::chips(m).vga.seq.memoryMode.value == 0x06 &&
                    pc::chips(m).vga.crtc.underlineLocation.value == 0x00 &&
                    pc::chips(m).vga.crtc.modeControl.value == 0xE3 && pc::chips(m).vga.gc.miscellaneous.value == 0x01;
         }},
        {"chain()",
         [] { chain(); },
         {out(0x3C4, 0x04), out(0x3C5, 0x0E), out(0x3D4, 0x14), out(0x3D5, 0x40), out(0x3D4, 0x17), out(0x3D5, 0xA3),
          out(0x3CE, 0x06), out(0x3CF, 0x01)},
         [](pc::Machine& m) {
             return pc::chips(m).vga.seq.memoryMode.value == 0x0E &&
                    pc::chips(m).vga.crtc.underlineLocation.value == 0x40 &&
                    pc::chips(m).vga.crtc.modeControl.value == 0xA3 && pc::chips(m).vga.gc.miscellaneous.value == 0x01;
         }},
    };
    for (pc::Adapter adapter : {pc::Adapter::VGA, pc::Adapter::EGA}) {
        for (const Case& c : cases) {
            testing_support::ScopedMachine m(adapter);
            setVideoMode(0x0D);
            m.advanceTo(100 * 455 * 2); // outside the retrace, mid-frame
            m.trace.start();
            c.op();
            m.trace.stop();
            const auto ops = testing_support::busOperations(m.trace.log);
            EXPECT_TRUE(matches(ops, c.accesses)) << c.name << ": " << describe(ops);
            bool dacOnly = std::string(c.name).rfind("setPaletteEntryVGA", 0) == 0;
            if (adapter == pc::Adapter::VGA || !dacOnly) {
                EXPECT_TRUE(c.leaves(m)) << c.name << (adapter == pc::Adapter::VGA ? " on a VGA" : " on an EGA");
            }
        }
    }
}

// An EGA has no DAC: the writes are made and nothing changes.
TEST(RegisterOps, DacWritesAreIgnoredOnAnEga) {
    testing_support::ScopedMachine m(pc::Adapter::EGA);
    setVideoMode(0x0D);
    const pc::Dac before = pc::chips(m).vga.dac;
    setPaletteEntryVGA(143, 63, 62, 31);
    setPaletteEntryVGA(0, 1, 2, 3);
    EXPECT_TRUE(pc::chips(m).vga.dac == before);
}

// Reading 0x3DA puts the attribute controller's flip-flop back to "index", so every
// setPaletteEntry works whatever state it finds; a write pair without that read is
// taken out of step.
TEST(RegisterOps, AttributeFlipFlop) {
    for (pc::Adapter adapter : {pc::Adapter::VGA, pc::Adapter::EGA}) {
        testing_support::ScopedMachine m(adapter);
        setVideoMode(0x0D);
        outp(0x3C0, 0x20); // an index byte: the next byte would be data
        ASSERT_TRUE(pc::chips(m).vga.attr.expectData);
        setPaletteEntry(2, 0x15);
        setPaletteEntry(3, 0x16); // right after the first: its own read resets the flip-flop
        EXPECT_EQ(pc::chips(m).vga.attr.palette[2], 0x15);
        EXPECT_EQ(pc::chips(m).vga.attr.palette[3], 0x16);
        EXPECT_TRUE(pc::chips(m).vga.attr.displayOn());

        // setPaletteEntry leaves it expecting data: the raster handler's pair would go
        // astray here, its 0x34 taken as data and its value as an index.
        outp(0x3C0, 0x34);
        outp(0x3C0, 0x08);
        EXPECT_EQ(pc::chips(m).vga.attr.colourSelect.value, 0);
        EXPECT_FALSE(pc::chips(m).vga.attr.displayOn()) << "index 0x08 without bit 5: the screen shows the border";

        // After a read of input status (what waitVBL does) the pair lands.
        waitVBL(0);
        outp(0x3C0, 0x34);
        outp(0x3C0, 0x08);
        EXPECT_EQ(pc::chips(m).vga.attr.colourSelect.value, adapter == pc::Adapter::VGA ? 0x08 : 0x00);
        EXPECT_TRUE(pc::chips(m).vga.attr.displayOn());
        EXPECT_FALSE(pc::chips(m).vga.attr.expectData);
    }
}

// waitVBL with any non-zero flag returns once the retrace has begun, with 0 once it
// has ended; it polls only 0x3DA.
TEST(RegisterOps, WaitVblPolarity) {
    const uint64_t frame = 455 * 449;
    for (uint16_t flag : {uint16_t(1), uint16_t(2), uint16_t(0x8000), uint16_t(0xFFFF), uint16_t(0)}) {
        testing_support::ScopedMachine m(pc::Adapter::VGA);
        setVideoMode(0x0D);
        // Start where the wait has something to wait for: mid-frame for a retrace,
        // inside the retrace for its end.
        m.advanceTo(flag ? frame + 200 * 455 : 2 * frame + 100);
        m.trace.start();
        waitVBL(flag);
        m.trace.stop();
        const auto& log = m.trace.log;
        ASSERT_GE(log.size(), 2u);
        for (size_t i = 0; i < log.size(); ++i) {
            ASSERT_EQ(log[i].kind, pc::Access::In);
            ASSERT_EQ(log[i].address, 0x3DAu);
            bool retrace = log[i].value & 0x08;
            bool last = i + 1 == log.size();
            ASSERT_EQ(retrace, flag ? last : !last) << "flag " << flag << " read " << i;
        }
        const uint64_t edge = flag ? 2 * frame : 2 * frame + 2 * 455;
        EXPECT_GE(log.back().tick, edge);
        EXPECT_LT(log.back().tick, edge + pc::cost::ioAccess + 1);
    }
}
