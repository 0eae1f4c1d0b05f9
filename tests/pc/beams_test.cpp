// The accelerated beam against the reference: the same frames, pixel for pixel and
// line for line, from the demo itself and from a program that changes everything a
// line is made from in the middle of frames. And a frame kept after the sink call
// still shows what it showed, however many frames the beam makes afterwards.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "demo/demo.h"
#include "pc/machine.h"
#include "pc/runtime.h"
#include "support/machine_fixture.h"
#include "video/graphics.h"

namespace {

// Everything a frame shows: its pixels both ways and the per-line registers. (The
// library's byte hash is quick even in a sanitizer build, which matters over
// thousands of frames.)
uint64_t digest(const pc::Frame& f) {
    auto bytes = [](const void* p, size_t n) {
        return std::hash<std::string_view>{}(std::string_view(static_cast<const char*>(p), n));
    };
    uint64_t h = bytes(f.rgb(), 320 * 200 * 4);
    h = h * 31 + bytes(f.lines(), size_t(320) * size_t(f.shownLines) * 4);
    h = h * 31 + bytes(f.colourSelect, size_t(f.linesPerFrame));
    h = h * 31 + bytes(f.startAddress, size_t(f.linesPerFrame) * 2);
    return h * 31 + f.number * 2 + f.graphics;
}

std::vector<uint64_t> demoFrames(pc::Adapter adapter, pc::Beam beam, const std::vector<std::string>& args, int frames) {
    pc::Machine m(adapter, beam);
    std::vector<uint64_t> seen;
    int displayed = 0;
    m.setFrameSink([&](const pc::Frame& f) {
        seen.push_back(digest(f));
        if (f.graphics && ++displayed == frames) m.pushKey(0x011B);
    });
    EXPECT_EQ(m.run(demo::main, args), 0);
    return seen;
}

// The first frame at which two runs differ, or -1.
long firstDifference(const std::vector<uint64_t>& a, const std::vector<uint64_t>& b) {
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        if (a[i] != b[i]) return long(i);
    return a.size() == b.size() ? -1 : long(std::min(a.size(), b.size()));
}

const char* name(pc::Adapter a) { return a == pc::Adapter::VGA ? "VGA" : "EGA"; }

// A small program over many frames: at pseudo-random moments of each frame, one of
// the changes that reach the screen. Modes 0x0D, then 0x13, then text, then 0x0D kept.
struct Script {
    uint32_t x = 0x2545F491;
    uint32_t next(uint32_t n) {
        x = x * 1664525u + 1013904223u;
        return (x >> 8) % n;
    }
    void change(pc::Machine& m, bool chained) {
        switch (next(10)) {
        case 0:
            setPaletteEntryVGA(uint16_t(next(256)), uint16_t(next(64)), uint16_t(next(64)), uint16_t(next(64)));
            break;
        case 1: setPaletteEntry(uint16_t(next(16)), uint16_t(next(64))); break;
        case 2: // Colour Select
            inp(0x3DA);
            outp(0x3C0, 0x34);
            outp(0x3C0, uint8_t(next(16)));
            break;
        case 3: outp(0x3C6, next(4) ? 0xFF : uint8_t(next(256))); break;
        case 4: setPageOffset(uint16_t(next(4) ? next(2) * 0x1F40 : next(0x10000))); break;
        case 5: setHorizontalPan(uint16_t(next(8))); break;
        case 6: // the palette being loaded for a while: the border
            inp(0x3DA);
            outp(0x3C0, 0x11);
            outp(0x3C0, uint8_t(next(256)));
            m.advanceTo(m.now() + next(3000));
            outp(0x3C0, 0x20);
            break;
        case 7: // P5-4 Select on and off (chained: mode control stays 256-colour)
            inp(0x3DA);
            outp(0x3C0, 0x30);
            outp(0x3C0, uint8_t((chained ? 0x41 : 0x01) | (next(2) ? 0x80 : 0)));
            outp(0x3C0, 0x20);
            break;
        case 8: setRowOffset(uint16_t(next(3) ? (chained ? 0x28 : 0x14) : 0x15 + next(20))); break;
        default: { // bytes through the data path, in the page that is shown or the other
            enablePlanes(uint16_t(next(16)));
            const uint16_t at = uint16_t(next(2) * 0x1F40 + next(8000));
            for (uint32_t i = 0, n = 1 + next(400); i < n; ++i)
                *Far<uint8_t>(0xA000, uint16_t(at + i)) = uint8_t(next(256));
            enablePlanes(0x0F);
        }
        }
    }
    void frames(pc::Machine& m, int count, bool chained) {
        const uint64_t frame = pc::chips(m).vga.timing.ticksPerFrame();
        for (int f = 0; f < count; ++f) {
            const uint64_t start = (m.now() / frame + 1) * frame;
            for (int k = 0, n = int(next(24)); k < n; ++k) {
                m.advanceTo(std::max(m.now(), start + next(uint32_t(frame))));
                change(m, chained);
            }
            m.advanceTo(std::max(m.now(), start + frame));
        }
    }
};

void fillPlanes(pc::Machine& m, uint32_t seed) {
    for (int p = 0; p < 4; ++p)
        for (int i = 0; i < 65536; ++i) {
            seed = seed * 1664525u + 1013904223u;
            pc::chips(m).vga.setPlaneByte(p, i, uint8_t(seed >> 24));
        }
}

// A DAC entry in use (0-7 are, in mode 0x0D) rewritten on every scan line: a palette of
// its own for each line, more than the accelerator keeps numbers for in a few frames.
void dacRamp(pc::Machine& m, int frames) {
    for (int i = 0; i < 8; ++i) setPaletteEntry(uint16_t(i), uint16_t(i));
    inp(0x3DA);
    outp(0x3C0, 0x30); // P5-4 Select off
    outp(0x3C0, 0x01);
    outp(0x3C0, 0x34); // Colour Select 0
    outp(0x3C0, 0x00);
    outp(0x3C6, 0xFF);
    const pc::Timing& t = pc::chips(m).vga.timing;
    const uint64_t start = (m.now() / t.ticksPerFrame() + 1) * t.ticksPerFrame();
    for (uint64_t l = 0; l < uint64_t(frames) * t.linesPerFrame; ++l) {
        m.advanceTo(std::max(m.now(), start + l * t.ticksPerLine + 100));
        setPaletteEntryVGA(uint16_t(l & 7), uint16_t(l % 64), uint16_t(l / 64 % 64), uint16_t(l / 4096 % 64));
    }
}

std::vector<uint64_t> scriptFrames(pc::Adapter adapter, pc::Beam beam) {
    testing_support::ScopedMachine m(adapter, beam);
    std::vector<uint64_t> seen;
    m.setFrameSink([&](const pc::Frame& f) { seen.push_back(digest(f)); });
    Script s;
    setVideoMode(0x0D);
    fillPlanes(m, 7);
    s.frames(m, 40, false);
    if (adapter == pc::Adapter::VGA) {
        dacRamp(m, 6);
        setVideoMode(0x13);
        fillPlanes(m, 11);
        s.frames(m, 12, true);
    }
    setVideoMode(0x03);
    s.frames(m, 3, false);
    setVideoMode(0x8D); // the planes kept
    s.frames(m, 10, false);
    return seen;
}

} // namespace

// The demo's own frames with its default split and two others, on both cards:
// 1,500 displayed frames with the default counts and 750 with each of the others.
// Under the sanitizers, where the reference's pixels are slow to make, a tenth. With
// 5200 754 the demo runs some 1,550 frames of the beam whatever the count (its main
// loop does not get to the key before it ends); under the sanitizers that is run on
// the EGA only, the VGA's taking too long there.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif

struct DemoRun {
    pc::Adapter adapter;
    std::vector<std::string> args;
    int frames, sanitizedFrames;
};

// "VGA_3000_8000", "EGA_defaults": the test's name, and its value as GoogleTest prints
// it, which goes into the test's name in CTest; left to itself it would print the bytes
// of the vector's pointers, which change from build to build.
std::string nameOf(const DemoRun& r) {
    std::string n = name(r.adapter);
    for (const auto& a : r.args) n += "_" + a;
    return r.args.empty() ? n + "_defaults" : n;
}
void PrintTo(const DemoRun& r, std::ostream* os) { *os << nameOf(r); }

TEST(DemoRuns, AreNamedAndPrintedByTheirAdapterAndCounts) {
    const DemoRun r{pc::Adapter::EGA, {"3000", "8000"}, 1, 1};
    EXPECT_EQ(nameOf(r), "EGA_3000_8000");
    EXPECT_EQ(::testing::PrintToString(r), "EGA_3000_8000");
    EXPECT_EQ(::testing::PrintToString(DemoRun{pc::Adapter::VGA, {}, 1, 1}), "VGA_defaults");
}

class DemoThroughBothBeams : public ::testing::TestWithParam<DemoRun> {};

TEST_P(DemoThroughBothBeams, LooksTheSame) {
    const DemoRun& r = GetParam();
    const int frames = sanitized ? r.sanitizedFrames : r.frames;
    if (frames == 0) GTEST_SKIP() << "too slow under the sanitizers";
    const auto fast = demoFrames(r.adapter, pc::Beam::Accelerated, r.args, frames);
    const auto reference = demoFrames(r.adapter, pc::Beam::Reference, r.args, frames);
    ASSERT_GE(fast.size(), size_t(frames));
    EXPECT_EQ(firstDifference(fast, reference), -1);
}

INSTANTIATE_TEST_SUITE_P(Beams, DemoThroughBothBeams,
                         ::testing::Values(DemoRun{pc::Adapter::VGA, {}, 1500, 150},
                                           DemoRun{pc::Adapter::VGA, {"3000", "8000"}, 750, 75},
                                           DemoRun{pc::Adapter::VGA, {"5200", "754"}, 750, 0},
                                           DemoRun{pc::Adapter::EGA, {}, 1500, 150},
                                           DemoRun{pc::Adapter::EGA, {"3000", "8000"}, 750, 75},
                                           DemoRun{pc::Adapter::EGA, {"5200", "754"}, 750, 30}),
                         [](const auto& info) { return nameOf(info.param); });

TEST(Beams, ChangesInTheMiddleOfFramesLookTheSameThroughBothBeams) {
    for (pc::Adapter adapter : {pc::Adapter::VGA, pc::Adapter::EGA}) {
        const auto fast = scriptFrames(adapter, pc::Beam::Accelerated);
        const auto reference = scriptFrames(adapter, pc::Beam::Reference);
        ASSERT_GT(fast.size(), 60u);
        EXPECT_EQ(firstDifference(fast, reference), -1) << name(adapter);
    }
}

// Frames kept by the sink (and the last frame, copied) while the beam goes on through
// a changing picture, a palette per scan line and a mode change: each still shows
// what it showed when it was delivered.
TEST(Beams, AFrameKeptAfterTheSinkCallStillShowsWhatItShowed) {
    for (pc::Beam beam : {pc::Beam::Accelerated, pc::Beam::Reference}) {
        testing_support::ScopedMachine m(pc::Adapter::VGA, beam);
        std::vector<pc::Frame> kept;
        std::vector<uint64_t> atDelivery;
        m.setFrameSink([&](const pc::Frame& f) {
            atDelivery.push_back(digest(f));
            if (f.number % 3 != 2) kept.push_back(f); // some frames held, some not
        });
        Script s;
        setVideoMode(0x0D);
        fillPlanes(m, 3);
        s.frames(m, 10, false);
        const pc::Frame last = pc::chips(m).vga.lastFrame();
        const uint64_t lastDigest = digest(last);
        dacRamp(m, 6);
        s.frames(m, 10, false);
        setVideoMode(0x13);
        s.frames(m, 4, true);
        for (const pc::Frame& f : kept) ASSERT_EQ(digest(f), atDelivery[f.number]) << "frame " << f.number;
        EXPECT_EQ(digest(last), lastDigest);
        EXPECT_GT(kept.size(), 30u);
    }
}

// The accelerator's row stamps, over the changes of the script on both cards (with some
// frames kept, so that the beam works in copies of its stores) and over the demo: a
// stamp seen twice is a row that looks the same both times, and no stamp of one machine
// is another's. In the demo's first frames well over a third of the rows come with a
// stamp seen before (the rows the torus and the text leave alone), which an output then
// leaves unread. The reference keeps none.
TEST(Beams, RowStampsAreSharedOnlyByRowsThatLookTheSame) {
    struct Seen {
        uint64_t row;
        int machine;
    };
    std::unordered_map<uint64_t, Seen> seen;
    int machine = 0;
    auto rowsOf = [&](const pc::Frame& f, size_t& repeated) {
        const uint64_t* stamps = f.rowStamps();
        ASSERT_NE(stamps, nullptr);
        for (int y = 0; y < 200; ++y) {
            const uint64_t row = std::hash<std::string_view>{}(
                std::string_view(reinterpret_cast<const char*>(f.rgb() + 320 * y), 320 * 4));
            if (stamps[y] == 0) continue;
            const auto [at, fresh] = seen.try_emplace(stamps[y], Seen{row, machine});
            if (fresh) continue;
            ++repeated;
            ASSERT_EQ(at->second.row, row) << "frame " << f.number << " row " << y;
            ASSERT_EQ(at->second.machine, machine) << "frame " << f.number << " row " << y;
        }
    };
    for (pc::Adapter adapter : {pc::Adapter::VGA, pc::Adapter::EGA}) {
        testing_support::ScopedMachine m(adapter, pc::Beam::Accelerated);
        std::vector<pc::Frame> kept;
        size_t repeated = 0;
        m.setFrameSink([&](const pc::Frame& f) {
            rowsOf(f, repeated);
            if (f.number % 4 == 1) kept.push_back(f);
        });
        Script s;
        setVideoMode(0x0D);
        fillPlanes(m, 5);
        s.frames(m, 30, false);
        if (adapter == pc::Adapter::VGA) {
            dacRamp(m, 4); // more palettes than a table holds: the numbers start again
            s.frames(m, 10, false);
            setVideoMode(0x13);
            s.frames(m, 6, true);
        }
        ++machine;
    }
    {
        pc::Machine m(pc::Adapter::VGA, pc::Beam::Accelerated);
        size_t repeated = 0, rows = 0;
        int displayed = 0;
        m.setFrameSink([&](const pc::Frame& f) {
            rowsOf(f, repeated);
            rows += 200;
            if (f.graphics && ++displayed == (sanitized ? 40 : 300)) m.pushKey(0x011B);
        });
        EXPECT_EQ(m.run(demo::main, {}), 0);
        EXPECT_GT(repeated, rows / 3);
    }
    pc::Machine reference(pc::Adapter::VGA, pc::Beam::Reference);
    EXPECT_EQ(pc::chips(reference).vga.lastFrame().rowStamps(), nullptr);
}
