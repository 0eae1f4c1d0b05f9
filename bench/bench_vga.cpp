// The adapter's hot paths: a byte or a word written into A000 in write mode 2 through
// the run-time library (bus, beam catch-up, the graphics controller's data path), and
// the scan-out of one whole frame with the planes full of data, by either beam.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "pc/machine.h"
#include "pc/runtime.h"
#include "support/machine_fixture.h"
#include "video/graphics.h"

namespace {

void setUpMode0D() {
    setVideoMode(0x0D);
    setWriteMode(2);
    enablePlanes(0x0F);
    enableBits(0xFF);
}

// Whole bytes, bit mask 0xFF, no read: a fill or the middle of a span.
void BM_WriteMode2Byte(benchmark::State& state) {
    pc::Machine m(pc::Adapter::VGA);
    pc::MachineScope scope(m);
    setUpMode0D();
    uint16_t off = 0;
    uint8_t colour = 0;
    for (auto _ : state) {
        *Far<uint8_t>(0xA000, off) = colour;
        off = uint16_t(off + 1 == 8000 ? 0 : off + 1);
        colour = uint8_t((colour + 1) & 15);
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_WriteMode2Byte);

// Two whole bytes in one bus operation: a clear or the words of a span.
void BM_WriteMode2Word(benchmark::State& state) {
    pc::Machine m(pc::Adapter::VGA);
    pc::MachineScope scope(m);
    setUpMode0D();
    uint16_t off = 0;
    uint8_t colour = 0;
    for (auto _ : state) {
        *Far<uint16_t>(0xA000, off) = uint16_t(colour | colour << 8);
        off = uint16_t(off + 2 >= 8000 ? 0 : off + 2);
        colour = uint8_t((colour + 1) & 15);
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_WriteMode2Word);

// The edge of a span: a latch-loading read, the bit mask, the write.
void BM_WriteMode2PartialByte(benchmark::State& state) {
    pc::Machine m(pc::Adapter::VGA);
    pc::MachineScope scope(m);
    setUpMode0D();
    uint16_t off = 0;
    uint8_t colour = 0;
    for (auto _ : state) {
        Far<uint8_t> p(0xA000, off);
        benchmark::DoNotOptimize(uint8_t(*p));
        enableBits(0x3C);
        *p = colour;
        off = uint16_t(off + 1 == 8000 ? 0 : off + 1);
        colour = uint8_t((colour + 1) & 15);
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_WriteMode2PartialByte);

// The adapter's data path alone, without the bus and the clock.
void BM_AdapterMemWrite(benchmark::State& state) {
    pc::Machine m(pc::Adapter::VGA);
    pc::MachineScope scope(m);
    setUpMode0D();
    uint16_t off = 0;
    uint8_t colour = 0;
    const uint64_t now = m.now();
    for (auto _ : state) {
        pc::chips(m).vga.memWrite(off, colour, now);
        off = uint16_t(off + 1 == 8000 ? 0 : off + 1);
        colour = uint8_t((colour + 1) & 15);
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_AdapterMemWrite);

// One frame of the beam: every scan line of mode 0x0D taken from four full planes,
// and the finished frame handed over. With `changing` set, one byte of every pixel row
// changes before each frame, so that no line is left as it was; without it the planes
// stay as they are and every line shows what it showed two frames before. With
// `pixels` set, the frame's pixels are asked for (a window or a capture does). With
// `keep` set, the sink keeps each frame until the next one, as a video encoder that
// works a frame behind would.
void scanOut(benchmark::State& state, pc::Beam beam, bool keep) {
    const auto adapter = state.range(0) ? pc::Adapter::EGA : pc::Adapter::VGA;
    const bool changing = state.range(1);
    const bool pixels = state.range(2);
    pc::Machine m(adapter, beam);
    pc::MachineScope scope(m);
    setUpMode0D();
    testing_support::fillPlanesWithNoise(m, 0x12345678);
    uint64_t frames = 0;
    pc::Frame held;
    m.setFrameSink([&](const pc::Frame& f) {
        ++frames;
        if (pixels) benchmark::DoNotOptimize(f.rgb());
        if (keep) held = f;
    });
    const uint64_t frame = pc::chips(m).vga.timing.ticksPerFrame();
    for (auto _ : state) {
        if (changing)
            for (int row = 0; row < pc::screenHeight; ++row)
                pc::chips(m).vga.setPlaneByte(int(frames & 3), row * 40 + 17,
                                              pc::chips(m).vga.planeByte(int(frames & 3), row * 40 + 17) ^ 0x5A);
        m.advanceTo(m.now() + frame);
    }
    state.SetItemsProcessed(int64_t(frames));
    state.SetLabel(std::string(adapter == pc::Adapter::VGA ? "VGA, 400 shown lines" : "EGA, 200 shown lines") +
                   (changing ? ", every row changed" : ", planes unchanged") + (pixels ? ", pixels made" : "") +
                   (keep ? ", each frame kept" : ""));
}
void BM_ScanOutFrame(benchmark::State& state) { scanOut(state, pc::Beam::Accelerated, false); }
BENCHMARK(BM_ScanOutFrame)->ArgsProduct({{0, 1}, {1, 0}, {0, 1}})->Unit(benchmark::kMicrosecond);

// The same with every frame held past the sink call: the beam works in a copy of the
// store a kept frame holds.
void BM_ScanOutFrameKept(benchmark::State& state) { scanOut(state, pc::Beam::Accelerated, true); }
BENCHMARK(BM_ScanOutFrameKept)->ArgsProduct({{0, 1}, {1, 0}, {0, 1}})->Unit(benchmark::kMicrosecond);

// The reference beam: every line made into pixels as it begins, whatever changed.
void BM_ReferenceScanOutFrame(benchmark::State& state) { scanOut(state, pc::Beam::Reference, false); }
BENCHMARK(BM_ReferenceScanOutFrame)->ArgsProduct({{0, 1}, {1, 0}, {0, 1}})->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
