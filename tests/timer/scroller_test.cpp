// The scroller: its state, the picture it leaves in the band, what else it touches, and
// the font and text it draws from.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>
#include <vector>

#include "ega/ega.h"
#include "pc/machine.h"
#include "support/machine_fixture.h"
#include "timer/scroller.h"
#include "video/graphics.h"

namespace {

using pc::Access;
using testing_support::pixelIndex;

constexpr uint16_t page0 = 0x0000, page1 = 0x1F40;

// A VGA in mode 0x0D with the program image loaded and the scroller at its start.
struct ScrollerMachine {
    testing_support::ScopedMachine m{pc::Adapter::VGA};
    ScrollerMachine() {
        m.loadProgram();
        setVideoMode(0x0D);
        pBackBuffer = Far<uint8_t>(0xA000, page1); // page 0 on the screen
        scroll = 0;
        scrollPos = 0;
        scrollLength = 1130;
        pCharSet = Far<uint8_t>(donutfontSegment, 0);
    }
    // Sets the state so that the next frame draws with phase s and position p.
    void before(int s, int p) {
        scroll = uint8_t((s + 1) & 7);
        scrollPos = int16_t(s == 7 ? p - 1 : p);
    }
    uint8_t plane(int p, uint16_t offset) { return pc::chips(m).vga.planeByte(p, offset); }
};

uint8_t glyph(Far<uint8_t> font, int c, int r) { return pc::farRead8(font.seg, uint16_t(font.off + 8 * c + r)); }

// Byte column i of the band with phase s at position p: the right s pixels of character
// p + i, then the left 8 - s pixels of character p + i + 1.
uint8_t bandByte(Far<uint8_t> font, int s, int p, int i, int r) {
    const uint8_t a = glyph(font, scrollText[p + i], r), b = glyph(font, scrollText[p + i + 1], r);
    return uint8_t((a << (8 - s)) | (b >> s));
}

void fillRandom(pc::Machine& m, uint32_t seed) {
    std::mt19937 rng(seed);
    for (int p = 0; p < 4; ++p)
        for (int i = 0; i < 0x10000; ++i) pc::chips(m).vga.setPlaneByte(p, i, uint8_t(rng()));
    uint32_t latch = 0;
    for (int p = 0; p < 4; ++p) latch |= uint32_t(uint8_t(rng())) << (8 * p);
    pc::chips(m).vga.latch = latch;
}

TEST(ScrollerState, AdvancesOnePixelPerFrameAndWrapsBeforeTheLastWindow) {
    struct Case {
        int startScroll, startPos, frames, scroll, pos;
    } cases[] = {
        {0, 0, 1, 7, 1},       {0, 0, 8, 0, 1},    {0, 0, 9, 7, 2},
        {0, 1088, 1, 7, 1089}, {0, 1089, 1, 7, 0}, // 1090 = scrollLength - 40 wraps at once
        {3, 1089, 1, 2, 1089}, {1, 1089, 2, 7, 0},
    };
    for (const Case& c : cases) {
        ScrollerMachine sm;
        scroll = uint8_t(c.startScroll);
        scrollPos = int16_t(c.startPos);
        for (int f = 0; f < c.frames; ++f) drawScroller();
        EXPECT_EQ(scroll, c.scroll) << "from " << c.startScroll << "/" << c.startPos << " after " << c.frames;
        EXPECT_EQ(scrollPos, c.pos) << "from " << c.startScroll << "/" << c.startPos << " after " << c.frames;
    }
}

// Whatever the band and the latches held, every phase leaves exactly the composed text,
// in all four planes (colour 15 or 0), in the page on the screen.
TEST(ScrollerPicture, EveryPhaseShowsTheComposedTextWhateverWasThere) {
    for (uint16_t shown : {page0, page1}) {
        for (int s = 0; s < 8; ++s) {
            for (int p : {0, 40, 517, 1089}) {
                ScrollerMachine sm;
                fillRandom(sm.m, uint32_t(s * 7919 + p));
                pBackBuffer = Far<uint8_t>(0xA000, uint16_t(shown ^ 0x1F40));
                sm.before(s, p);
                drawScroller();
                ASSERT_EQ(scroll, s);
                ASSERT_EQ(scrollPos, p);
                for (int r = 0; r < 8; ++r)
                    for (int i = 0; i < 40; ++i) {
                        const uint8_t want = bandByte(pCharSet, s, p, i, r);
                        for (int pl = 0; pl < 4; ++pl)
                            ASSERT_EQ(sm.plane(pl, uint16_t(shown + 7640 + i + 40 * r)), want)
                                << "page " << shown << " s " << s << " p " << p << " column " << i << " row " << r
                                << " plane " << pl;
                    }
            }
        }
    }
}

TEST(ScrollerPicture, PhaseZeroIsByteAlignedAndItsSecondPassHasAnEmptyMask) {
    ScrollerMachine sm;
    fillRandom(sm.m, 1);
    sm.before(0, 48); // the message starts at 48: "Welcome..." from the second column on
    drawScroller();
    for (int i = 0; i < 40; ++i)
        for (int r = 0; r < 8; ++r)
            EXPECT_EQ(sm.plane(0, uint16_t(7640 + i + 40 * r)), donutfont[8 * scrollText[48 + i + 1] + r]);
    EXPECT_EQ(pc::chips(sm.m).vga.gc.bitMask.mask(), 0x00) << "pass 2 writes with no pixel selected";
}

TEST(ScrollerPicture, PhaseThreeShowsThreePixelsOfOneCharacterAndFiveOfTheNext) {
    ScrollerMachine sm;
    sm.before(3, 48);
    drawScroller();
    for (int i = 0; i < 40; ++i)
        for (int r = 0; r < 8; ++r) {
            const uint8_t left = donutfont[8 * scrollText[48 + i] + r] & 0x07;      // its right 3 pixels
            const uint8_t right = donutfont[8 * scrollText[48 + i + 1] + r] & 0xF8; // its left 5 pixels
            EXPECT_EQ(sm.plane(3, uint16_t(7640 + i + 40 * r)), uint8_t(left << 5 | right >> 3))
                << "column " << i << " row " << r;
        }
}

// The left edge of the screen shows text pixel 8p + 8 - s; the pixel advances by exactly
// one per frame, through every phase and across a character boundary.
TEST(ScrollerPicture, TheLineMovesOnePixelPerFrame) {
    ScrollerMachine sm;
    scroll = 0;
    scrollPos = 100;
    std::vector<int> previous;
    for (int f = 0; f < 20; ++f) {
        drawScroller();
        std::vector<int> line;
        for (int r = 0; r < 8; ++r)
            for (int x = 0; x < 320; ++x) line.push_back(pixelIndex(sm.m, page0, x, 191 + r));
        if (!previous.empty()) {
            for (int r = 0; r < 8; ++r)
                for (int x = 0; x < 319; ++x)
                    ASSERT_EQ(line[r * 320 + x], previous[r * 320 + x + 1]) << "frame " << f << " x " << x;
        }
        const int t = 8 * scrollPos + 8 - scroll; // text pixel at the left edge
        for (int r = 0; r < 8; ++r) {
            const int bit = (donutfont[8 * scrollText[t / 8] + r] >> (7 - t % 8)) & 1;
            ASSERT_EQ(line[r * 320], bit ? 15 : 0) << "frame " << f;
        }
        previous = line;
    }
}

// A font whose only pixels lie in column 7 (bit 0) of one character: the column is shown
// in every phase, at the place the phase gives it.
TEST(ScrollerPicture, TheRightmostGlyphColumnIsShownInEveryPhase) {
    for (int s = 0; s < 8; ++s) {
        ScrollerMachine sm;
        const Far<void> block = farmalloc(1024);
        ASSERT_TRUE(block);
        fmemset(block, 0, 1024);
        for (int r = 0; r < 8; ++r) pc::farWrite8(block.seg, uint16_t(8 * 'W' + r), 0x01);
        pCharSet = Far<uint8_t>(block);

        const int p = 40;
        sm.before(s, p);
        drawScroller();
        ASSERT_EQ(scrollText[48], 'W');
        const int x7 = 8 * 48 + 7 - (8 * p + 8 - s); // screen column of the W's column 7
        for (int r = 0; r < 8; ++r)
            for (int x = 0; x < 320; ++x)
                ASSERT_EQ(pixelIndex(sm.m, page0, x, 191 + r), x == x7 ? 15 : 0) << "s " << s << " x " << x;
    }
}

// Only rows 191-198 of the page on the screen change; the other page, the other rows and
// the latch save byte's page stay as they were.
TEST(ScrollerFootprint, ChangesOnlyTheBandOfTheDisplayedPage) {
    for (uint16_t shown : {page0, page1}) {
        ScrollerMachine sm;
        fillRandom(sm.m, shown + 5u);
        pBackBuffer = Far<uint8_t>(0xA000, uint16_t(shown ^ 0x1F40));
        const std::vector<uint8_t> before = pc::chips(sm.m).vga.planeCopy();
        scroll = 6;
        scrollPos = 300;
        drawScroller();
        for (int p = 0; p < 4; ++p)
            for (int a = 0; a < 0x10000; ++a) {
                const bool band = a >= shown + 7640 && a < shown + 7640 + 320;
                if (!band) {
                    ASSERT_EQ(pc::chips(sm.m).vga.planeByte(p, a), before[p * 0x10000 + a])
                        << "plane " << p << " offset " << a;
                }
            }
    }
}

// Per frame: 640 byte writes, 320 byte reads of the page and 640 font reads, columns left
// to right and rows top to bottom, each pass-2 write preceded by a read of its byte; the
// registers as the interrupt finds them afterwards.
TEST(ScrollerFootprint, BusOperationsAndTheRegistersItLeaves) {
    ScrollerMachine sm;
    scroll = 4;
    scrollPos = 77;
    sm.m.trace.start();
    drawScroller();
    sm.m.trace.stop();

    const uint32_t band = 0xA0000 + 7640;
    std::vector<std::pair<char, uint32_t>> video, expected;
    int fontReads = 0;
    for (const Access& a : sm.m.trace.log) {
        if ((a.kind == Access::Read || a.kind == Access::Write) && a.address >= 0xA0000 && a.address < 0xB0000) {
            EXPECT_EQ(a.width, 8);
            video.push_back({a.kind == Access::Read ? 'r' : 'w', a.address});
        } else if (a.kind == Access::Read && a.address >= 0x8000 && a.address < 0x8400) {
            ++fontReads;
        }
    }
    for (int i = 0; i < 40; ++i)
        for (int r = 0; r < 8; ++r) expected.push_back({'w', band + i + 40 * r});
    for (int i = 0; i < 40; ++i)
        for (int r = 0; r < 8; ++r) {
            expected.push_back({'r', band + i + 40 * r});
            expected.push_back({'w', band + i + 40 * r});
        }
    EXPECT_EQ(video, expected);
    EXPECT_EQ(fontReads, 640);

    EXPECT_EQ(scroll, 3);
    EXPECT_EQ(pc::chips(sm.m).vga.gc.graphicsMode.writeMode(), 0);
    EXPECT_EQ(pc::chips(sm.m).vga.seq.mapMask.planes(), 0x0F);
    EXPECT_EQ(enabledPlanes, 0x0F);
    EXPECT_EQ(pc::chips(sm.m).vga.gc.dataRotate.value, 3) << "rotate by the phase, function replace";
    EXPECT_EQ(pc::chips(sm.m).vga.gc.bitMask.mask(), scrollLeftMask[3]);
    EXPECT_EQ(enabledBits, scrollLeftMask[3]);
}

// With the scroll state outside its limits the scroller still reads only its own text.
TEST(ScrollerFootprint, AScrollStateOutsideItsLimitsDrawsBlanks) {
    for (int16_t pos : {int16_t(-500), int16_t(5000), int16_t(32767)}) {
        ScrollerMachine sm;
        scroll = 1;
        scrollPos = pos;
        scrollLength = 32000;
        drawScroller();
        for (int r = 0; r < 8; ++r)
            for (int i = 0; i < 40; ++i) ASSERT_EQ(sm.plane(0, uint16_t(7640 + i + 40 * r)), 0) << pos;
    }
    scrollLength = 1130;
}

// ---- the font and the text ----

TEST(ScrollerData, TheFontIsLoadedIntoItsOwnSegmentAndBlankWhereItMustBe) {
    testing_support::ScopedMachine m(pc::Adapter::VGA);
    m.loadProgram();
    EXPECT_EQ(pCharSet, (Far<uint8_t>(0x0800, 0)));
    for (int i = 0; i < 1024; ++i) ASSERT_EQ(pc::farRead8(0x0800, uint16_t(i)), donutfont[i]) << i;

    for (int c = 0; c < 128; ++c) {
        bool blank = true;
        for (int r = 0; r < 8; ++r) blank = blank && donutfont[8 * c + r] == 0;
        const bool mustBeBlank = c <= 32 || c == 36 || c == 38 || c >= 123;
        EXPECT_EQ(blank, mustBeBlank) << "code " << c;
    }
}

TEST(ScrollerData, TheTextIsFramedByBlanksAndUsesOnlyDrawableCodes) {
    EXPECT_EQ(scrollLength, 1130);
    EXPECT_EQ(sizeof scrollText, 1131u);
    EXPECT_EQ(std::strlen(scrollText), 1130u);
    for (int i = 0; i < 48; ++i) {
        EXPECT_EQ(scrollText[i], ' ') << i;
        EXPECT_EQ(scrollText[1082 + i], ' ') << 1082 + i;
    }
    EXPECT_NE(scrollText[48], ' ') << "the message begins right after the blanks";
    EXPECT_NE(scrollText[1081], ' ') << "and ends right before the others";
    for (int i = 48; i < 1082; ++i) {
        const int c = scrollText[i];
        EXPECT_TRUE(c >= 32 && c <= 122 && c != '$' && c != '&') << "position " << i << " code " << c;
    }
}

TEST(ScrollerData, TheMasksSelectTheTwoPartsOfARotatedByte) {
    for (int s = 0; s < 8; ++s) {
        EXPECT_EQ(scrollRightMask[s], uint8_t(0xFF >> s));
        EXPECT_EQ(scrollLeftMask[s], uint8_t(~(0xFF >> s)));
    }
}

} // namespace
