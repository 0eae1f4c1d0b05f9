// The beam catching up: a page that tears when it is drawn while shown, the planes through
// the palette, the last frame after a long jump, every change of a line's inputs reaching
// the next frame, and input status polls made in one go.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "beam_fixture.h"
#include "pc/pc.h"
#include "support/machine_fixture.h"

using namespace beam_fixture;

namespace {
// Mode argv[1], then the overscan colour argv[2] with the display left off, for three
// frames.
int showOverscan(int, char** argv) {
    setVideoMode(uint8_t(std::atoi(argv[1])));
    inp(0x3DA);
    outp(0x3C0, 0x11);
    outp(0x3C0, uint8_t(std::atoi(argv[2])));
    for (int i = 0; i < 3; ++i) {
        waitVBL(1);
        waitVBL(0);
    }
    return 0;
}

// Every byte of the four planes from a linear congruential sequence started at seed: a
// picture in which every pixel is likely to differ from its neighbours.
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
// panning. With the mode set's palette the VGA shows the 64 EGA colours through its DAC;
// the EGA, whose monitor takes RGBI in this 200-line mode, their sixteen RGBI readings.
TEST(Beam, ScanOutShowsThePlanesThroughThePalette) {
    struct Case {
        uint16_t start;
        uint8_t pan;
        uint8_t rowOffset; // CRTC 0x13: words per row
    };
    const Case cases[] = {{0, 0, 0x14},      {0x1F40, 0, 0x14}, {0x0123, 3, 0x14},
                          {0xFFF0, 7, 0x14}, {0x0040, 0, 0x28}, {0x0007, 5, 0x15}};
    for (const Beam& b : {vga, ega}) {
        for (const Case& c : cases) {
            testing_support::ScopedMachine m(b.adapter);
            FrameLog log(m);
            setVideoMode(0x0D);
            testing_support::fillPlanesWithNoise(m, 0xC0FFEE);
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
                    for (int p = 0; p < 4; ++p) colour |= ((pc::chips(m).vga.planeByte(p, off) >> bit) & 1) << p;
                    const uint8_t value = pc::chips(m).vga.attr.palette[colour];
                    uint32_t want = b.adapter == pc::Adapter::VGA ? pc::egaColourRgb(value) : pc::egaRgbiColour(value);
                    ASSERT_EQ(fr.pixel(px, y), want)
                        << name(b) << " start " << c.start << " pan " << int(c.pan) << " pixel " << px << "," << y;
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
        for (size_t l = 0; l < start[0].size(); ++l) ASSERT_EQ(start[0][l], start[1][l]) << name(b) << " line " << l;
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
        {"the byte a panned row takes beyond its 40", 3,
         [] {
             pc::chips(pc::machine())
                 .vga.setPlaneByte(1, 40 * 120 + 40, pc::chips(pc::machine()).vga.planeByte(1, 40 * 120 + 40) ^ 0x81);
         }},
        {"a byte poked into a plane", 0,
         [] {
             pc::chips(pc::machine())
                 .vga.setPlaneByte(2, 40 * 150 + 7, pc::chips(pc::machine()).vga.planeByte(2, 40 * 150 + 7) ^ 0xFF);
         }},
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
        testing_support::fillPlanesWithNoise(m, 0xBEEF);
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
                        if (batched)
                            got[1] = inpUntil(0x3DA, 0x08, want);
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

// An EGA's monitor: in mode 0Dh (200 lines) the card drives it as RGBI, so bits 3 and 5
// of a palette value show nothing, bit 4 is the intensity and dark yellow is brown; in
// the text mode (350 lines) it reads all six bits; a machine made with egaColours64
// reads six bits in mode 0Dh too. A VGA shows the same DAC colours either way.
TEST(Beam, AnEgaMonitorShowsRgbiInTheTwoHundredLineMode) {
    const struct {
        uint8_t value;
        uint32_t rgbi;
    } cases[] = {
        {0x00, 0x000000}, {0x01, 0x0000AA}, {0x02, 0x00AA00}, {0x04, 0xAA0000}, {0x06, 0xAA5500},
        {0x07, 0xAAAAAA}, {0x08, 0x000000}, {0x20, 0x000000}, {0x2B, 0x00AAAA}, {0x10, 0x555555},
        {0x14, 0xFF5555}, {0x16, 0xFFFF55}, {0x3E, 0xFFFF55}, {0x1F, 0xFFFFFF}, {0x3F, 0xFFFFFF},
    };
    for (const auto& c : cases) EXPECT_EQ(pc::egaRgbiColour(c.value), c.rgbi) << int(c.value);

    // The whole picture in the overscan colour (the palette's address source left off),
    // through the machine's face, as a host makes it.
    auto shown = [](pc::PcOptions options, const char* mode, uint8_t value) {
        pc::Pc pc(options);
        uint32_t colour = 1;
        pc.onFrame([&](const pc::Frame& f) { colour = f.rgb()[0]; });
        pc.run(showOverscan, {mode, std::to_string(value)});
        return colour;
    };
    pc::PcOptions sixBits{pc::Adapter::EGA};
    sixBits.egaColours64 = true;
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.value));
        EXPECT_EQ(shown({pc::Adapter::EGA}, "13", c.value), c.rgbi);
        EXPECT_EQ(shown({pc::Adapter::EGA}, "3", c.value), pc::egaColourRgb(c.value));
        EXPECT_EQ(shown(sixBits, "13", c.value), pc::egaColourRgb(c.value));
        EXPECT_EQ(shown({pc::Adapter::VGA}, "13", c.value), pc::egaColourRgb(c.value));
    }
}
