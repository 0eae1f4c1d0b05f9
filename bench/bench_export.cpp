// Video export: the demo recorded headless into each kind of file, and the H.264
// picture's enlargement and colour conversion alone. "x real time" is the adapter's
// frames per second of host time over its 70.086 (the EGA is not measured: its
// frames are fewer and cheaper).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/program.h"
#include "host/cli/options.h"
#include "host/outputs/yuv.h"
#include "host/run/runner.h"
#include "pc/vga/vga.h"

namespace {

struct Scratch {
    std::filesystem::path dir;
    Scratch() {
        char name[] = "/tmp/egatorus-bench-XXXXXX";
        if (mkdtemp(name)) dir = name;
    }
    ~Scratch() {
        std::error_code e;
        if (!dir.empty()) std::filesystem::remove_all(dir, e);
    }
};

void Record(benchmark::State& state, const char* file, bool lossless, int fps) {
    Scratch scratch;
    const int64_t frames = state.range(0);
    for (auto _ : state) {
        std::vector<std::string> args = {"--headless", "--frames", std::to_string(frames), "--record",
                                         (scratch.dir / file).string()};
        if (lossless) args.push_back("--lossless");
        if (fps) args.insert(args.end(), {"--fps", std::to_string(fps)});
        host::ParseResult p = host::parseOptions(args);
        p.line.setup.program = app::program();
        host::RunResult r = host::runProgram(p.line.setup);
        if (!r.ok()) state.SkipWithError(r.error.c_str());
    }
    const double rate = 2863636.0 / 40859;
    state.counters["frames/s"] = benchmark::Counter(double(frames), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["x real time"] =
        benchmark::Counter(double(frames) / rate, benchmark::Counter::kIsIterationInvariantRate);
}
// A tenth of the scroll text's cycle (8,720 frames) each.
BENCHMARK_CAPTURE(Record, h264_1280x960, "demo.mp4", false, 0)->Arg(872)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Record, h264_1280x960_60fps, "demo.mp4", false, 60)
    ->Arg(872)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(Record, lossless_mp4, "demo.mp4", true, 0)->Arg(872)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Record, ffv1_mkv, "demo.mkv", false, 0)->Arg(872)->Unit(benchmark::kMillisecond)->UseRealTime();

void YuvEnlarge(benchmark::State& state) {
    // Sixteen colours in bands and blocks, as a 16-colour frame has them.
    std::vector<uint32_t> rgb(320 * 200);
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = pc::egaColourRgb(uint8_t((i / 320 / 13 + (i % 320) / 40) & 15));
    const int w = 320 * int(state.range(0)), h = 240 * int(state.range(0));
    std::vector<uint8_t> planes(size_t(w) * size_t(h) * 3 / 2);
    host::YuvEnlarger e(320, 200, w, h);
    uint8_t* y = planes.data();
    const host::YuvPlanes out{y, w, y + w * h, w / 2, y + w * h * 5 / 4, w / 2};
    for (auto _ : state) {
        e.convert(rgb.data(), out);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(YuvEnlarge)->Arg(2)->Arg(4)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
