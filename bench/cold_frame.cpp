// What one frame of the machine costs when it starts with cold caches, as it does
// when paced in real time: the host sleeps most of each frame, and other work takes
// the caches meanwhile. Each frame of the demo is timed (thread CPU time) from the
// moment the previous one ended, once with the caches left warm and once after
// evicting them by writing a buffer larger than the last-level cache, and once after
// sleeping 13 ms as the pacer does (the sleep itself is not counted).
//
//   cold_frame [--frames N] [--ega]
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "app/program.h"
#include "host/run/runner.h"
#include "host/run/tap.h"

namespace {

double threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

enum class Between { Nothing, Evict, Sleep };

std::vector<double> frameCosts(pc::Adapter adapter, int64_t frames, Between between) {
    std::vector<uint8_t> evict(size_t(64) << 20);
    std::vector<double> costs;
    double start = 0;
    host::RunSetup s;
    s.adapter = adapter;
    s.program = app::program();
    s.frames = frames;
    auto tap = std::make_unique<host::Tap>();
    tap->onPoll = [&](host::RunControl&) {
        const double now = threadSeconds();
        if (start > 0) costs.push_back(now - start);
        if (between == Between::Evict)
            for (size_t i = 0; i < evict.size(); i += 64) evict[i] = uint8_t(evict[i] + 1);
        if (between == Between::Sleep) std::this_thread::sleep_for(std::chrono::milliseconds(13));
        start = threadSeconds();
    };
    host::Runner runner(s);
    runner.add(std::move(tap));
    if (runner.prepare(nullptr)) runner.run();
    // The first frames set the demo up; the steady state is what counts.
    if (costs.size() > 20) costs.erase(costs.begin(), costs.begin() + 20);
    return costs;
}

void report(const char* what, std::vector<double> c) {
    if (c.empty()) return;
    std::sort(c.begin(), c.end());
    double sum = 0;
    for (double v : c) sum += v;
    std::printf("%-5s frames: %zu  median %.1f us  mean %.1f us  90%% %.1f us\n", what, c.size(), c[c.size() / 2] * 1e6,
                sum / double(c.size()) * 1e6, c[c.size() * 9 / 10] * 1e6);
}

} // namespace

int main(int argc, char** argv) {
    int64_t frames = 400;
    pc::Adapter adapter = pc::Adapter::VGA;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--frames" && i + 1 < argc)
            frames = std::atoll(argv[++i]);
        else if (a == "--ega")
            adapter = pc::Adapter::EGA;
        else {
            std::fprintf(stderr, "usage: cold_frame [--frames N] [--ega]\n");
            return 2;
        }
    }
    report("warm", frameCosts(adapter, frames, Between::Nothing));
    report("cold", frameCosts(adapter, frames, Between::Evict));
    report("slept", frameCosts(adapter, frames, Between::Sleep));
    return 0;
}
