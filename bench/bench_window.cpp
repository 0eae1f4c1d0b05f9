// The window's own work per displayed frame, without a display: the picture drawn into
// window-sized memory as the window surface gets it (only what changed), and the blend
// of adapter frames for a display's refresh. The frames are the demo's first 280, so
// that the torus turns and the text scrolls as in the window.
#include <benchmark/benchmark.h>

#include <vector>

#include "app/program.h"
#include "host/outputs/blend.h"
#include "host/run/runner.h"
#include "host/run/tap.h"
#include "host/window/present.h"
#include "pc/pc.h"

namespace {

// A frame's pixels and its row stamps, as the window gets them.
struct DemoFrame {
    std::vector<uint32_t> rgb;
    std::vector<uint64_t> stamps;
};

const std::vector<DemoFrame>& demoFrames() {
    static const std::vector<DemoFrame> frames = [] {
        std::vector<DemoFrame> f;
        host::RunSetup s;
        s.program = app::program();
        s.frames = 280;
        auto window = std::make_unique<host::Tap>();
        window->picture = true;
        window->onFrame = [&](const host::Displayed& d) {
            const uint64_t* s = d.picture.rowStamps();
            f.push_back({{d.picture.rgb(), d.picture.rgb() + pc::screenWidth * pc::screenHeight},
                         s ? std::vector<uint64_t>(s, s + pc::screenHeight) : std::vector<uint64_t>()});
        };
        host::Runner runner(s);
        runner.add(std::move(window));
        if (runner.prepare(nullptr)) runner.run();
        return f;
    }();
    return frames;
}

// Memory written over between frames, as the machine, the window system and the other
// programs of a host do in the 14 ms between two frames: twice the last-level cache.
void evictCaches() {
    static std::vector<uint64_t> other(size_t(64) << 17); // 64 MiB
    static uint64_t n = 0;
    ++n;
    for (uint64_t& v : other) v += n;
    benchmark::DoNotOptimize(other.data());
}

// One displayed frame into an output of w x h (960 x 720: the window at scale 3);
// range(4): with the caches cold, as the window gets its frames.
void WindowPicture(benchmark::State& state) {
    const auto& frames = demoFrames();
    const int w = int(state.range(0)), h = int(state.range(1));
    std::vector<uint32_t> pixels(size_t(w) * size_t(h));
    host::PixelBuffer out;
    out.pixels = pixels.data();
    out.width = w;
    out.height = h;
    out.pitch = w;
    // range(3): the monitor's look for that many scan lines (--crt); 0 without.
    host::PictureDrawer drawer(state.range(2) != 0, int(state.range(3)));
    size_t i = 0;
    std::vector<uint32_t> frame(frames[0].rgb.size());
    for (auto _ : state) {
        // The frame in the cache, as the window gets it from the adapter just made.
        state.PauseTiming();
        if (state.range(4)) evictCaches(); // then the frame just made, the rest cold
        frame = frames[i].rgb;
        const uint64_t* stamps = frames[i].stamps.empty() ? nullptr : frames[i].stamps.data();
        i = (i + 1) % frames.size();
        state.ResumeTiming();
        benchmark::DoNotOptimize(drawer.draw(frame.data(), out, stamps).size());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(WindowPicture)
    ->Args({960, 720, 1, 0, 0})
    ->Args({1280, 960, 1, 0, 0})
    ->Args({1920, 1080, 1, 0, 0})
    ->Args({640, 400, 0, 0, 0})
    ->Args({960, 720, 1, 400, 0})
    ->Args({960, 720, 1, 200, 0})
    ->Args({1920, 1080, 1, 400, 0})
    ->Args({960, 720, 1, 0, 1})
    ->Args({960, 720, 1, 400, 1})
    ->Unit(benchmark::kMicrosecond);

// One adapter frame into the blend for a display of state.range(0) Hz.
void WindowBlend(benchmark::State& state) {
    const auto& frames = demoFrames();
    const host::BlendPeriods p = host::blendPeriods(pc::vgaTiming.ticksPerFrame(), uint64_t(state.range(0)));
    host::FrameBlender blender(p.in, p.out);
    size_t i = 0;
    uint32_t seen = 0;
    std::vector<uint32_t> frame(frames[0].rgb.size());
    for (auto _ : state) {
        state.PauseTiming();
        frame = frames[i].rgb;
        i = (i + 1) % frames.size();
        state.ResumeTiming();
        blender.add(frame.data(), [&](const uint32_t* rgb) {
            seen += rgb[0];
            return true;
        });
    }
    benchmark::DoNotOptimize(seen);
}
BENCHMARK(WindowBlend)->Arg(60)->Arg(144)->Unit(benchmark::kMicrosecond);

} // namespace
BENCHMARK_MAIN();
