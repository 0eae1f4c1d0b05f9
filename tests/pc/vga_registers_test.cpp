// The adapter's registers as named fields over the bytes the card holds, and the
// index/data pairs, flip-flop and DAC indices through which the ports reach them.
#include <gtest/gtest.h>

#include "pc/vga/vga.h"

namespace {

struct Port {
    pc::Vga v;
    explicit Port(pc::Adapter a = pc::Adapter::VGA) : v(a) {}
    void out(uint16_t port, uint8_t value) { v.portWrite(port, value, 0); }
    uint8_t in(uint16_t port) { return v.portRead(port, 0); }
};

} // namespace

TEST(Registers, SequencerFields) {
    struct Case {
        uint8_t mapMask, planes;
        uint8_t memoryMode;
        bool extended, oddEven, chain4;
    };
    const Case cases[] = {
        {0x0F, 0x0F, 0x06, true, false, false}, // mode 0x0D
        {0xF5, 0x05, 0x0E, true, false, true},  // mode 0x13: chain 4
        {0x03, 0x03, 0x02, true, true, false},  // text: odd/even
        {0x00, 0x00, 0x08, false, true, true},
    };
    for (const Case& c : cases) {
        pc::MapMask m{c.mapMask};
        pc::MemoryMode mm{c.memoryMode};
        EXPECT_EQ(m.planes(), c.planes) << int(c.mapMask);
        EXPECT_EQ(mm.extendedMemory(), c.extended) << int(c.memoryMode);
        EXPECT_EQ(mm.oddEven(), c.oddEven) << int(c.memoryMode);
        EXPECT_EQ(mm.chain4(), c.chain4) << int(c.memoryMode);
    }
}

TEST(Registers, GraphicsControllerFields) {
    struct Case {
        uint8_t byte;
        uint8_t rotateCount, function, writeMode, readMode, shift, map, memoryMap;
        bool graphics;
    };
    const Case cases[] = {
        {0x00, 0, 0, 0, 0, 0, 0, 0, false},
        {0x1B, 3, 3, 3, 1, 0, 3, 2, true},
        {0x4A, 2, 1, 2, 1, 2, 2, 2, false},
        {0xF5, 5, 2, 1, 0, 3, 1, 1, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pc::DataRotate{c.byte}.rotateCount(), c.rotateCount) << int(c.byte);
        EXPECT_EQ(pc::DataRotate{c.byte}.functionSelect(), c.function) << int(c.byte);
        EXPECT_EQ(pc::GraphicsMode{c.byte}.writeMode(), c.writeMode) << int(c.byte);
        EXPECT_EQ(pc::GraphicsMode{c.byte}.readMode(), c.readMode) << int(c.byte);
        EXPECT_EQ(pc::GraphicsMode{c.byte}.shiftRegister(), c.shift) << int(c.byte);
        EXPECT_EQ(pc::ReadMapSelect{c.byte}.map(), c.map) << int(c.byte);
        EXPECT_EQ(pc::Miscellaneous{c.byte}.memoryMapSelect(), c.memoryMap) << int(c.byte);
        EXPECT_EQ(pc::Miscellaneous{c.byte}.graphics(), c.graphics) << int(c.byte);
        EXPECT_EQ(pc::SetReset{c.byte}.planes(), c.byte & 0x0F);
        EXPECT_EQ(pc::EnableSetReset{c.byte}.planes(), c.byte & 0x0F);
        EXPECT_EQ(pc::ColourCompare{c.byte}.colour(), c.byte & 0x0F);
        EXPECT_EQ(pc::ColourDontCare{c.byte}.planes(), c.byte & 0x0F);
        EXPECT_EQ(pc::BitMask{c.byte}.mask(), c.byte);
    }
}

TEST(Registers, CrtcFields) {
    pc::Crtc c;
    c.startAddressHigh = 0x1F;
    c.startAddressLow = 0x40;
    EXPECT_EQ(c.startAddress(), 0x1F40);
    struct Case {
        uint8_t byte;
        uint16_t rowBytes;
        bool doubleWord, countBy4, byteMode;
    };
    for (const Case& k : {Case{0x14, 40, false, false, false}, Case{0x28, 80, false, true, false},
                          Case{0x40, 128, true, false, true}, Case{0xE3, 454, true, true, true}}) {
        EXPECT_EQ(pc::Offset{k.byte}.rowBytes(), k.rowBytes) << int(k.byte);
        EXPECT_EQ(pc::UnderlineLocation{k.byte}.doubleWord(), k.doubleWord) << int(k.byte);
        EXPECT_EQ(pc::UnderlineLocation{k.byte}.countBy4(), k.countBy4) << int(k.byte);
        EXPECT_EQ(pc::CrtcModeControl{k.byte}.byteMode(), k.byteMode) << int(k.byte);
    }
}

TEST(Registers, AttributeFields) {
    struct Case {
        uint8_t byte;
        bool graphics, eightBit, p54;
        uint8_t planes, shift, colour54, colour76;
    };
    const Case cases[] = {
        {0x01, true, false, false, 0x01, 0x01, 1, 0},
        {0x41, true, true, false, 0x01, 0x01, 1, 0},
        {0x8C, false, false, true, 0x0C, 0x0C, 0, 3},
        {0xFE, false, true, true, 0x0E, 0x0E, 2, 3},
    };
    for (const Case& c : cases) {
        const pc::AttributeModeControl m{c.byte};
        EXPECT_EQ(m.graphics(), c.graphics) << int(c.byte);
        EXPECT_EQ(m.eightBitColour(), c.eightBit) << int(c.byte);
        EXPECT_EQ(m.p54Select(), c.p54) << int(c.byte);
        EXPECT_EQ(pc::ColourPlaneEnable{c.byte}.planes(), c.planes) << int(c.byte);
        EXPECT_EQ(pc::HorizontalPelPanning{c.byte}.shiftCount(), c.shift) << int(c.byte);
        EXPECT_EQ(pc::ColourSelect{c.byte}.colour54(), c.colour54) << int(c.byte);
        EXPECT_EQ(pc::ColourSelect{c.byte}.colour76(), c.colour76) << int(c.byte);
    }
}

// Index/data pairs: the index keeps its bits that select, the data reaches the named
// register the index selects, a VGA reads both back, an EGA reads nothing back.
TEST(Registers, IndexDataPairsReachTheNamedRegisters) {
    struct Case {
        uint16_t indexPort;
        uint8_t index, keptIndex, value;
        uint8_t (*named)(const pc::Vga&);
    };
    const Case cases[] = {
        {0x3C4, 0x02, 0x02, 0x05, [](const pc::Vga& v) { return v.seq.mapMask.value; }},
        {0x3C4, 0xFC, 0x04, 0x0E, [](const pc::Vga& v) { return v.seq.memoryMode.value; }},
        {0x3CE, 0x08, 0x08, 0x3C, [](const pc::Vga& v) { return v.gc.bitMask.value; }},
        {0x3CE, 0xF3, 0x03, 0x18, [](const pc::Vga& v) { return v.gc.dataRotate.value; }},
        {0x3CE, 0x05, 0x05, 0x02, [](const pc::Vga& v) { return v.gc.graphicsMode.value; }},
        {0x3D4, 0x0C, 0x0C, 0x1F, [](const pc::Vga& v) { return v.crtc.startAddressHigh; }},
        {0x3D4, 0xED, 0x0D, 0x40, [](const pc::Vga& v) { return v.crtc.startAddressLow; }},
        {0x3D4, 0x13, 0x13, 0x14, [](const pc::Vga& v) { return v.crtc.offset.value; }},
        {0x3D4, 0x18, 0x18, 0x77, [](const pc::Vga& v) { return v.crtc.lineCompare; }},
    };
    for (pc::Adapter a : {pc::Adapter::VGA, pc::Adapter::EGA}) {
        for (const Case& c : cases) {
            Port p(a);
            p.out(c.indexPort, c.index);
            p.out(uint16_t(c.indexPort + 1), c.value);
            EXPECT_EQ(c.named(p.v), c.value) << std::hex << c.indexPort << " " << int(c.index);
            const bool vga = a == pc::Adapter::VGA;
            EXPECT_EQ(p.in(c.indexPort), vga ? c.keptIndex : 0xFF);
            EXPECT_EQ(p.in(uint16_t(c.indexPort + 1)), vga ? c.value : 0xFF);
        }
    }
    // Beyond the last register: nothing is written, nothing reads back.
    Port p;
    const pc::Vga before(pc::Adapter::VGA);
    for (auto [port, index] : {std::pair{0x3C4, 0x05}, std::pair{0x3CE, 0x09}, std::pair{0x3D4, 0x19}}) {
        p.out(uint16_t(port), uint8_t(index));
        p.out(uint16_t(port + 1), 0xAB);
        EXPECT_EQ(p.in(uint16_t(port + 1)), 0xFF) << port;
    }
    EXPECT_TRUE(p.v.seq.mapMask == before.seq.mapMask && p.v.gc.bitMask == before.gc.bitMask &&
                p.v.crtc.lineCompare == before.crtc.lineCompare);
}

// The attribute controller's one port: index, then data, then index again; a read of
// input status puts it back to index. Palette registers take writes only while the
// palette is being loaded; an EGA has no Colour Select.
TEST(Registers, AttributeFlipFlop) {
    for (pc::Adapter a : {pc::Adapter::VGA, pc::Adapter::EGA}) {
        Port p(a);
        p.out(0x3C0, 0x03); // palette 3, the palette being loaded
        EXPECT_TRUE(p.v.attr.expectData);
        EXPECT_FALSE(p.v.attr.displayOn());
        p.out(0x3C0, 0xEA);
        EXPECT_EQ(p.v.attr.palette[3], 0x2A) << "six bits";
        p.out(0x3C0, 0x33); // panning, palette in use
        p.out(0x3C0, 0x05);
        EXPECT_EQ(p.v.attr.panning.shiftCount(), 5);
        p.out(0x3C0, 0x23);
        p.out(0x3C0, 0x11);
        EXPECT_EQ(p.v.attr.palette[3], 0x2A) << "the palette in use ignores writes";
        p.out(0x3C0, 0x34);
        p.in(0x3DA);        // back to index
        p.out(0x3C0, 0x34); // Colour Select
        p.out(0x3C0, 0x0C);
        EXPECT_EQ(p.v.attr.colourSelect.value, a == pc::Adapter::VGA ? 0x0C : 0x00);
        p.out(0x3C0, 0x30);
        p.out(0x3C0, 0x41);
        EXPECT_TRUE(p.v.attr.modeControl.eightBitColour());
        if (a == pc::Adapter::VGA) {
            p.out(0x3C0, 0x32);
            EXPECT_EQ(p.in(0x3C0), 0x32);
            EXPECT_EQ(p.in(0x3C1), 0x0F) << "Colour Plane Enable reads back";
        }
    }
}

// The DAC: a write index that advances after every third component, a read index of
// its own, the PEL mask applied to every index, and on an EGA nothing at all.
TEST(Registers, DacIndicesAndComponents) {
    for (pc::Adapter a : {pc::Adapter::VGA, pc::Adapter::EGA}) {
        Port p(a);
        const pc::Dac before = p.v.dac;
        p.out(0x3C8, 0xFE);
        for (uint8_t c : {0x41, 0x02, 0x03, 0x3F, 0x20}) p.out(0x3C9, c);
        if (a == pc::Adapter::EGA) {
            EXPECT_TRUE(p.v.dac == before);
            EXPECT_EQ(p.in(0x3C8), 0xFF);
            continue;
        }
        EXPECT_TRUE((p.v.dac.entry[0xFE] == pc::DacEntry{0x01, 0x02, 0x03})) << "six bits each";
        EXPECT_TRUE(p.v.dac.entry[0xFF] == before.entry[0xFF]) << "loaded with the third component only";
        EXPECT_EQ(p.in(0x3C8), 0xFF);
        EXPECT_EQ(p.in(0x3C7), 0x03) << "part way through an entry";
        p.out(0x3C7, 0xFE);
        EXPECT_EQ(p.in(0x3C9), 0x01);
        EXPECT_EQ(p.in(0x3C9), 0x02);
        EXPECT_EQ(p.in(0x3C9), 0x03);
        EXPECT_EQ(p.v.dac.readIndex, 0xFF);
        EXPECT_EQ(p.v.dac.colour(0xFE), 0x04080Cu) << "6 bits to 8, the top bits repeated below";
        p.out(0x3C6, 0x0F);
        EXPECT_EQ(p.in(0x3C6), 0x0F);
        EXPECT_EQ(p.v.dac.colour(0x1E), p.v.dac.colour(0x0E)) << "the PEL mask";
    }
}
