// The beam in mode 0x0D: input status during retrace and blanking, the frame rates,
// register changes landing on the scan line that the clock says, and the start address
// taken over at retrace.
#include <gtest/gtest.h>

#include "beam_fixture.h"

using namespace beam_fixture;

TEST(Beam, InputStatusFollowsRetraceAndBlanking) {
    for (const Beam& b : {vga, ega}) {
        testing_support::ScopedMachine m(b.adapter);
        setVideoMode(0x0D);
        const uint64_t f = nextFrameStart(m, b);
        for (int line = 0; line < b.lines; ++line) {
            const bool retrace = line < b.retraceLines;
            const bool shown = line >= b.firstShown && line < b.firstShown + b.shownLines();
            m.advanceTo(f + uint64_t(line) * b.ticksPerLine);
            uint8_t start = inp(0x3DA);
            m.advanceTo(f + uint64_t(line + 1) * b.ticksPerLine - 1);
            uint8_t end = inp(0x3DA);
            ASSERT_EQ(bool(start & 0x08), retrace) << name(b) << " line " << line;
            ASSERT_EQ(bool(end & 0x08), retrace) << name(b) << " line " << line;
            ASSERT_EQ(bool(start & 0x01), !shown) << name(b) << " line " << line;
            ASSERT_TRUE(end & 0x01) << name(b) << " horizontal blanking at the end of line " << line;
        }
    }
}

TEST(Beam, FrameRates) {
    for (const Beam& b : {vga, ega}) {
        testing_support::ScopedMachine m(b.adapter);
        FrameLog log(m);
        m.advanceTo(13 * b.frameTicks() + 1);
        ASSERT_GE(log.frames.size(), 12u);
        for (uint64_t n = 1; n < 12; ++n) {
            EXPECT_EQ(log.at(n).endTick - log.at(n - 1).endTick, b.frameTicks()) << name(b);
            EXPECT_EQ(log.at(n).endTick, (n + 1) * b.frameTicks()) << "a frame ends when the next retrace starts";
        }
        EXPECT_NEAR(double(pc::crystalHz) / double(b.frameTicks()), b.hz, 0.001) << name(b);
        EXPECT_EQ(pc::chips(m).vga.lastFrame().number, log.frames.rbegin()->first);
    }
}

// The raster split: Colour Select written by the timer interrupt `count` PIT clocks
// after the retrace began shows from the scan line after the one the write fell in.
namespace {
void selectBank0() {
    outp(0x20, 0x20);
    outp(0x3C0, 0x34);
    outp(0x3C0, 0x00);
}
} // namespace

TEST(Beam, ColourSelectChangeLandsOnThePredictedLine) {
    struct Case {
        uint16_t count;
        int predictedLine; // the scan line in which the interrupt falls, from the table
    };
    // 37.9 PIT clocks per line: 5200 clocks are 137.1 lines, 10400 are 274.3.
    for (Case c : {Case{1000, 26}, Case{5200, 137}, Case{10400, 274}, Case{15000, 395}}) {
        testing_support::ScopedMachine m(pc::Adapter::VGA);
        FrameLog log(m);
        setVideoMode(0x0D);
        for (int i = 0; i < 16; ++i) setPaletteEntry(uint16_t(i), uint16_t(i));
        setPaletteEntryVGA(1, 63, 0, 0);  // bank 0: red
        setPaletteEntryVGA(65, 0, 63, 0); // bank 64: green
        fillPageWithColour1();
        setvect(8, selectBank0);

        waitVBL(0);
        waitVBL(1);
        const uint64_t f = m.now() / vga.frameTicks() * vga.frameTicks();
        m.trace.start();
        outp(0x3C0, 0x34);
        outp(0x3C0, 0x04); // the logo bank from the retrace on
        const uint64_t loaded = arm(m, c.count);
        halt();
        stopTimer();
        m.trace.stop();
        const uint64_t due = loaded + uint64_t(c.count) * 12;
        const uint64_t written = lastWrite(m.trace, 0x3C0, 0x00);
        ASSERT_GE(written, due);
        ASSERT_LT(written - due, vga.ticksPerLine) << "the handler's write falls in the line of the interrupt";
        const int line = int((written - f) / vga.ticksPerLine);
        EXPECT_EQ(int((due - f) / vga.ticksPerLine), c.predictedLine);
        EXPECT_TRUE(line == c.predictedLine || line == c.predictedLine + 1) << line;

        m.advanceTo(f + vga.frameTicks() + 1);
        const Captured& fr = log.at(f / vga.frameTicks());
        for (int l = 1; l < vga.lines; ++l) ASSERT_EQ(fr.colourSelect[size_t(l)], l <= line ? 4 : 0) << "line " << l;
        for (int s = 0; s < vga.shownLines(); ++s)
            ASSERT_EQ(fr.lineColour(s, 100), s + vga.firstShown <= line ? green : red) << "shown line " << s;
        // Each pixel row of the finished frame comes from its first scan line.
        for (int y = 0; y < 200; ++y)
            ASSERT_EQ(fr.pixel(5, y), vga.firstShown + 2 * y <= line ? green : red) << "row " << y;
    }
}

// A DAC entry rewritten mid-frame changes from the line after its third component.
namespace {
void blueDac1() {
    outp(0x20, 0x20);
    setPaletteEntryVGA(1, 0, 0, 63);
}
void redAttribute1() {
    outp(0x20, 0x20);
    outp(0x3C0, 0x34);
    outp(0x3C0, 0x08); // Colour Select: an EGA has none
    setPaletteEntry(1, 0x04);
}
} // namespace

TEST(Beam, DacChangeLandsOnThePredictedLine) {
    testing_support::ScopedMachine m(pc::Adapter::VGA);
    FrameLog log(m);
    setVideoMode(0x0D);
    setPaletteEntry(1, 1);
    setPaletteEntryVGA(1, 63, 0, 0);
    fillPageWithColour1();
    setvect(8, blueDac1);
    waitVBL(0);
    waitVBL(1);
    const uint64_t f = m.now() / vga.frameTicks() * vga.frameTicks();
    m.trace.start();
    arm(m, 9000);
    halt();
    stopTimer();
    m.trace.stop();
    const int line = int((lastWrite(m.trace, 0x3C9) - f) / vga.ticksPerLine);
    EXPECT_EQ(line, int((firstWrite(m.trace, 0x3C8) - f) / vga.ticksPerLine)) << "four writes, one line";
    m.advanceTo(f + vga.frameTicks() + 1);
    const Captured& fr = log.at(f / vga.frameTicks());
    for (int s = 0; s < vga.shownLines(); ++s)
        ASSERT_EQ(fr.lineColour(s, 300), s + vga.firstShown <= line ? red : blue) << "shown line " << s;
}

// On an EGA the attribute palette is what changes colours; the index byte turns the
// display off until the closing 0x20, so the lines between show the border. Colour
// Select writes have no effect.
TEST(Beam, EgaPaletteChangeLandsOnThePredictedLine) {
    testing_support::ScopedMachine m(pc::Adapter::EGA);
    FrameLog log(m);
    setVideoMode(0x0D);
    fillPageWithColour1();
    setvect(8, redAttribute1);
    waitVBL(0);
    waitVBL(1);
    const uint64_t f = m.now() / ega.frameTicks() * ega.frameTicks();
    m.trace.start();
    const uint64_t loaded = arm(m, 6000);
    halt();
    stopTimer();
    m.trace.stop();
    const int off = int((firstWrite(m.trace, 0x3C0, 0x01) - f) / ega.ticksPerLine);
    const int on = int((lastWrite(m.trace, 0x3C0, 0x20) - f) / ega.ticksPerLine);
    const int predicted = int((loaded + 6000 * 12 - f) / ega.ticksPerLine); // 78.9 lines after the retrace
    EXPECT_EQ(predicted, 78);
    EXPECT_TRUE(off == predicted || off == predicted + 1) << off;
    m.advanceTo(f + ega.frameTicks() + 1);
    const Captured& fr = log.at(f / ega.frameTicks());
    const uint32_t oldColour = pc::egaColourRgb(0x01), newColour = pc::egaColourRgb(0x04), border = 0;
    for (int s = 0; s < ega.shownLines(); ++s) {
        int l = s + ega.firstShown;
        uint32_t want = l <= off ? oldColour : l <= on ? border : newColour;
        ASSERT_EQ(fr.lineColour(s, 17), want) << "line " << l;
    }
    for (int l = 0; l < ega.lines; ++l) ASSERT_EQ(fr.colourSelect[size_t(l)], 0);
    EXPECT_EQ(pc::chips(m).vga.attr.colourSelect.value, 0);
}

// The start address is taken over when the retrace begins on a VGA and when it ends
// on an EGA; in between, writing it changes nothing on the screen.
TEST(Beam, StartAddressIsTakenOverOnlyAtRetrace) {
    struct Case {
        Beam beam;
        int writeLine;
        int firstNewLine; // counted from line 0 of the frame of the write
    };
    const Case cases[] = {
        {vga, 1, 449}, {vga, 2, 449}, {vga, 200, 449},   {vga, 448, 449},
        {ega, 0, 3},   {ega, 2, 3},   {ega, 3, 262 + 3}, {ega, 150, 262 + 3},
    };
    for (const Case& c : cases) {
        const Beam& b = c.beam;
        testing_support::ScopedMachine m(b.adapter);
        FrameLog log(m);
        setVideoMode(0x0D);
        const uint64_t f = nextFrameStart(m, b);
        m.advanceTo(f + uint64_t(c.writeLine) * b.ticksPerLine + 1);
        setPageOffset(0x1F40);
        EXPECT_EQ(pc::chips(m).vga.crtc.startAddress(), 0x1F40);
        m.advanceTo(f + 2 * b.frameTicks() + 1);
        const uint64_t n = f / b.frameTicks();
        for (int l = 0; l < 2 * b.lines; ++l) {
            const Captured& fr = log.at(n + uint64_t(l / b.lines));
            ASSERT_EQ(fr.startAddress[size_t(l % b.lines)], l < c.firstNewLine ? 0 : 0x1F40)
                << name(b) << " write at line " << c.writeLine << ", line " << l;
        }
    }
}
