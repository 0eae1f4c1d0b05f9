// The demo as a web page: the runner that every host uses, on the page's own thread,
// with the page as one more output. The machine gives the browser its turn whenever the
// pacer sleeps (emscripten_sleep, which unwinds the machine's stack to the event loop
// and winds it back when the timer fires) and, run flat out, every so often at a frame.
// The page draws the latest frame at its animation callbacks; paced by the frames' own
// end times against the browser's clock, a display of any refresh rate sees the
// adapter's rate of demo time.
//
// The script talks to this file only through the functions below. One run at a time:
// egatorus_run returns (its promise resolves) when the program's main has ended.
#include "host/web/glue.h"

#include <emscripten.h>

#include <cstdint>
#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include "host/outputs/hash.h"
#include "host/run/control.h"
#include "host/run/runner.h"
#include "host/web/sound_glue.h"

namespace {

// The page's side: a displayed frame to show (RGBA bytes at pixels, valid until the
// next call).
EM_JS(void, pageFrame, (double number, const uint8_t* pixels, const char* hash),
      { Module.onFrame(number, pixels, UTF8ToString(hash)); });

// What the script has asked for, read at every frame.
struct Control {
    bool paused = false;
    int steps = 0;        // frames still to show while paused
    bool flatOut = false; // no pacing, no drawing: a measurement
    bool leaving = false; // the run is being abandoned for a new one: a key, then flat out to its end
    int64_t stopAt = -1;  // the displayed frame to stop at, -1 none
    std::deque<uint16_t> keys;
};
Control control;

const host::HostedProgram* program = nullptr;

struct Run {
    host::Runner* runner;
    pc::Adapter adapter;
};
Run* current = nullptr;

#ifdef EGATORUS_WEB_ASYNCIFY
constexpr bool yields = true;
#else
constexpr bool yields = false; // a build for measuring only: it never gives the browser its turn
#endif

// The page as an output of the run: each displayed frame onto the canvas, the script's
// keys and buttons into the run.
class Page final : public host::Output {
  public:
    bool prepare(const host::RunContext&, std::string*) override {
        yieldedMs_ = emscripten_get_now();
        return true;
    }
    host::Needs needs() const override { return {.picture = true, .pacing = !control.flatOut}; }

    bool frame(const host::Displayed& d, std::string*) override {
        if (control.flatOut || control.leaving) return true;
        show(d);
        if (control.stopAt >= 0 && int64_t(d.index) >= control.stopAt) {
            control.paused = true;
            control.stopAt = -1;
        }
        // Paused, the machine waits here; when it goes on, the pacer finds the host's clock
        // far ahead and ties the two clocks again.
        while (control.paused && control.steps == 0 && !control.leaving) emscripten_sleep(20);
        if (control.steps > 0) --control.steps;
        return true;
    }

    void poll(host::RunControl& run) override {
        for (; !control.keys.empty(); control.keys.pop_front()) run.pressKey(control.keys.front());
        if (control.leaving && !left_) {
            left_ = true;
            run.requestStop();
            run.setPaced(false);
        }
        // Flat out, still the browser's turn now and then, so that the page answers.
        if (yields && (control.flatOut || control.leaving)) {
            if (emscripten_get_now() - yieldedMs_ > 50) {
                emscripten_sleep(0);
                yieldedMs_ = emscripten_get_now();
            }
        }
    }

    bool finish(const host::Ending&, std::string*) override { return true; }
    bool commit(std::string*) override { return true; }
    void discard() override {}

  private:
    void show(const host::Displayed& d) {
        const uint32_t* rgb = d.picture.rgb();
        for (int i = 0; i < pc::screenWidth * pc::screenHeight; ++i) {
            rgba_[4 * i + 0] = uint8_t(rgb[i] >> 16);
            rgba_[4 * i + 1] = uint8_t(rgb[i] >> 8);
            rgba_[4 * i + 2] = uint8_t(rgb[i]);
            rgba_[4 * i + 3] = 0xFF;
        }
        char hash[17];
        std::snprintf(hash, sizeof hash, "%016llx", (unsigned long long)host::frameHash(d.frame.rgb()));
        pageFrame(double(d.index), rgba_.data(), hash);
    }

    std::vector<uint8_t> rgba_ = std::vector<uint8_t>(pc::screenWidth * pc::screenHeight * 4);
    double yieldedMs_ = 0; // flat out: the last time the browser had its turn
    bool left_ = false;
};

} // namespace

namespace host::web {

void serve(const HostedProgram& p) { program = &p; }

} // namespace host::web

extern "C" {

// Runs the program on a new machine to its end; returns its exit code, or -1 when the
// machine had to stop it. ega: the EGA instead of the VGA; delay, bottom: the program's
// two counts (-1: its own defaults); stopAt: the displayed frame to stop at (paused), -1
// none; flatOut: stopAt frames as fast as it goes, nothing drawn.
EMSCRIPTEN_KEEPALIVE int egatorus_run(int ega, int delay, int bottom, int stopAt, int flatOut) {
    if (current || !program) return -2;
    control = {};
    control.stopAt = stopAt;
    control.flatOut = flatOut != 0;
    host::RunSetup s;
    s.program = *program;
    s.adapter = ega ? pc::Adapter::EGA : pc::Adapter::VGA;
    s.fm = false; // flat out, a machine without the card: the frames alone
    if (!control.flatOut) host::web::addSound(s);
    if (delay >= 0 && bottom >= 0) s.args = {std::to_string(delay), std::to_string(bottom)};
    if (control.flatOut) s.frames = stopAt;
    host::Runner runner(s);
    runner.add(std::make_unique<Page>());
    Run r{&runner, s.adapter};
    current = &r;
    const int code = runner.prepare(nullptr) ? runner.run().exitCode : -1;
    current = nullptr;
    return code;
}

// Displayed frames of the current run so far.
EMSCRIPTEN_KEEPALIVE double egatorus_displayed() { return current ? double(current->runner->displayed()) : 0; }
// The adapter's frame rate of the current run, exactly as the beam gives it.
EMSCRIPTEN_KEEPALIVE double egatorus_frame_rate() {
    return current ? pc::timingFacts(current->adapter).frameRate.value() : 0;
}
// The program's count i as it runs without arguments (the controls' first values); -1
// past its last.
EMSCRIPTEN_KEEPALIVE int egatorus_default_count(int i) {
    if (!program || !program->counts) return -1;
    const std::vector<host::ProgramCount> counts = program->counts({});
    return i >= 0 && size_t(i) < counts.size() ? int(counts[size_t(i)].value) : -1;
}

EMSCRIPTEN_KEEPALIVE void egatorus_key(int key) { control.keys.push_back(uint16_t(key)); }
EMSCRIPTEN_KEEPALIVE void egatorus_pause(int paused) { control.paused = paused != 0; }
EMSCRIPTEN_KEEPALIVE void egatorus_step() { ++control.steps; }
// Leaves the current run: a key the program ends on, then flat out to its end.
EMSCRIPTEN_KEEPALIVE void egatorus_leave() { control.leaving = true; }

} // extern "C"
