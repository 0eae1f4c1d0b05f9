// The soak: the demo for many displayed frames headless on both adapters, then paced
// against the host's clock for a stated time.
//
//   soak [--frames N] [--seconds S]
//
// Headless, at every displayed frame: the frame counter has gone up by exactly 8 (one
// bottom phase per frame) from the first frame after the first timer interrupt, the
// shown page has changed (no flip missed), and the process's resident memory is the
// same at the end as after the first thousand frames. Paced, with every frame's end
// waited for as a window would: the displayed frames per host second over the whole run
// and over every minute of it, each within 0.01 Hz of the adapter's rate. Prints the
// figures; exit status 0 when all hold, 1 otherwise.
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "demo/demo.h"
#include "host/run/pacer.h"
#include "pc/pc.h"
#include "timer/timer.h"
#include "tools/usage.h"

namespace {

long residentKiB() {
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

constexpr long memorySlackKiB = 1024;
constexpr double rateTolerance = 0.01;

bool headless(pc::Adapter adapter, int64_t frames) {
    pc::Pc machine(pc::PcOptions{adapter});
    const pc::TimingFacts t = machine.timing();
    int64_t displayed = 0, counted = -1, badCounts = 0, missedFlips = 0;
    int32_t firstTimer = 0;
    uint16_t lastStart = 0;
    long memoryAt1000 = 0, memoryPeak = 0;
    machine.onFrame([&](const pc::Frame& f) {
        if (!f.graphics) return;
        const uint16_t start = f.startAddress[t.firstShownLine];
        if (displayed > 0 && start == lastStart && counted >= 0) ++missedFlips;
        lastStart = start;
        if (counted < 0 && timer != 0) {
            counted = displayed;
            firstTimer = timer;
        } else if (counted >= 0 && int64_t(timer) - firstTimer != 8 * (displayed - counted)) {
            ++badCounts;
            firstTimer = timer; // count again from here, so that one slip is one fault
            counted = displayed;
        }
        if (displayed == 1000) memoryAt1000 = residentKiB();
        if (displayed % 1000 == 0) memoryPeak = std::max(memoryPeak, residentKiB());
        ++displayed;
    });
    const auto begin = std::chrono::steady_clock::now();
    const int code = machine.run(demo::main, {}, frames);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    const long memoryEnd = residentKiB();
    const bool ok = code == 0 && machine.lastRun().end == pc::RunEnd::Exited && displayed == frames && badCounts == 0 &&
                    missedFlips == 0 && memoryEnd - memoryAt1000 <= memorySlackKiB;
    std::printf("%s headless: %lld displayed frames in %.1f s (%.0f frames/s), exit %d; counter 8 per frame from "
                "frame %lld, %lld slips; %lld missed flips; resident %ld KiB after 1000 frames, %ld KiB peak, %ld KiB "
                "at the end: %s\n",
                adapter == pc::Adapter::EGA ? "EGA" : "VGA", (long long)displayed, seconds, double(displayed) / seconds,
                code, (long long)counted, (long long)badCounts, (long long)missedFlips, memoryAt1000, memoryPeak,
                memoryEnd, ok ? "ok" : "FAILED");
    std::fflush(stdout);
    return ok;
}

bool paced(double seconds) {
    pc::Pc machine;
    const pc::TimingFacts t = machine.timing();
    const double nominal = t.frameRate.value();
    host::RealtimePacer pacer;
    machine.setPacer(&pacer);
    using Clock = std::chrono::steady_clock;
    std::vector<Clock::time_point> shown;
    const auto frames = int64_t(seconds * nominal);
    shown.reserve(size_t(frames) + 16);
    machine.onFrame([&](const pc::Frame& f) {
        pacer.waitUntil(f.endTick); // the frame is shown when the beam has finished it
        if (f.graphics) shown.push_back(Clock::now());
    });
    const int code = machine.run(demo::main, {}, frames);
    bool ok = code == 0 && shown.size() > 2;
    auto rate = [&](size_t from, size_t to) {
        return double(to - from) / std::chrono::duration<double>(shown[to] - shown[from]).count();
    };
    const double whole = ok ? rate(0, shown.size() - 1) : 0;
    ok = ok && std::fabs(whole - nominal) <= rateTolerance;
    // Every whole minute of it on its own.
    const auto perMinute = size_t(60 * nominal);
    double lowest = HUGE_VAL, highest = -HUGE_VAL;
    for (size_t from = 0; ok && from + perMinute < shown.size(); from += perMinute) {
        const double r = rate(from, from + perMinute);
        lowest = std::min(lowest, r);
        highest = std::max(highest, r);
    }
    if (lowest > highest) lowest = highest = whole; // shorter than a minute
    ok = ok && std::fabs(lowest - nominal) <= rateTolerance && std::fabs(highest - nominal) <= rateTolerance;
    std::printf("paced: %zu displayed frames in %.1f s; %.4f frames/s over the run (the adapter's %.4f), "
                "%.4f to %.4f over each minute; %llu sleeps: %s\n",
                shown.size(),
                shown.size() > 1 ? std::chrono::duration<double>(shown.back() - shown.front()).count() : 0.0, whole,
                nominal, lowest, highest, (unsigned long long)pacer.sleeps(), ok ? "ok" : "FAILED");
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    if (const int end =
            tools::helpOrUnknownOption(argc, argv, "usage: soak [--frames N] [--seconds S]", {"--frames", "--seconds"});
        end >= 0)
        return end;
    int64_t frames = 100000;
    double seconds = 3600;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--frames"))
            frames = std::atoll(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--seconds"))
            seconds = std::atof(argv[i + 1]);
        else {
            std::fprintf(stderr, "usage: soak [--frames N] [--seconds S]\n");
            return 2;
        }
    }
    bool ok = true;
    if (frames > 0) {
        ok = headless(pc::Adapter::VGA, frames) && ok;
        ok = headless(pc::Adapter::EGA, frames) && ok;
    }
    if (seconds > 0) ok = paced(seconds) && ok;
    return ok ? 0 : 1;
}
