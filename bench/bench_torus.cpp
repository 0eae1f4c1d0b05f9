// The cost of the torus: one RenderMeshSort with its span writes on the emulated
// machine, the frame loop's whole drawing step (clear of the 3D area and the torus),
// and whole headless frames of the running demo.
//
// Host time is what the benchmark library measures. The counters give what the same
// work costs the emulated PC: bus operations and microseconds of its clock per frame.
// A displayed VGA frame lasts 14,268 us; the torus must be drawn well inside it.
#include <benchmark/benchmark.h>

#include "demo/demo.h"
#include "ega/ega.h"
#include "geometry/mesh.h"
#include "geometry/tables.h"
#include "geometry/torus.h"
#include "pc/clock.h"
#include "pc/machine.h"
#include "polygon/polygon.h"
#include "video/graphics.h"

namespace {

Mesh benchTorus; // built once and kept, as the demo keeps its own

void prepare() {
    buildExpandTable();
    initTables();
    if (benchTorus.vertexCount == 0) CreateTorus(&benchTorus, 25.0f, 50.0f, 5, 4);
    setVideoMode(0x0D);
    setWriteMode(2);
    enablePlanes(0x0F);
    pBackBuffer = Far<uint8_t>(0xA000, pageSize);
    clearScreen();
}

void emulatedCounters(benchmark::State& state, pc::Machine& m, uint64_t ticks0, uint64_t ops0, uint64_t frames) {
    double n = double(frames);
    state.counters["emulated_us"] = double(m.now() - ticks0) * 1e6 / double(pc::crystalHz) / n;
    state.counters["bus_ops"] = double(m.opCount() - ops0) / n;
}

// Angles advance by 8 per frame, as the frame counter does, over the whole turn.
void BM_RenderMeshSort(benchmark::State& state) {
    pc::Machine m(pc::Adapter::VGA);
    pc::MachineScope scope(m);
    prepare();
    uint16_t t = 0;
    uint64_t ticks0 = m.now(), ops0 = m.opCount(), frames = 0;
    for (auto _ : state) {
        RenderMeshSort(&benchTorus, int16_t(t), int16_t(t));
        t = uint16_t(t + 8);
        ++frames;
    }
    emulatedCounters(state, m, ticks0, ops0, frames);
}
BENCHMARK(BM_RenderMeshSort);

// Clear the 3D area, then the torus: what the main loop does before it asks for a flip.
void BM_FrameDrawing(benchmark::State& state) {
    pc::Machine m(pc::Adapter::VGA);
    pc::MachineScope scope(m);
    prepare();
    uint16_t t = 0;
    uint64_t ticks0 = m.now(), ops0 = m.opCount(), frames = 0;
    for (auto _ : state) {
        enablePlanes(0x0F);
        enableBits(0xFF);
        fmemset(Far<void>(pBackBuffer + 2160), 0, 5200);
        initSpanBuffer();
        RenderMeshSort(&benchTorus, int16_t(t), int16_t(t));
        renderSpans();
        t = uint16_t(t + 8);
        ++frames;
    }
    emulatedCounters(state, m, ticks0, ops0, frames);
}
BENCHMARK(BM_FrameDrawing);

// The demo itself, headless: start-up, 70 displayed frames (one second of a VGA), a
// key, shut-down. Reported per displayed frame.
void BM_HeadlessDemoFrames(benchmark::State& state) {
    const uint64_t frames = 70;
    double emulatedUs = 0;
    for (auto _ : state) {
        pc::Machine m(pc::Adapter::VGA);
        uint64_t seen = 0;
        m.setFrameSink([&](const pc::Frame&) {
            if (++seen == frames) m.pushKey(0x1C0D);
        });
        m.run(demo::main);
        emulatedUs += double(m.now()) * 1e6 / double(pc::crystalHz);
    }
    state.SetItemsProcessed(int64_t(state.iterations() * frames));
    state.counters["emulated_us_per_frame"] = emulatedUs / double(state.iterations() * frames);
}
BENCHMARK(BM_HeadlessDemoFrames)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
