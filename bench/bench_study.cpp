// The cost of the study views: the machine's records folded frame by frame (what
// --raster-bars adds to every frame the window shows), and whole headless runs of the
// demo with the trace off, recorded, and folded too.
#include <benchmark/benchmark.h>

#include <vector>

#include "demo/demo.h"
#include "host/views/study.h"
#include "pc/pc.h"

namespace {

struct Share {
    pc::Frame frame;
    std::vector<pc::Record> records;
};

// The shares of a run of the demo, recorded once.
const std::vector<Share>& recorded() {
    static const std::vector<Share> shares = [] {
        std::vector<Share> out;
        pc::Pc pc;
        pc.onTrace([&](const pc::Frame& f, std::span<const pc::Record> records) {
            out.push_back({f, std::vector<pc::Record>(records.begin(), records.end())});
        });
        pc.run(demo::main, {}, 120);
        return out;
    }();
    return shares;
}

// One frame's records folded and its rows given their phases, as the strip needs them.
void BM_ReadBackAFrame(benchmark::State& state) {
    const auto& shares = recorded();
    pc::Pc pc;
    const pc::TimingFacts t = pc.timing();
    host::Study study(t);
    size_t i = 0, records = 0, frames = 0;
    for (auto _ : state) {
        if (i == shares.size()) {
            i = 0;
            study = host::Study(t);
        }
        const host::FrameStudy s = study.frame(shares[i].frame, shares[i].records);
        benchmark::DoNotOptimize(host::rowPhases(s, t));
        records += shares[i++].records.size();
        ++frames;
    }
    state.counters["records"] = double(records) / double(frames);
}
BENCHMARK(BM_ReadBackAFrame);

// 200 displayed frames headless: plain, with the trace recorded, and read back too.
void BM_HeadlessRun(benchmark::State& state) {
    const int mode = int(state.range(0));
    for (auto _ : state) {
        pc::Pc pc;
        host::Study study(pc.timing());
        size_t kept = 0;
        if (mode == 1)
            pc.onTrace([&](const pc::Frame&, std::span<const pc::Record> records) { kept += records.size(); });
        if (mode == 2)
            pc.onTrace([&](const pc::Frame& f, std::span<const pc::Record> records) {
                kept += study.frame(f, records).stretches.size();
            });
        pc.run(demo::main, {}, 200);
        benchmark::DoNotOptimize(kept);
    }
    state.SetLabel(mode == 0 ? "no trace" : mode == 1 ? "trace recorded" : "trace read back");
}
BENCHMARK(BM_HeadlessRun)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
