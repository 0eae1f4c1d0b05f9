// The rasterizer toolbox on the machine: host time per call, and the bus operations and
// emulated time each call costs (an ISA bus at the machine's documented access costs).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "ega/ega.h"
#include "pc/machine.h"
#include "polygon/raster.h"
#include "video/graphics.h"

namespace {

using Filler = void (*)(ScreenVertex* const*, int16_t, uint8_t);

// 64 convex polygons (regular-ish, 3 to 8 corners, 20 to 80 pixels across) in pixels or
// 1/16 pixel, topmost first, rising indices down the left side.
struct Set {
    std::vector<std::vector<ScreenVertex>> v;
    std::vector<std::vector<ScreenVertex*>> p;
    explicit Set(int unit) {
        std::mt19937 rng(1);
        for (int i = 0; i < 64; ++i) {
            int n = 3 + int(rng() % 6);
            double r = 10 + rng() % 30, cx = 60 + rng() % 200, cy = 50 + rng() % 100, phase = rng() % 628 / 100.0;
            std::vector<ScreenVertex> poly;
            for (int k = 0; k < n; ++k) {
                double a = phase - 2 * 3.14159265358979 * k / n; // counter-clockwise on the screen
                poly.push_back({int16_t((cx + r * std::cos(a)) * unit), int16_t((cy + r * std::sin(a)) * unit), 0, 0});
            }
            size_t top = 0;
            for (size_t k = 1; k < poly.size(); ++k)
                if (poly[k].y < poly[top].y) top = k;
            std::rotate(poly.begin(), poly.begin() + long(top), poly.end());
            v.push_back(poly);
        }
        for (auto& poly : v) {
            std::vector<ScreenVertex*> ptrs;
            for (auto& x : poly) ptrs.push_back(&x);
            p.push_back(ptrs);
        }
    }
};

void setUp() {
    setVideoMode(0x0D);
    setWriteMode(2);
    enablePlanes(0x0F);
    buildExpandTable();
    pBackBuffer = Far<uint8_t>(0xA000, pageSize);
}

void fillers(benchmark::State& state, Filler f, int unit) {
    pc::Machine m(pc::Adapter::VGA);
    pc::MachineScope scope(m);
    setUp();
    Set set(unit);
    uint64_t ops0 = m.opCount(), t0 = m.now(), calls = 0;
    for (auto _ : state) {
        for (auto& p : set.p) f(p.data(), int16_t(p.size()), 9);
        calls += set.p.size();
    }
    state.counters["busOps/poly"] = double(m.opCount() - ops0) / double(calls);
    state.counters["emulated_us/poly"] = double(m.now() - t0) / 14.31818 / double(calls);
    state.SetItemsProcessed(int64_t(calls));
}

void textured(benchmark::State& state) {
    pc::Machine m(pc::Adapter::VGA);
    pc::MachineScope scope(m);
    Far<uint8_t> texture(farmalloc(65536));
    pBackBuffer = Far<uint8_t>(farmalloc(65536));
    Set set(16);
    for (auto& poly : set.v)
        for (auto& c : poly) c.u = 32 * c.x, c.v = 32 * c.y;
    uint64_t ops0 = m.opCount(), t0 = m.now(), calls = 0;
    for (auto _ : state) {
        for (auto& p : set.p) RenderTexPolySub(p.data(), int16_t(p.size()), texture);
        calls += set.p.size();
    }
    state.counters["busOps/poly"] = double(m.opCount() - ops0) / double(calls);
    state.counters["emulated_us/poly"] = double(m.now() - t0) / 14.31818 / double(calls);
    state.SetItemsProcessed(int64_t(calls));
}

void floorDivision(benchmark::State& state, void (*f)(int32_t, int16_t, int16_t*, int16_t*)) {
    int16_t q, r;
    int32_t n = -100000;
    for (auto _ : state) {
        f(n, 37, &q, &r);
        benchmark::DoNotOptimize(q);
        benchmark::DoNotOptimize(r);
        n = n < 100000 ? n + 7 : -100000;
    }
}

} // namespace

BENCHMARK_CAPTURE(fillers, renderPolygon4, renderPolygon4, 1);
BENCHMARK_CAPTURE(fillers, renderPolygon2, renderPolygon2, 1);
BENCHMARK_CAPTURE(fillers, renderPolygon, renderPolygon, 1);
BENCHMARK_CAPTURE(fillers, renderPolygon3, renderPolygon3, 1);
BENCHMARK_CAPTURE(fillers, renderPolygonSub, renderPolygonSub, 16);
BENCHMARK_CAPTURE(fillers, renderPolygonSub2, renderPolygonSub2, 16);
BENCHMARK(textured);
BENCHMARK_CAPTURE(floorDivision, FloorDivMod, FloorDivMod);
BENCHMARK_CAPTURE(floorDivision, FloorDivMod2, FloorDivMod2);

BENCHMARK_MAIN();
