// Headless frames per second of the demo, and the host's own work per frame: the 4:3
// resampling the window does, the hash, the GIF recorder.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <vector>

#include "app/program.h"
#include "demo/demo.h"
#include "host/outputs/gif.h"
#include "host/outputs/hash.h"
#include "host/outputs/scale.h"
#include "host/run/runner.h"
#include "pc/pc.h"
#include "pc/vga/vga.h"

namespace {

void HeadlessDemo(benchmark::State& state, pc::Adapter adapter) {
    const int64_t frames = state.range(0);
    for (auto _ : state) {
        host::RunSetup s;
        s.adapter = adapter;
        s.program = app::program();
        s.frames = frames;
        host::RunResult r = host::runProgram(s);
        benchmark::DoNotOptimize(r.stats.displayed);
    }
    // Displayed frames per second of host time, machine creation and shut-down included.
    state.counters["frames/s"] = benchmark::Counter(double(frames), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK_CAPTURE(HeadlessDemo, vga, pc::Adapter::VGA)->Arg(350)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(HeadlessDemo, ega, pc::Adapter::EGA)->Arg(300)->Unit(benchmark::kMillisecond);

// The machine's steady rate: frames the demo displays per second of host time once it
// runs, timed from a frame well past the start to the last, without the machine's
// creation, the program load or the shut-down. This is the figure the executable's
// --headless --stats shows over a long run.
void SteadyFrames(benchmark::State& state, pc::Adapter adapter) {
    const int64_t frames = state.range(0);
    constexpr int64_t warmUp = 100;
    using Clock = std::chrono::steady_clock;
    for (auto _ : state) {
        pc::Pc machine(pc::PcOptions{adapter});
        int64_t shown = 0;
        Clock::time_point from{}, to{};
        machine.onFrame([&](const pc::Frame& f) {
            if (!f.graphics) return;
            if (++shown == warmUp) from = Clock::now();
            to = Clock::now();
        });
        machine.run(demo::main, {}, warmUp + frames);
        state.SetIterationTime(std::chrono::duration<double>(to - from).count());
    }
    state.counters["frames/s"] = benchmark::Counter(double(frames), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK_CAPTURE(SteadyFrames, vga, pc::Adapter::VGA)->Arg(5000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SteadyFrames, ega, pc::Adapter::EGA)->Arg(5000)->UseManualTime()->Unit(benchmark::kMillisecond);

std::vector<uint32_t> picture() {
    std::vector<uint32_t> p(320 * 200);
    // Sixteen colours in bands and blocks, as a 16-colour frame has them.
    for (size_t i = 0; i < p.size(); ++i) p[i] = pc::egaColourRgb(uint8_t((i / 320 / 13 + (i % 320) / 40) & 15));
    return p;
}

void WindowRows(benchmark::State& state) {
    // The window's step for 4:3 at a given picture height (720 at scale 3).
    const auto src = picture();
    const int height = int(state.range(0));
    std::vector<uint32_t> out(size_t(320) * height);
    for (auto _ : state) {
        host::resampleRows(src.data(), 320, 200, out.data(), height);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(WindowRows)->Arg(720)->Arg(960)->Unit(benchmark::kMicrosecond);

void FrameHash(benchmark::State& state) {
    const auto src = picture();
    for (auto _ : state) benchmark::DoNotOptimize(host::frameHash(src.data()));
}
BENCHMARK(FrameHash)->Unit(benchmark::kMicrosecond);

void GifFrame(benchmark::State& state) {
    // A recorded frame in which a band of 130 rows changes, as the torus's does.
    auto a = picture(), b = a;
    for (size_t i = 54 * 320; i < 184 * 320; ++i) b[i] ^= 0x0F0F0F;
    host::GifRecorder gif;
    std::string error;
    const char* path = "/tmp/egatorus-bench.gif";
    if (!gif.open(path, 320, 200, &error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    bool odd = false;
    for (auto _ : state) {
        gif.add((odd ? b : a).data(), 3, &error);
        odd = !odd;
    }
    gif.close(&error);
    std::remove(path);
}
BENCHMARK(GifFrame)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
