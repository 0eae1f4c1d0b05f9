// The cost of the study views: the bus read back frame by frame (what --raster-bars
// adds to every frame the window shows), and whole headless runs of the demo with the
// trace on and off.
#include <benchmark/benchmark.h>

#include <vector>

#include "demo/demo.h"
#include "host/views/study.h"
#include "pc/pc.h"

namespace {

struct Share {
    pc::Frame frame;
    std::vector<pc::Access> ops;
};

// The shares of a run of the demo, recorded once.
const std::vector<Share>& recorded() {
    static const std::vector<Share> shares = [] {
        std::vector<Share> out;
        pc::Pc pc;
        pc.onTrace([&](const pc::Frame& f, std::span<const pc::Access> ops) {
            out.push_back({f, std::vector<pc::Access>(ops.begin(), ops.end())});
        });
        pc.run(demo::main, {}, 120);
        return out;
    }();
    return shares;
}

// One frame's operations read back and its rows classified, as the strip needs them.
void BM_ReadBackAFrame(benchmark::State& state) {
    const auto& shares = recorded();
    pc::Pc pc;
    const pc::TimingFacts t = pc.timing();
    host::BusStudy study(t);
    size_t i = 0, ops = 0, frames = 0;
    for (auto _ : state) {
        if (i == shares.size()) {
            i = 0;
            study = host::BusStudy(t);
        }
        const host::FrameStudy s = study.frame(shares[i].frame, shares[i].ops);
        benchmark::DoNotOptimize(host::rowActivities(s, t));
        ops += shares[i++].ops.size();
        ++frames;
    }
    state.counters["bus_ops"] = double(ops) / double(frames);
}
BENCHMARK(BM_ReadBackAFrame);

// 200 displayed frames headless: plain, with the trace recorded, and read back too.
void BM_HeadlessRun(benchmark::State& state) {
    const int mode = int(state.range(0));
    for (auto _ : state) {
        pc::Pc pc;
        host::BusStudy study(pc.timing());
        size_t kept = 0;
        if (mode == 1) pc.onTrace([&](const pc::Frame&, std::span<const pc::Access> ops) { kept += ops.size(); });
        if (mode == 2)
            pc.onTrace([&](const pc::Frame& f, std::span<const pc::Access> ops) {
                kept += study.frame(f, ops).stretches.size();
            });
        pc.run(demo::main, {}, 200);
        benchmark::DoNotOptimize(kept);
    }
    state.SetLabel(mode == 0 ? "no trace" : mode == 1 ? "trace recorded" : "trace read back");
}
BENCHMARK(BM_HeadlessRun)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
