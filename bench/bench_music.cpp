// What the song costs: the demo headless with and without its music (the sound made and
// handed to a sink, as the window's audio device takes it), and the FM chip's synthesis
// alone. A second of sound is 49,716 of the chip's samples; "core share" is the host
// time one second of sound takes, which is the music's part of a window's CPU use.
#include <benchmark/benchmark.h>

#include "app/program.h"
#include "host/run/runner.h"
#include "host/run/tap.h"
#include "pc/opl.h"
#include "pc/pc.h"

namespace {

constexpr int64_t frames = 700; // ten seconds of the machine's time

void HeadlessDemoMusic(benchmark::State& state) {
    const bool music = state.range(0);
    for (auto _ : state) {
        host::RunSetup s;
        s.program = app::program();
        if (music) s.song = "assets/music/egatorus.d00";
        s.frames = frames;
        size_t made = 0;
        auto device = std::make_unique<host::Tap>();
        device->onSound = [&](const pc::AudioBlock& b) { made += b.frames(); };
        host::Runner runner(s);
        runner.add(std::move(device));
        host::RunResult r;
        if (runner.prepare(nullptr)) r = runner.run();
        benchmark::DoNotOptimize(r.stats.displayed);
        benchmark::DoNotOptimize(made);
    }
    state.counters["frames/s"] = benchmark::Counter(double(frames), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(HeadlessDemoMusic)->ArgName("music")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void FmSynthesis(benchmark::State& state) {
    // Nine voices keyed on, one second of sound in frame-sized blocks.
    pc::Opl chip;
    size_t made = 0;
    chip.setSink([&](const pc::AudioBlock& b) { made += b.frames(); });
    uint64_t t = 0;
    auto poke = [&](uint8_t reg, uint8_t value) {
        chip.writeAddress(reg);
        chip.writeData(value, t);
    };
    static const uint8_t op[9] = {0, 1, 2, 8, 9, 10, 16, 17, 18};
    for (int v = 0; v < 9; ++v) {
        for (uint8_t o : {op[v], uint8_t(op[v] + 3)}) {
            poke(uint8_t(0x20 + o), 0x21);
            poke(uint8_t(0x40 + o), 0x10);
            poke(uint8_t(0x60 + o), 0xF3);
            poke(uint8_t(0x80 + o), 0x35);
        }
        poke(uint8_t(0xC0 + v), 0x0A);
        poke(uint8_t(0xA0 + v), uint8_t(0x40 + 23 * v));
        poke(uint8_t(0xB0 + v), 0x31);
    }
    const uint64_t frameTicks = pc::masterClockHz / 70;
    for (auto _ : state) {
        for (int f = 0; f < 70; ++f) chip.flush(t += frameTicks);
        benchmark::DoNotOptimize(made);
    }
    state.counters["core share"] =
        benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(FmSynthesis)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
