// The adapter's data path in mode 0x0D as the drawing code uses it, on both cards:
// latches, write modes 0-3 with set/reset, rotate, the logical functions and the bit
// mask, the map mask, and read modes 0 and 1.
#include <gtest/gtest.h>

#include "pc/machine.h"
#include "pc/runtime.h"
#include "support/machine_fixture.h"
#include "video/graphics.h"

using testing_support::pixelIndex;

namespace {

constexpr uint16_t at = 7 * 40 + 3; // a byte of page 0: row 7, pixels 24-31

void gcWrite(uint8_t index, uint8_t value) {
    outp(0x3CE, index);
    outp(0x3CF, value);
}

// Puts plane bytes at `offset` directly, as a known starting picture.
void setPlanes(pc::Machine& m, uint16_t offset, const uint8_t (&bytes)[4]) {
    for (int p = 0; p < 4; ++p) pc::chips(m).vga.setPlaneByte(p, offset, bytes[p]);
}

class Adapter : public ::testing::TestWithParam<pc::Adapter> {
  protected:
    void SetUp() override { setVideoMode(0x0D); }
    testing_support::ScopedMachine m{GetParam()};
    Far<uint8_t> vram{0xA000, at};
};

} // namespace

// Write mode 2 after a latch-loading read of the same byte: only the pixels of the bit
// mask take the colour, the others keep theirs through the latches.
TEST_P(Adapter, WriteMode2WithBitMask18AfterARead) {
    for (int background : {0, 6, 10, 15}) {
        for (int colour : {5, 0, 15, 9}) {
            for (int p = 0; p < 4; ++p) pc::chips(m).vga.setPlaneByte(p, at, (background >> p) & 1 ? 0xFF : 0x00);
            setWriteMode(2);
            enablePlanes(0x0F);
            uint8_t ignored = *vram; // loads the latches
            (void)ignored;
            enableBits(0x18);
            *vram = uint8_t(colour);
            for (int x = 24; x < 32; ++x) {
                int want = (x == 27 || x == 28) ? colour : background;
                EXPECT_EQ(pixelIndex(m, 0, x, 7), want) << "background " << background << " colour " << colour;
            }
        }
    }
}

// Without the read, the pixels outside the mask take whatever the latches last held:
// the reason every partial-byte write is preceded by a read of that byte.
TEST_P(Adapter, PixelsOutsideTheMaskComeFromTheLatches) {
    setPlanes(m, 0x0000, {0xFF, 0x00, 0xFF, 0x00}); // colour 5 everywhere
    setPlanes(m, at, {0x00, 0xFF, 0x00, 0x00});     // colour 2 everywhere
    setWriteMode(2);
    uint8_t ignored = *Far<uint8_t>(0xA000, 0x0000);
    (void)ignored;
    enableBits(0x18);
    *vram = 9;
    for (int x = 24; x < 32; ++x) EXPECT_EQ(pixelIndex(m, 0, x, 7), (x == 27 || x == 28) ? 9 : 5);
}

TEST_P(Adapter, WriteMode0RotateFunctionAndBitMask) {
    struct Case {
        uint8_t value, rotateRegister, bitMask, latch, expected;
    };
    const Case cases[] = {
        {0xFF, 0x03, 0x1F, 0x00, 0x1F},                                 // rotate 3, mask 0x1F: the right five pixels
        {0x0F, 0x03, 0x1F, 0xA0, 0xA1},                                 // 0x0F rotated right by 3 is 0xE1
        {0x81, 0x01, 0xFF, 0x00, 0xC0}, {0x01, 0x07, 0xFF, 0x00, 0x02}, // rotate 7: one to the left
        {0xAA, 0x08, 0xFF, 0xCC, 0x88},                                 // AND with the latch
        {0xAA, 0x10, 0xFF, 0xCC, 0xEE},                                 // OR
        {0xAA, 0x18, 0xFF, 0xCC, 0x66},                                 // XOR
        {0xAA, 0x18, 0x0F, 0xCC, 0xC6},                                 // XOR inside the mask, latch outside
        {0x0F, 0x1B, 0xFF, 0xFF, 0x1E},                                 // rotate first, then the function
    };
    for (const Case& c : cases) {
        setPlanes(m, at, {c.latch, c.latch, c.latch, c.latch});
        setWriteMode(0);
        gcWrite(0x03, c.rotateRegister);
        enablePlanes(0x0F);
        uint8_t ignored = *vram;
        (void)ignored;
        enableBits(c.bitMask);
        *vram = c.value;
        for (int p = 0; p < 4; ++p)
            EXPECT_EQ(pc::chips(m).vga.planeByte(p, at), c.expected)
                << std::hex << "value " << int(c.value) << " rotate register " << int(c.rotateRegister) << " plane "
                << p;
    }
}

// With the mode set's rotate 0 and mask 0xFF, a byte written in write mode 0 lands
// unchanged in the enabled planes; the others keep their contents.
TEST_P(Adapter, WriteMode0ByteIntoOnePlane) {
    setPlanes(m, at, {0x11, 0x22, 0x33, 0x44});
    for (int p = 0; p < 4; ++p) {
        enablePlanes(uint16_t(1 << p));
        *vram = uint8_t(0xA0 + p);
    }
    for (int p = 0; p < 4; ++p) EXPECT_EQ(pc::chips(m).vga.planeByte(p, at), 0xA0 + p);
    enablePlanes(0x05);
    *vram = 0x5A;
    const uint8_t want[4] = {0x5A, 0xA1, 0x5A, 0xA3};
    for (int p = 0; p < 4; ++p) EXPECT_EQ(pc::chips(m).vga.planeByte(p, at), want[p]);
}

TEST_P(Adapter, SetResetReplacesTheDataOfTheEnabledPlanes) {
    setPlanes(m, at, {0, 0, 0, 0});
    gcWrite(0x00, 0x05); // set/reset: planes 0 and 2 set
    gcWrite(0x01, 0x07); // enabled for planes 0-2; plane 3 takes the data
    gcWrite(0x03, 0x00);
    *vram = 0x3C;
    const uint8_t want[4] = {0xFF, 0x00, 0xFF, 0x3C};
    for (int p = 0; p < 4; ++p) EXPECT_EQ(pc::chips(m).vga.planeByte(p, at), want[p]) << p;
    // Set/reset goes through the bit mask and the function like data does.
    setPlanes(m, at, {0x0F, 0x0F, 0x0F, 0x0F});
    uint8_t ignored = *vram;
    (void)ignored;
    gcWrite(0x03, 0x18); // XOR
    enableBits(0xF0);
    *vram = 0x00;
    const uint8_t xored[4] = {0xFF, 0x0F, 0xFF, 0x0F};
    for (int p = 0; p < 4; ++p) EXPECT_EQ(pc::chips(m).vga.planeByte(p, at), xored[p]) << p;
}

// Write mode 1 copies the latches into the enabled planes: the data and the bit mask
// play no part.
TEST_P(Adapter, WriteMode1CopiesTheLatches) {
    setPlanes(m, 0x0040, {0x12, 0x34, 0x56, 0x78});
    setPlanes(m, at, {0, 0, 0, 0});
    setWriteMode(1);
    enableBits(0x00);
    uint8_t ignored = *Far<uint8_t>(0xA000, 0x0040);
    (void)ignored;
    enablePlanes(0x0B);
    *vram = 0xFF;
    const uint8_t want[4] = {0x12, 0x34, 0x00, 0x78};
    for (int p = 0; p < 4; ++p) EXPECT_EQ(pc::chips(m).vga.planeByte(p, at), want[p]) << p;
}

// Write mode 3: the rotated data ANDed with the bit mask selects the pixels that take
// the set/reset colour. A VGA's mode; the EGA has only modes 0-2.
TEST_P(Adapter, WriteMode3PaintsTheSetResetColourThroughTheData) {
    if (GetParam() == pc::Adapter::EGA) GTEST_SKIP() << "write mode 3 is a VGA addition";
    setPlanes(m, at, {0xFF, 0x00, 0x00, 0x00}); // colour 1
    setWriteMode(3);
    gcWrite(0x00, 0x0E);
    uint8_t ignored = *vram;
    (void)ignored;
    enableBits(0xF0);
    *vram = 0x3C; // pixels 2-5, masked to 2-3
    for (int x = 24; x < 32; ++x) EXPECT_EQ(pixelIndex(m, 0, x, 7), (x == 26 || x == 27) ? 14 : 1) << x;
}

TEST_P(Adapter, ReadModes) {
    // pixels 0-7 of the byte: colours 0, 5, 5, 7, 13, 5, 4, 15
    const int colours[8] = {0, 5, 5, 7, 13, 5, 4, 15};
    uint8_t bytes[4] = {};
    for (int x = 0; x < 8; ++x)
        for (int p = 0; p < 4; ++p)
            if ((colours[x] >> p) & 1) bytes[p] |= uint8_t(0x80 >> x);
    setPlanes(m, at, {bytes[0], bytes[1], bytes[2], bytes[3]});

    // Read mode 0: the plane that Read Map Select names.
    for (int p = 0; p < 4; ++p) {
        gcWrite(0x04, uint8_t(p));
        EXPECT_EQ(uint8_t(*vram), bytes[p]) << p;
    }
    // Read mode 1: 1 where the pixel matches the colour compare in every plane that
    // Colour Don't Care counts.
    struct Case {
        uint8_t compare, care, expected;
    };
    const Case cases[] = {
        {5, 0x0F, 0x64},  // the three pixels of colour 5
        {15, 0x0F, 0x01}, //
        {5, 0x07, 0x6C},  // plane 3 ignored: 13 matches 5 too
        {1, 0x01, 0x7D},  // only plane 0: every odd colour
        {3, 0x00, 0xFF},  // nothing counts: every pixel matches
        {0, 0x0F, 0x80},
    };
    gcWrite(0x05, 0x08);
    for (const Case& c : cases) {
        gcWrite(0x02, c.compare);
        gcWrite(0x07, c.care);
        EXPECT_EQ(uint8_t(*vram), c.expected) << "compare " << int(c.compare) << " care " << int(c.care);
    }
    // A read-mode-1 read still loads the latches with the four planes.
    for (int p = 0; p < 4; ++p) EXPECT_EQ(pc::chips(m).vga.latchByte(p), bytes[p]);
}

INSTANTIATE_TEST_SUITE_P(BothCards, Adapter, ::testing::Values(pc::Adapter::VGA, pc::Adapter::EGA),
                         [](const auto& info) { return info.param == pc::Adapter::VGA ? "VGA" : "EGA"; });
