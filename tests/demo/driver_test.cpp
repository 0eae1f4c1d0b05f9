// The driver end to end on the machine: command line, start-up and shut-down, the frame
// loop's clear, the raster split as the beam shows it, and the latch discipline.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "demo/demo.h"
#include "ega/ega.h"
#include "host/outputs/hash.h"
#include "pc/machine.h"
#include "support/machine_fixture.h"
#include "timer/scroller.h"
#include "timer/timer.h"
#include "video/graphics.h"

namespace {

constexpr uint32_t pageLinear(uint16_t page) { return 0xA0000 + page; }

// Runs the demo for `frames` displayed frames (then a key), calling `each` per frame.
template <class F> int runFrames(pc::Machine& m, const std::vector<std::string>& args, int frames, F each) {
    int displayed = 0;
    m.setFrameSink([&](const pc::Frame& f) {
        if (!f.graphics) return;
        each(f, displayed);
        if (++displayed == frames) m.pushKey(0x011B);
    });
    return m.run(demo::main, args);
}

TEST(CommandLine, TakesTwoCountsAndKeepsTheirLow16Bits) {
    struct {
        std::vector<std::string> args;
        uint16_t delay, bottom;
    } const cases[] = {
        {{}, 5200, 10400},
        {{"3000"}, 5200, 10400},
        {{"1", "2", "3"}, 5200, 10400},
        {{"abc", "x9"}, 0, 0},
        {{"70000", "-1"}, 4464, 65535},
        {{"  +77", "-65536"}, 77, 0},
        {{"12x", "99999999999"}, 12, 65535}, // a 32-bit long saturates
    };
    for (const auto& c : cases) {
        testing_support::ScopedMachine m;
        m.pushKey(0x1C0D); // ends the demo after start-up
        EXPECT_EQ(m.run(demo::main, c.args), 0);
        EXPECT_EQ(delayTime, c.delay) << (c.args.empty() ? "" : c.args[0]);
        EXPECT_EQ(bottomTime, c.bottom);
    }
}

TEST(StartUp, AKeyWaitingEndsTheDemoBeforeTheFirstFrame) {
    for (auto adapter : {pc::Adapter::VGA, pc::Adapter::EGA}) {
        testing_support::ScopedMachine m(adapter);
        m.pushKey(0x3920);
        m.trace.start();
        EXPECT_EQ(m.run(demo::main), 0);
        m.trace.stop();
        // No frame: no clear of the 3D area began (the start-up's clear of the whole
        // page passes row 54 in the middle of its run).
        const auto& log = m.trace.log;
        for (size_t i = 1; i < log.size(); ++i)
            ASSERT_FALSE(log[i].kind == pc::Access::Write && log[i].address == pageLinear(pageSize) + 2160 &&
                         log[i - 1].address != log[i].address - 2);
        EXPECT_EQ(getvect(8), pc::biosTimerEntry);
        EXPECT_EQ(pc::chips(m).pit.channel(0).mode, 3);
        EXPECT_EQ(pc::chips(m).pit.channel(0).reload, 65536u);
        EXPECT_EQ(pc::chips(m).memory.read(pc::bda::videoMode), 0x03);
        ASSERT_TRUE(pc::chips(m).bios.keyWaiting()); // the key is left for the DOS prompt
        EXPECT_EQ(pc::chips(m).bios.peekKey(), 0x3920);
    }
}

TEST(FrameLoop, ClearsExactlyThe3DAreaOfTheBackPage) {
    testing_support::ScopedMachine m;
    m.trace.start();
    std::vector<uint32_t> pages;
    runFrames(m, {}, 12, [&](const pc::Frame&, int) {
        // Each clear is one run of 2600 zero words from row 54 of the back page.
        const auto& log = m.trace.log;
        for (size_t i = 0; i < log.size(); ++i) {
            const auto& a = log[i];
            if (a.kind != pc::Access::Write || a.width != 16 || a.value != 0) continue;
            uint32_t off = a.address - 0xA0000;
            if (off != 2160 && off != pageSize + 2160u) continue;
            if (i > 0 && log[i - 1].address == a.address - 2) continue; // inside a longer fill
            size_t n = 0;
            while (i + n < log.size() && log[i + n].kind == pc::Access::Write && log[i + n].width == 16 &&
                   log[i + n].address == a.address + 2 * n && log[i + n].value == 0)
                ++n;
            EXPECT_EQ(n, 2600u);
            pages.push_back(off - 2160);
            i += n;
        }
        m.trace.log.clear();
    });
    // Page 1 first, then the page that each flip has just taken off the screen.
    ASSERT_GE(pages.size(), 4u);
    for (size_t k = 0; k < pages.size(); ++k) EXPECT_EQ(pages[k], k % 2 ? 0u : pageSize) << k;
}

// The demo's timing on the beam, over several displayed frames once it has locked.
struct Observed {
    std::vector<int32_t> timer;
    std::vector<std::vector<uint8_t>> colourSelect;
    std::vector<uint16_t> shownStart;
};

Observed observe(pc::Adapter adapter, const std::vector<std::string>& args, int frames) {
    testing_support::ScopedMachine m(adapter);
    Observed o;
    runFrames(m, args, frames, [&](const pc::Frame& f, int) {
        o.timer.push_back(timer);
        o.colourSelect.emplace_back(f.colourSelect, f.colourSelect + f.linesPerFrame);
        o.shownStart.push_back(f.startAddress[100]);
    });
    return o;
}

// The value in force on each line, against the lines that the counts predict: 4 from
// the retrace on, 0 from the split line, 8 from the bottom line, each change within one
// line of its prediction (the handler's own latency).
void expectSplit(const std::vector<uint8_t>& cs, int splitLine, int bottomLine) {
    for (int line = 1; line < int(cs.size()); ++line) {
        if (line == splitLine || line == splitLine + 1 || line == bottomLine || line == bottomLine + 1) continue;
        int want = line < splitLine ? 4 : line < bottomLine ? 0 : 8;
        ASSERT_EQ(cs[size_t(line)], want) << "line " << line;
    }
}

TEST(RasterSplit, ColourSelectFollowsTheCountsLineByLine) {
    struct {
        std::vector<std::string> args;
        int delay, bottom;
    } const cases[] = {{{}, 5200, 10400}, {{"3000", "8000"}, 3000, 8000}, {{"9000", "6000"}, 9000, 6000}};
    for (const auto& c : cases) {
        Observed o = observe(pc::Adapter::VGA, c.args, 12);
        // The split comes delay clocks after the retrace begins, the bottom phase
        // bottom clocks later; 12 ticks per clock, 455 ticks per line.
        int split = c.delay * 12 / 455;
        int bottom = (c.delay + c.bottom) * 12 / 455;
        for (size_t f = 4; f < o.colourSelect.size(); ++f) expectSplit(o.colourSelect[f], split, bottom);
    }
}

TEST(RasterSplit, DefaultCountsSplitBelowTheLogoAndAboveTheScroller) {
    Observed o = observe(pc::Adapter::VGA, {}, 8);
    const auto& cs = o.colourSelect.back();
    EXPECT_EQ(cs[1], 4);
    EXPECT_EQ(cs[137], 4);
    EXPECT_EQ(cs[139], 0);
    EXPECT_EQ(cs[411], 0);
    EXPECT_EQ(cs[413], 8);
    EXPECT_EQ(cs[448], 8);
}

TEST(RasterSplit, TimerGrowsByEightPerFrameAndPagesFlipEveryFrame) {
    for (auto adapter : {pc::Adapter::VGA, pc::Adapter::EGA}) {
        Observed o = observe(adapter, {}, 30);
        for (size_t f = 4; f < o.timer.size(); ++f) {
            EXPECT_EQ(o.timer[f] - o.timer[f - 1], 8) << f;
            EXPECT_NE(o.shownStart[f], o.shownStart[f - 1]) << f; // one flip per frame
        }
    }
}

TEST(RasterSplit, CountsOfZeroStillRunAtAFractionOfTheFrameRate) {
    Observed o = observe(pc::Adapter::VGA, {"0", "0"}, 60);
    EXPECT_GT(o.timer.back(), 0);
    EXPECT_LT(o.timer.back(), 8 * 60 / 4);
}

TEST(TimerIrq, FirstInterruptIsABottomPhaseWithLevelZero) {
    testing_support::ScopedMachine m;
    setVideoMode(0x0D);
    setWriteMode(2);
    SetTimerIrq();
    while (timer == 0) halt();
    EXPECT_EQ(timer, 8);
    EXPECT_EQ(rate, 1);
    EXPECT_EQ(pc::chips(m).vga.dac.entry[143].red, 0);
    RestoreTimer();
}

TEST(TimerIrq, WithoutAFlipRequestPagesStayAndTheRestGoesOn) {
    testing_support::ScopedMachine m;
    setVideoMode(0x0D);
    setWriteMode(2);
    SetTimerIrq();
    while (timer < 8 * 3) halt(); // locked to the retrace
    int32_t t0 = timer;
    int16_t pos0 = scrollPos;
    uint8_t scroll0 = scroll;
    for (int phase = 0; phase < 2 * 20; ++phase) halt();
    EXPECT_EQ(pBackBuffer.off, pageSize);
    EXPECT_EQ(pc::chips(m).vga.crtc.startAddress(), 0);
    EXPECT_EQ(pc::chips(m).vga.displayedStart(), 0);
    EXPECT_EQ(timer, t0 + 8 * 20);
    EXPECT_EQ(scrollPos * 8 - scroll, pos0 * 8 - scroll0 + 20); // one pixel per frame
    RestoreTimer();
}

TEST(TimerIrq, PulseRisesAndFallsOver128Frames) {
    testing_support::ScopedMachine m;
    setVideoMode(0x0D);
    setWriteMode(2);
    struct {
        int frame, level;
    } const cases[] = {{0, 0}, {1, 1}, {63, 63}, {64, 63}, {65, 62}, {127, 0}, {128, 0}, {200, 55}};
    for (auto c : cases) {
        rate = 0;
        timer = 8 * c.frame;
        TimerIRQ();
        EXPECT_EQ(timer, 8 * c.frame + 8);
        EXPECT_EQ(pc::chips(m).vga.dac.entry[143].red, c.level) << c.frame;
        EXPECT_EQ(pc::chips(m).vga.dac.entry[143].green, c.level);
        EXPECT_EQ(pc::chips(m).vga.dac.entry[143].blue, c.level >> 1);
    }
}

TEST(TimerIrq, LeavesTheLoopsDrawingStateAsItFoundIt) {
    testing_support::ScopedMachine m;
    setVideoMode(0x0D);
    setWriteMode(2);
    enablePlanes(0x05);
    enableBits(0x3C);
    for (int p = 0; p < 4; ++p) pc::chips(m).vga.setPlaneByte(p, pBackBuffer.off + 100, uint8_t(0xA5 ^ p));
    (void)uint8_t(pBackBuffer[100]);
    for (int p = 0; p < 4; ++p)
        pc::chips(m).vga.setPlaneByte(p, pBackBuffer.off + 100, 0); // latches now differ from memory
    const uint32_t latches = pc::chips(m).vga.latch;
    for (int phase = 0; phase < 2; ++phase) {
        TimerIRQ();
        EXPECT_EQ(pc::chips(m).vga.gc.graphicsMode.writeMode(), 2);
        EXPECT_EQ(pc::chips(m).vga.gc.dataRotate.value, 0);
        EXPECT_EQ(pc::chips(m).vga.seq.mapMask.planes(), 0x05);
        EXPECT_EQ(pc::chips(m).vga.gc.bitMask.mask(), 0x3C);
        EXPECT_EQ(enabledPlanes, 0x05);
        EXPECT_EQ(enabledBits, 0x3C);
        EXPECT_EQ(pc::chips(m).vga.gc.index, 8);
        EXPECT_EQ(pc::chips(m).vga.seq.index, 2);
        for (int p : {0, 2}) // the enabled planes, outside the bit mask
            EXPECT_EQ(pc::chips(m).vga.latchByte(p) & ~0x3C, uint8_t(latches >> (8 * p)) & ~0x3C) << p;
    }
}

TEST(Determinism, TwoRunsInOneProcessGiveTheSameFrames) {
    for (auto adapter : {pc::Adapter::VGA, pc::Adapter::EGA}) {
        std::vector<uint64_t> runs[2];
        for (auto& hashes : runs) {
            testing_support::ScopedMachine m(adapter);
            runFrames(m, {}, 150, [&](const pc::Frame& f, int) { hashes.push_back(host::frameHash(f.rgb())); });
        }
        ASSERT_EQ(runs[0].size(), 150u);
        EXPECT_EQ(runs[0], runs[1]);
    }
}

// The latch discipline: an interrupt before any single bus operation of a frame leaves
// the frame exactly as it would have been.
TEST(LatchDiscipline, AnInterruptBeforeAnyOperationOfAFrameChangesNothing) {
    testing_support::ScopedMachine m;
    m.pushKey(0x011B); // start-up only
    // Run the start-up through the driver itself, then take over its frame loop.
    ASSERT_EQ(m.run(demo::main), 0);
    pc::chips(m).bios.takeKey();
    setVideoMode(0x0D);
    setWriteMode(2);
    SetTimerIrq();
    setWriteMode(2);
    auto area = [&] {
        const std::vector<uint8_t> planes = pc::chips(m).vga.planeCopy();
        std::vector<uint8_t> v;
        for (int p = 0; p < 4; ++p) {
            const auto plane = planes.begin() + (p << 16);
            v.insert(v.end(), plane + pBackBuffer.off + 2160, plane + pBackBuffer.off + 7360);
        }
        return v;
    };
    auto frame = [&](uint64_t raiseAt) {
        timer = 800;
        rate = 0;
        doSwap = 0;
        uint64_t start = m.opCount();
        m.raiseIrqBeforeOp(raiseAt ? start + raiseAt : 0);
        demo::drawFrame();
        return m.opCount() - start;
    };
    uint64_t ops = frame(0);
    std::vector<uint8_t> want = area();
    uint8_t planes = pc::chips(m).vga.seq.mapMask.planes(), bits = pc::chips(m).vga.gc.bitMask.mask();
    ASSERT_GT(ops, 1000u);
    for (uint64_t n = 1; n <= ops; n += (n < 600 ? 1 : 3)) {
        frame(n);
        ASSERT_EQ(area(), want) << "interrupt before operation " << n << " of " << ops;
        ASSERT_EQ(pc::chips(m).vga.gc.graphicsMode.writeMode(), 2);
        ASSERT_EQ(pc::chips(m).vga.gc.dataRotate.value, 0);
        ASSERT_EQ(pc::chips(m).vga.seq.mapMask.planes(), planes);
        ASSERT_EQ(pc::chips(m).vga.gc.bitMask.mask(), bits);
        ASSERT_EQ(enabledPlanes, planes);
        ASSERT_EQ(enabledBits, bits);
    }
    RestoreTimer();
}

} // namespace
