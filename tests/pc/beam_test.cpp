// The beam in mode 0x0D: input status during retrace and blanking, the frame rates,
// register changes landing on the scan line that the clock says, the start address
// taken over at retrace, and a page that tears when it is drawn while shown.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "pc/machine.h"
#include "pc/runtime.h"
#include "support/machine_fixture.h"
#include "video/graphics.h"

namespace {

// The timing table of the two adapters in mode 0x0D.
struct Beam {
    pc::Adapter adapter;
    uint64_t ticksPerLine;
    int lines;
    int retraceLines;
    int firstShown;
    int rowRepeat;
    double hz;
    uint64_t frameTicks() const { return ticksPerLine * uint64_t(lines); }
    int shownLines() const { return 200 * rowRepeat; }
};
constexpr Beam vga{pc::Adapter::VGA, 455, 449, 2, 37, 2, 70.086};
constexpr Beam ega{pc::Adapter::EGA, 912, 262, 3, 37, 1, 59.923};

const char* name(const Beam& b) { return b.adapter == pc::Adapter::VGA ? "VGA" : "EGA"; }

// Every finished frame, copied out of the sink.
struct Captured {
    uint64_t number = 0, endTick = 0;
    std::vector<uint8_t> colourSelect;
    std::vector<uint16_t> startAddress;
    std::vector<uint32_t> lines; // 320 per shown scan line
    std::vector<uint32_t> rgb;   // 320 x 200
    uint32_t lineColour(int shownLine, int x = 0) const { return lines[size_t(shownLine) * 320 + size_t(x)]; }
    uint32_t pixel(int x, int y) const { return rgb[size_t(y) * 320 + size_t(x)]; }
};
struct FrameLog {
    std::map<uint64_t, Captured> frames;
    explicit FrameLog(pc::Machine& m) {
        m.setFrameSink([this](const pc::Frame& f) {
            Captured c;
            c.number = f.number;
            c.endTick = f.endTick;
            c.colourSelect.assign(f.colourSelect, f.colourSelect + f.linesPerFrame);
            c.startAddress.assign(f.startAddress, f.startAddress + f.linesPerFrame);
            c.lines.assign(f.lines(), f.lines() + size_t(f.shownLines) * 320);
            c.rgb.assign(f.rgb(), f.rgb() + 320 * 200);
            frames[f.number] = std::move(c);
        });
    }
    const Captured& at(uint64_t n) const { return frames.at(n); }
};

uint64_t nextFrameStart(pc::Machine& m, const Beam& b) {
    return (m.now() / b.frameTicks() + 1) * b.frameTicks();
}

// Channel 0 as a rate generator of `count` clocks; returns the tick the count loaded.
uint64_t arm(pc::Machine& m, uint16_t count) {
    disable();
    outp(0x43, 0x34);
    outp(0x40, uint8_t(count));
    uint64_t at = m.now();
    outp(0x40, uint8_t(count >> 8));
    enable();
    return at;
}
void stopTimer() {
    disable();
    outp(0x43, 0x32);
    outp(0x40, 0);
    outp(0x40, 0);
    enable();
}

// The tick of the last write of `value` to `port` in the trace.
uint64_t lastWrite(const pc::Trace& t, uint16_t port, int value = -1) {
    uint64_t at = 0;
    for (const auto& a : t.log)
        if (a.kind == pc::Access::Out && a.address == port && (value < 0 || a.value == uint32_t(value))) at = a.tick;
    return at;
}
uint64_t firstWrite(const pc::Trace& t, uint16_t port, int value = -1) {
    for (const auto& a : t.log)
        if (a.kind == pc::Access::Out && a.address == port && (value < 0 || a.value == uint32_t(value))) return a.tick;
    return 0;
}

// Colour 1 everywhere in page 0.
void fillPageWithColour1() {
    enablePlanes(0x01);
    fmemset(Far<void>(0xA000, 0), 0xFF, 8000);
    enablePlanes(0x0F);
}

constexpr uint32_t red = 0xFF0000, green = 0x00FF00, blue = 0x0000FF;

} // namespace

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
        {vga, 1, 449},   {vga, 2, 449}, {vga, 200, 449}, {vga, 448, 449},
        {ega, 0, 3},     {ega, 2, 3},   {ega, 3, 262 + 3}, {ega, 150, 262 + 3},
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

namespace {
bool rowUniform(const Captured& fr, int y) {
    for (int x = 1; x < 320; ++x)
        if (fr.pixel(x, y) != fr.pixel(0, y)) return false;
    return true;
}
} // namespace

// Drawing the page that is on the screen tears: rows the beam has passed show the old
// picture, rows it has not reached the new one. Drawing the hidden page and flipping
// outside the retrace shows the whole new page in the next frame.
TEST(Beam, AShownPageTearsAndAHiddenOneDoesNot) {
    for (const Beam& b : {vga, ega}) {
        for (bool hidden : {false, true}) {
            testing_support::ScopedMachine m(b.adapter);
            FrameLog log(m);
            setVideoMode(0x0D);
            const uint64_t f = nextFrameStart(m, b);
            m.advanceTo(f + uint64_t(b.firstShown + 50 * b.rowRepeat) * b.ticksPerLine); // row 50
            fmemset(Far<void>(0xA000, hidden ? 0x1F40 : 0), 0xFF, 8000);
            if (hidden) setPageOffset(0x1F40);
            ASSERT_FALSE(inp(0x3DA) & 0x08);
            m.advanceTo(f + 2 * b.frameTicks() + 1);
            const uint64_t n = f / b.frameTicks();
            const Captured& during = log.at(n);
            const Captured& after = log.at(n + 1);
            const uint32_t black = during.pixel(0, 0);
            const uint32_t white = after.pixel(0, 0);
            ASSERT_NE(black, white);
            for (int y = 0; y < 200; ++y) {
                ASSERT_TRUE(rowUniform(during, y));
                ASSERT_EQ(after.pixel(0, y), white) << name(b) << " row " << y;
            }
            if (hidden) {
                for (int y = 0; y < 200; ++y) ASSERT_EQ(during.pixel(0, y), black) << name(b) << " row " << y;
            } else {
                // One tear: old rows above it (the first 50 at least), new rows below.
                int firstNew = 0;
                while (firstNew < 200 && during.pixel(0, firstNew) == black) ++firstNew;
                EXPECT_GT(firstNew, 50) << name(b);
                EXPECT_LT(firstNew, 200) << name(b);
                for (int y = firstNew; y < 200; ++y) ASSERT_EQ(during.pixel(0, y), white) << name(b) << " row " << y;
            }
        }
    }
}

// What the beam shows is the planes through the palette: each pixel of a finished frame
// is the colour of its plane bits at start address + row * pitch, shifted by the pel
// panning. With the mode set's palette both cards show the 64 EGA colours.
TEST(Beam, ScanOutShowsThePlanesThroughThePalette) {
    struct Case {
        uint16_t start;
        uint8_t pan;
        uint8_t rowOffset; // CRTC 0x13: words per row
    };
    const Case cases[] = {{0, 0, 0x14}, {0x1F40, 0, 0x14}, {0x0123, 3, 0x14}, {0xFFF0, 7, 0x14}, {0x0040, 0, 0x28},
                          {0x0007, 5, 0x15}};
    for (const Beam& b : {vga, ega}) {
        for (const Case& c : cases) {
            testing_support::ScopedMachine m(b.adapter);
            FrameLog log(m);
            setVideoMode(0x0D);
            uint32_t x = 0xC0FFEE;
            for (int p = 0; p < 4; ++p)
                for (int i = 0; i < 65536; ++i) {
                    x = x * 1664525u + 1013904223u;
                    pc::chips(m).vga.plane(p)[i] = uint8_t(x >> 24);
                }
            setPageOffset(c.start);
            setHorizontalPan(c.pan);
            setRowOffset(c.rowOffset);
            const uint64_t f = nextFrameStart(m, b);
            m.advanceTo(f + b.frameTicks() + 1);
            const Captured& fr = log.at(f / b.frameTicks());
            for (int y = 0; y < 200; ++y) {
                for (int px = 0; px < 320; ++px) {
                    int at = px + c.pan;
                    uint16_t off = uint16_t(c.start + y * c.rowOffset * 2 + at / 8);
                    int bit = 7 - at % 8, colour = 0;
                    for (int p = 0; p < 4; ++p) colour |= ((pc::chips(m).vga.plane(p)[off] >> bit) & 1) << p;
                    uint32_t want = pc::egaColourRgb(pc::chips(m).vga.attr.palette[colour]);
                    ASSERT_EQ(fr.pixel(px, y), want) << name(b) << " start " << c.start << " pan " << int(c.pan)
                                                     << " pixel " << px << "," << y;
                    if (b.rowRepeat == 2) {
                        ASSERT_EQ(fr.lineColour(2 * y + 1, px), want) << "second scan line";
                    }
                }
            }
        }
    }
}

// With no sink, a long jump of the clock passes over the frames nobody can see; the
// last finished frame is the same as with a sink that saw them all.
TEST(Beam, LastFrameAfterALongJumpIsTheSameWithOrWithoutASink) {
    for (const Beam& b : {vga, ega}) {
        std::vector<uint32_t> rgb[2], lines[2];
        std::vector<uint16_t> start[2];
        uint64_t number[2], end[2];
        for (int withSink = 0; withSink < 2; ++withSink) {
            testing_support::ScopedMachine m(b.adapter);
            int delivered = 0;
            if (withSink) m.setFrameSink([&](const pc::Frame&) { ++delivered; });
            setVideoMode(0x0D);
            for (int i = 0; i < 8000; i += 7) *Far<uint8_t>(0xA000, uint16_t(0x1F40 + i)) = uint8_t(i);
            setPageOffset(0x1F40);
            setHorizontalPan(2);
            m.advanceTo(m.now() + 57 * b.frameTicks() + 12345);
            const pc::Frame& f = pc::chips(m).vga.lastFrame();
            rgb[withSink].assign(f.rgb(), f.rgb() + 320 * 200);
            lines[withSink].assign(f.lines(), f.lines() + 320 * f.shownLines);
            start[withSink].assign(f.startAddress, f.startAddress + f.linesPerFrame);
            number[withSink] = f.number;
            end[withSink] = f.endTick;
            if (withSink) {
                EXPECT_EQ(uint64_t(delivered), f.number + 1);
            }
        }
        EXPECT_EQ(number[0], number[1]) << name(b);
        EXPECT_EQ(end[0], end[1]);
        EXPECT_TRUE(rgb[0] == rgb[1]) << name(b);
        EXPECT_TRUE(lines[0] == lines[1]);
        for (size_t l = 0; l < start[0].size(); ++l)
            ASSERT_EQ(start[0][l], start[1][l]) << name(b) << " line " << l;
        EXPECT_EQ(start[0][100], 0x1F40);
    }
}

// A line that shows what it showed before is not drawn again: both frame stores of the
// beam hold an unchanged picture after a few frames. Each change of what a line is made
// from must still reach the next frame, which is then the same as that of a machine
// that never showed the old picture.
TEST(Beam, EveryChangeOfALinesInputsReachesTheNextFrame) {
    struct Change {
        const char* what;
        uint8_t pan;
        void (*apply)();
    };
    const Change changes[] = {
        {"a plane byte written through the bus", 0,
         [] {
             setWriteMode(2);
             enablePlanes(0x0F);
             enableBits(0xFF);
             *Far<uint8_t>(0xA000, 40 * 100 + 20) = 9;
         }},
        {"the byte a panned row takes beyond its 40", 3, [] { pc::chips(pc::machine()).vga.plane(1)[40 * 120 + 40] ^= 0x81; }},
        {"a byte poked into a plane", 0, [] { pc::chips(pc::machine()).vga.plane(2)[40 * 150 + 7] ^= 0xFF; }},
        {"the pel panning", 0, [] { setHorizontalPan(5); }},
        {"an attribute palette register", 0, [] { setPaletteEntry(3, 0x3F); }},
        {"a DAC entry", 0, [] { setPaletteEntryVGA(5, 63, 0, 0); }},
        {"the Colour Select register", 0,
         [] {
             inp(0x3DA);
             outp(0x3C0, 0x34);
             outp(0x3C0, 0x08);
         }},
        {"the pel mask", 0, [] { outp(0x3C6, 0x03); }},
        {"the start address", 0, [] { setPageOffset(0x1F40); }},
        {"the palette being loaded (border only)", 0,
         [] {
             inp(0x3DA);
             outp(0x3C0, 0x11);
             outp(0x3C0, 0x21);
         }},
    };
    auto showPicture = [](pc::Machine& m, uint8_t pan) {
        setVideoMode(0x0D);
        uint32_t x = 0xBEEF;
        for (int p = 0; p < 4; ++p)
            for (int i = 0; i < 65536; ++i) {
                x = x * 1664525u + 1013904223u;
                pc::chips(m).vga.plane(p)[i] = uint8_t(x >> 24);
            }
        setHorizontalPan(pan);
    };
    auto nextWholeFrame = [](pc::Machine& m, const Beam& b) {
        m.advanceTo(nextFrameStart(m, b) + b.frameTicks() + 1);
        const pc::Frame& f = pc::chips(m).vga.lastFrame();
        return std::vector<uint32_t>(f.lines(), f.lines() + size_t(f.shownLines) * 320);
    };
    for (const Beam& b : {vga, ega}) {
        for (const Change& c : changes) {
            std::vector<uint32_t> shown, fresh;
            std::vector<uint32_t> shownRgb, freshRgb;
            {
                testing_support::ScopedMachine m(b.adapter);
                showPicture(m, c.pan);
                for (int k = 0; k < 4; ++k) m.advanceTo(m.now() + b.frameTicks());
                c.apply();
                shown = nextWholeFrame(m, b);
                shownRgb.assign(pc::chips(m).vga.lastFrame().rgb(), pc::chips(m).vga.lastFrame().rgb() + 320 * 200);
            }
            {
                testing_support::ScopedMachine m(b.adapter);
                showPicture(m, c.pan);
                c.apply();
                fresh = nextWholeFrame(m, b);
                freshRgb.assign(pc::chips(m).vga.lastFrame().rgb(), pc::chips(m).vga.lastFrame().rgb() + 320 * 200);
            }
            EXPECT_EQ(shown, fresh) << name(b) << ": " << c.what;
            EXPECT_EQ(shownRgb, freshRgb) << name(b) << ": " << c.what;
        }
    }
}

// On the VGA both scan lines of a row normally show the bytes its first line read. A
// write that lands between the two must show on the second line only, in that frame,
// and on both from then on; in each of the two frame stores the beam keeps.
TEST(Beam, ARowWrittenBetweenItsTwoScanLinesTearsThereOnly) {
    testing_support::ScopedMachine m(pc::Adapter::VGA);
    FrameLog log(m);
    setVideoMode(0x0D);
    setWriteMode(2);
    enablePlanes(0x0F);
    enableBits(0xFF);
    for (int i = 0; i < 8000; ++i) *Far<uint8_t>(0xA000, uint16_t(i)) = uint8_t(i / 40 % 7 + 1);
    for (int k = 0; k < 4; ++k) m.advanceTo(m.now() + vga.frameTicks()); // both stores steady
    const int row = 100, first = 2 * row;
    const uint64_t torn = m.now() / vga.frameTicks() + 1;
    // Just after the row's first scan line has begun.
    m.advanceTo(torn * vga.frameTicks() + uint64_t(vga.firstShown + first) * vga.ticksPerLine + 10);
    *Far<uint8_t>(0xA000, uint16_t(row * 40 + 5)) = 15;
    for (int k = 0; k < 4; ++k) m.advanceTo(m.now() + vga.frameTicks());
    const uint32_t before = log.at(torn - 1).lineColour(first, 40), white = log.at(torn + 2).lineColour(first, 40);
    ASSERT_NE(before, white);
    EXPECT_EQ(log.at(torn).lineColour(first, 40), before);
    EXPECT_EQ(log.at(torn).lineColour(first + 1, 40), white);
    for (uint64_t f = torn + 1; f <= torn + 3; ++f) {
        EXPECT_EQ(log.at(f).lineColour(first, 40), white) << "frame " << f;
        EXPECT_EQ(log.at(f).lineColour(first + 1, 40), white) << "frame " << f;
        EXPECT_EQ(log.at(f).lineColour(first + 1, 39), log.at(f).lineColour(first + 1, 39 - 8)) << "frame " << f;
    }
}

// A polling loop taken in one go reads what a loop of single reads reads, at the same
// times: from every phase of the read grid against the retrace's start and end.
TEST(Beam, InputStatusPollsInOneGoEndWhenSingleReadsDo) {
    for (const Beam& b : {vga, ega}) {
        for (uint8_t want : {uint8_t(0x08), uint8_t(0x00)}) {
            // The edge waited for: the retrace's start (line 0) or its end.
            const uint64_t edge = 3 * b.frameTicks() + (want ? 0 : uint64_t(b.retraceLines) * b.ticksPerLine);
            for (uint64_t d = 1; d <= 2 * pc::cost::ioAccess; ++d)
            for (uint64_t linesBefore : {uint64_t(0), uint64_t(want ? 5 : 1)}) {
                uint64_t ends[2], ops[2];
                uint8_t got[2];
                for (int batched = 0; batched < 2; ++batched) {
                    testing_support::ScopedMachine m(b.adapter);
                    setVideoMode(0x0D);
                    disable(); // no timer interrupt in between
                    // Just before the edge, and some lines before it (within the
                    // retrace when waiting for its end).
                    m.advanceTo(edge - linesBefore * b.ticksPerLine - d);
                    const uint64_t ops0 = m.opCount();
                    if (batched) got[1] = inpUntil(0x3DA, 0x08, want);
                    else
                        while (((got[0] = inp(0x3DA)) & 0x08) != want) {
                        }
                    ends[batched] = m.now();
                    ops[batched] = m.opCount() - ops0;
                }
                const auto where = [&] {
                    return std::string(name(b)) + " want " + std::to_string(want) + " from " +
                           std::to_string(linesBefore) + " lines and " + std::to_string(d) + " ticks before";
                };
                EXPECT_EQ(ends[1], ends[0]) << where();
                EXPECT_EQ(ops[1], ops[0]) << where();
                EXPECT_EQ(got[1], got[0]) << where();
                EXPECT_GE(ends[0], edge);
                EXPECT_LT(ends[0], edge + 2 * pc::cost::ioAccess);
            }
        }
    }
}

// A line that has begun is taken when a write could change it, before the write, and
// otherwise later, in one go. Whatever part of the planes a row lies in (its 41st byte
// when panned, past the top of the planes, far out with a wide pitch, on a page a flip
// leaves or takes over), a write to a row the beam has passed must show from the next
// frame only, and one to a row it has not reached in this frame already.
TEST(Beam, AWriteToARowTheBeamHasPassedShowsFromTheNextFrameWhereverTheRowLies) {
    enum Flip { None, Waiting, TakenOver }; // written after the take-over, or before the EGA's
    struct Case {
        const char* what;
        uint16_t start, pitch, pan; // start address, Offset register (words per row), pel panning
        Flip flip;
        uint16_t flipTo;
        int row, byte, x; // the byte written, and a pixel it shows
    };
    const Case cases[] = {
        {"a plain row", 0, 20, 0, None, 0, 120, 0, 0},
        {"the 41st byte of the last row, panned", 0, 20, 1, None, 0, 199, 40, 319},
        {"a row past the top of the planes", 0xFF00, 20, 0, None, 0, 120, 7, 56},
        {"the last row with a wide pitch", 0, 30, 0, None, 0, 199, 0, 0},
        {"a row of the page shown while a flip waits", 0x2000, 20, 0, Waiting, 0x6000, 120, 3, 24},
        {"a row of the page the EGA takes over in the frame", 0x2000, 20, 0, TakenOver, 0x6000, 120, 3, 24},
    };
    for (const Beam& b : {vga, ega}) {
        for (const Case& c : cases) {
            if (c.flip == TakenOver && b.adapter != pc::Adapter::EGA) continue; // the VGA's is at the frame start
            for (bool passed : {true, false}) {
                testing_support::ScopedMachine m(b.adapter);
                FrameLog log(m);
                setVideoMode(0x0D);
                setWriteMode(2);
                enablePlanes(0x0F);
                enableBits(0xFF);
                for (uint32_t i = 0; i < 0x10000; ++i) *Far<uint8_t>(0xA000, uint16_t(i)) = 1;
                setPageOffset(c.start);
                setRowOffset(c.pitch);
                setHorizontalPan(c.pan);
                const uint64_t f = nextFrameStart(m, b) + b.frameTicks(); // the registers taken over
                // The frame's start brings the beam up to date; from there on the lines
                // are left to be taken until a write may show on one.
                if (c.flip == TakenOver) {
                    m.advanceTo(f + 1);
                    setPageOffset(c.flipTo);
                } else {
                    m.advanceTo(f + uint64_t(b.retraceLines) * b.ticksPerLine + 1);
                    if (c.flip == Waiting) setPageOffset(c.flipTo);
                }
                // The write, just after the row's last scan line has begun or just before
                // its first.
                const int line = b.firstShown + b.rowRepeat * c.row;
                m.advanceTo(f + uint64_t(passed ? line + b.rowRepeat - 1 : line - 1) * b.ticksPerLine + 10);
                const uint16_t page = c.flip == TakenOver ? c.flipTo : c.start;
                *Far<uint8_t>(0xA000, uint16_t(page + c.row * 2 * c.pitch + c.byte)) = 15;
                if (c.flip == Waiting) setPageOffset(c.start); // and back, before it is taken over
                m.advanceTo(f + 2 * b.frameTicks() + 1);
                const uint64_t n = f / b.frameTicks();
                const uint32_t before = log.at(n - 1).pixel(c.x, c.row), after = log.at(n + 1).pixel(c.x, c.row);
                ASSERT_NE(before, after) << name(b) << ", " << c.what;
                EXPECT_EQ(log.at(n).pixel(c.x, c.row), passed ? before : after)
                    << name(b) << ", " << c.what << (passed ? ", passed" : ", ahead");
            }
        }
    }
}
