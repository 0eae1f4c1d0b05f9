// The demo as a web page: the machine runs on the page's own thread and gives the
// browser its turn at every frame it finishes (emscripten_sleep, which unwinds the
// machine's stack to the event loop and winds it back when the timer fires). The page
// draws the latest frame at its animation callbacks; the machine is paced by the
// frames' own end times against the browser's clock, so a display of any refresh rate
// sees the adapter's rate of demo time.
//
// The script talks to this file only through the functions below. One run at a time:
// egatorus_run returns (its promise resolves) when the program's main has ended.
#include <emscripten.h>

#include <cstdint>
#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include "demo/demo.h"
#include "host/outputs/hash.h"
#include "pc/pc.h"

extern "C" void egatorus_leave();

namespace {

// The page's side: a displayed frame to show (RGBA bytes at pixels, valid until the
// next call) and when the run is over.
EM_JS(void, pageFrame, (double number, const uint8_t* pixels, const char* hash), {
    Module.onFrame(number, pixels, UTF8ToString(hash));
});

// What the script has asked for since the last frame, read at every frame.
struct Control {
    bool paused = false;
    int steps = 0;          // frames still to show while paused
    bool flatOut = false;   // no pacing, no drawing: a measurement, or a run being left
    bool leaving = false;   // the run is being abandoned for a new one
    int64_t stopAt = -1;    // the displayed frame to stop at, -1 none
    std::deque<uint16_t> keys;
};
Control control;

struct Run {
    pc::Pc* pc = nullptr;
    pc::TimingFacts timing{};
    uint64_t displayed = 0;
    bool anchored = false;
    double originMs = 0;    // the browser's clock at originTicks
    uint64_t originTicks = 0;
    double yieldedMs = 0;   // flat out: the last time the browser had its turn
    std::vector<uint8_t> rgba = std::vector<uint8_t>(pc::screenWidth * pc::screenHeight * 4);
};
Run* current = nullptr;

// A browser that falls behind (a hidden tab, a debugger) is not made up for: the
// present moment becomes the new origin instead of letting the machine race.
constexpr double maxLagMs = 100;
#ifdef EGATORUS_WEB_ASYNCIFY
constexpr bool yields = true;
#else
constexpr bool yields = false; // a build for measuring only: it never gives the browser its turn
#endif

double msOf(uint64_t ticks) { return double(ticks) * 1000.0 / double(pc::masterClockHz); }

void reanchor(Run& r, uint64_t ticks) {
    r.anchored = true;
    r.originMs = emscripten_get_now();
    r.originTicks = ticks;
}

// Sleeps until the browser's clock reaches the machine's time `ticks`.
void pace(Run& r, uint64_t ticks) {
    if (!r.anchored || ticks < r.originTicks) reanchor(r, ticks);
    const double target = r.originMs + msOf(ticks - r.originTicks);
    const double now = emscripten_get_now();
    if (now - target > maxLagMs) reanchor(r, ticks);
    else if (target > now) emscripten_sleep(unsigned(target - now + 0.5));
}

void show(Run& r, const pc::Frame& f) {
    const uint32_t* rgb = f.rgb();
    for (int i = 0; i < pc::screenWidth * pc::screenHeight; ++i) {
        r.rgba[4 * i + 0] = uint8_t(rgb[i] >> 16);
        r.rgba[4 * i + 1] = uint8_t(rgb[i] >> 8);
        r.rgba[4 * i + 2] = uint8_t(rgb[i]);
        r.rgba[4 * i + 3] = 0xFF;
    }
    char hash[17];
    std::snprintf(hash, sizeof hash, "%016llx", (unsigned long long)host::frameHash(rgb));
    pageFrame(double(r.displayed - 1), r.rgba.data(), hash);
}

void onFrame(Run& r, const pc::Frame& f) {
    while (!control.keys.empty() && r.pc->pushKey(control.keys.front())) control.keys.pop_front();
    if (control.flatOut || control.leaving) {
        // Still the browser's turn now and then, so that the page answers.
        const double now = emscripten_get_now();
        if (yields && now - r.yieldedMs > 50) {
            emscripten_sleep(0);
            r.yieldedMs = emscripten_get_now();
        }
        if (f.graphics && ++r.displayed >= uint64_t(control.stopAt) && control.stopAt >= 0) egatorus_leave();
        r.anchored = false;
        return;
    }
    pace(r, f.endTick);
    if (!f.graphics) return;
    ++r.displayed;
    show(r, f);
    if (control.stopAt >= 0 && int64_t(r.displayed) - 1 >= control.stopAt) {
        control.paused = true;
        control.stopAt = -1;
    }
    if (!control.paused) return;
    while (control.paused && control.steps == 0 && !control.leaving) emscripten_sleep(20);
    if (control.steps > 0) --control.steps;
    r.anchored = false; // after a pause the time counts from now
}

} // namespace

extern "C" {

// Runs the demo on a new machine to its end; returns its exit code, or -1 when the
// machine had to stop it. ega: the EGA instead of the VGA; stopAt: the displayed frame
// to stop at (paused), -1 none; flatOut: as fast as it goes, nothing drawn.
EMSCRIPTEN_KEEPALIVE int egatorus_run(int ega, int delay, int bottom, int stopAt, int flatOut) {
    if (current) return -2;
    control = {};
    control.stopAt = stopAt;
    control.flatOut = flatOut != 0;
    pc::PcOptions o;
    o.adapter = ega ? pc::Adapter::EGA : pc::Adapter::VGA;
    o.fm = false;
    pc::Pc machine(o);
    Run r;
    r.pc = &machine;
    r.timing = machine.timing();
    r.yieldedMs = emscripten_get_now();
    current = &r;
    machine.onFrame([&r](const pc::Frame& f) { onFrame(r, f); });
    std::vector<std::string> args;
    if (delay >= 0 && bottom >= 0) args = {std::to_string(delay), std::to_string(bottom)};
    const int code = machine.run(demo::main, args);
    machine.onFrame(nullptr);
    current = nullptr;
    return code;
}

// Displayed frames of the current run so far.
EMSCRIPTEN_KEEPALIVE double egatorus_displayed() { return current ? double(current->displayed) : 0; }
// The adapter's frame rate of the current run, exactly as the beam gives it.
EMSCRIPTEN_KEEPALIVE double egatorus_frame_rate() { return current ? current->timing.frameRate.value() : 0; }

EMSCRIPTEN_KEEPALIVE void egatorus_key(int key) { control.keys.push_back(uint16_t(key)); }
EMSCRIPTEN_KEEPALIVE void egatorus_pause(int paused) { control.paused = paused != 0; }
EMSCRIPTEN_KEEPALIVE void egatorus_step() { ++control.steps; }
// Leaves the current run: a key the demo ends on, then flat out to its end.
EMSCRIPTEN_KEEPALIVE void egatorus_leave() {
    control.leaving = true;
    control.keys.push_back(pc::escapeKey);
}

} // extern "C"
