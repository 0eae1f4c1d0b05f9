// The demo as a web page: the runner that every host uses, on the page's own thread,
// with the page as one more output. The machine gives the browser its turn at one point
// only: where the program's own flow halts, no handler running (the demo's frame loop
// waiting for its flip). There the page's pacer sleeps (emscripten_sleep, which unwinds
// the stack to the event loop and winds it back when the sleep ends) until the browser's
// clock reaches the machine's next event, holds a paused frame, and, run flat out, gives
// the browser its turn every so often. That point is shallow: the page's run, the runner,
// the machine, the program's main and its halt, and only that chain is instrumented for
// the unwinding (asyncify.cmake); a sleep from anywhere else is refused (sleep.js).
// The page draws the latest frame at its animation callbacks; paced by the machine's
// clock against the browser's, a display of any refresh rate sees the adapter's rate of
// demo time.
//
// The study views are the native ones (host/views): a run that studies its frames reads
// the bus from the first frame on, as --timeline does, so that the paused frame's
// timeline and pages are those of the native run. A run can first pass over frames
// unpaced and undrawn (skipTo), which is how the page studies a frame it paused at
// without a study: the same setup again, up to that frame.
//
// The script talks to this file only through the functions below. One run at a time:
// egatorus_run returns (its promise resolves) when the program's main has ended.
#include "host/web/glue.h"

#include <emscripten.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "host/outputs/crt.h"
#include "host/outputs/drawn_rows.h"
#include "host/outputs/hash.h"
#include "host/run/control.h"
#include "host/run/pacer.h"
#include "host/run/runner.h"
#include "host/views/study.h"
#include "host/web/sound_glue.h"

namespace {

// The page's side: a displayed frame to show, the last of `made` frames made since the one
// sent before (width x height RGBA bytes at pixels, of which only rows [dirtyFrom, dirtyTo)
// differ from the picture sent before it). The bytes stay where they are for the module's
// life (canvasPicture, crtPicture): later frames change only the rows they send, so the
// script puts its canvas's rows from there.
EM_JS(void, pageFrame,
      (double number, int made, const uint8_t* pixels, int width, int height, int dirtyFrom, int dirtyTo),
      { Module.onFrame(number, made, pixels, width, height, dirtyFrom, dirtyTo); });
// The study views of the frame the machine is paused at, RGBA, valid until the machine
// goes on; writes: the frame's register writes and where the timeline shows them (JSON).
EM_JS(void, pageViews,
      (const uint8_t* timeline, int tw, int th, const uint8_t* pages, int pw, int ph, const char* writes),
      { Module.onViews(timeline, tw, th, pages, pw, ph, UTF8ToString(writes)); });

// What the script has asked for, read at every frame.
struct Control {
    bool paused = false;
    int steps = 0;        // frames still to show while paused
    bool flatOut = false; // no pacing, no drawing: a measurement
    bool leaving = false; // the run is being abandoned for a new one: a key, then flat out to its end
    int64_t stopAt = -1;  // the displayed frame to stop at, -1 none
    bool strip = false;   // the raster bars over the picture (a studied run)
    bool crt = false;     // the picture as the adapter's monitor showed it, 960 x 720
    std::deque<uint16_t> keys;
};
Control control;

// What the next run is asked for besides its setup.
struct NextRun {
    bool study = false;  // read the bus: the raster bars and the paused frame's views
    int64_t skipTo = -1; // the displayed frames before this one run unpaced and undrawn
};
NextRun next;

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

constexpr int pixels = pc::screenWidth * pc::screenHeight;

// The CRT's picture: the frame enlarged three times, 4:3, as the native window and
// screenshots show it at that scale.
constexpr int crtScale = host::crtMinScale;
constexpr int crtWidth = pc::screenWidth * crtScale, crtHeight = pc::screenHeight * 6 / 5 * crtScale;

void appendJson(std::string& out, const std::string& s) {
    out += '"';
    for (const char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        if (uint8_t(c) < 0x20) {
            char b[8];
            std::snprintf(b, sizeof b, "\\u%04x", unsigned(uint8_t(c)));
            out += b;
        } else {
            out += c;
        }
    }
    out += '"';
}

// A 0x00RRGGBB pixel as the canvas's four bytes red, green, blue and opaque, in one word
// (WebAssembly is little-endian: red in the low byte).
constexpr uint32_t rgbaWord(uint32_t c) { return 0xFF000000u | (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF); }

// Pixels [from, to) of a picture as the canvas's words: a loop of word operations, which
// the compiler makes four pixels wide.
void toRgba(const uint32_t* rgb, uint32_t* rgba, size_t from, size_t to) {
    for (size_t i = from; i < to; ++i) rgba[i] = rgbaWord(rgb[i]);
}

std::vector<uint8_t> rgbaOf(const host::Image& image) {
    std::vector<uint32_t> words(image.rgb.size());
    toRgba(image.rgb.data(), words.data(), 0, words.size());
    const auto* bytes = reinterpret_cast<const uint8_t*>(words.data());
    return std::vector<uint8_t>(bytes, bytes + words.size() * 4);
}

// Whether two rows of pixels are the same: every word's difference or'd together, with
// no early way out, so that the compiler makes the loop four words wide.
bool sameRow(const uint32_t* a, const uint32_t* b) {
    uint32_t differ = 0;
    for (int x = 0; x < pc::screenWidth; ++x) differ |= a[x] ^ b[x];
    return differ == 0;
}

// The pictures on the canvas, as its RGBA words: 320 x 200, and the CRT's 960 x 720 once
// it is asked for. They outlive the run that draws them, since the page's script reads
// the rows that changed straight from them at its next animation frame, which may come
// after the run has ended; the machine keeps them row for row as the frames it sent.
std::vector<uint32_t> canvasPicture(pixels), crtPicture;

// The page as an output of the run: each displayed frame onto the canvas, the script's
// keys and buttons into the run; and the machine's pacer, which sleeps only where the
// program halts (pc::Pacer::idle), never inside an operation. The pacer is the first base,
// so that the machine calls idle itself, not a thunk that would be one more function on
// the sleep's chain.
class Page final : public pc::Pacer, public host::Output {
  public:
    Page(bool study, int64_t skipTo, host::ViewNotes notes)
        : study_(study), skipTo_(skipTo), catchingUp_(skipTo > 0), notes_(std::move(notes)) {}

    bool prepare(const host::RunContext& run, std::string*) override {
        yieldedMs_ = emscripten_get_now();
        timing_ = run.timing;
        crtWeights_ = host::crtWeights(timing_.shownLines, crtHeight);
        return true;
    }
    // The runner's own pacing sleeps inside operations: the page paces the machine itself.
    host::Needs needs() const override { return {.picture = true, .study = study_}; }

    void compose(const host::Displayed& d, pc::Frame& picture) override {
        if (control.strip && d.study && !catchingUp_) picture = host::withStrip(picture, *d.study, timing_);
    }

    bool frame(const host::Displayed& d, std::string*) override {
        next_ = int64_t(d.index) + 1;
        if (control.flatOut || control.leaving || next_ < skipTo_) return true;
        show(d);
        if (int64_t(d.index) < skipTo_) return true; // the frame before the first shown: kept, not sent
        if (control.stopAt >= 0 && int64_t(d.index) >= control.stopAt) {
            control.paused = true;
            control.stopAt = -1;
        }
        // Paused, the machine holds this frame at its next halt: the page is told of it now,
        // before its views.
        if (control.paused) send();
        if (control.paused && control.steps == 0 && d.study) views(d);
        holding_ = control.paused;
        return true;
    }

    void poll(host::RunControl& run) override {
        if (!pacing_) { // the machine exists from the run's first frame on
            pacing_ = true;
            current->runner->pc().setPacer(this);
        }
        for (; !control.keys.empty(); control.keys.pop_front()) run.pressKey(control.keys.front());
        if (control.leaving && !left_) {
            left_ = true;
            run.requestStop();
        }
        if (catchingUp_ && next_ >= skipTo_ && !control.leaving) {
            catchingUp_ = false;
            clock_.restart(); // the machine's time has run ahead meanwhile
        }
    }

    // Inside operations the machine never sleeps.
    void sync(uint64_t) override {}
    // The program halts until the machine's clock reads wake: a frame held until the page
    // lets it go; paced, a sleep until the browser's clock reaches wake; unpaced, the
    // browser's turn now and then, so that the page answers.
    void idle(uint64_t, uint64_t wake) override {
        if (!yields) return;
        if (holding_) {
            while (control.paused && control.steps == 0 && !control.leaving) sleep(20);
            holding_ = false;
            if (control.steps > 0) --control.steps;
            clock_.restart(); // the machine's clock stood still meanwhile
        }
        if (control.flatOut || control.leaving || catchingUp_) {
            // Each turn costs a timer's few milliseconds, so four a second; the browser's
            // clock is read once a tenth of a second of machine time.
            if (wake - lookedAt_ < pc::masterClockHz / 10) return;
            lookedAt_ = wake;
            if (emscripten_get_now() - yieldedMs_ > 250) {
                sleep(0);
                yieldedMs_ = emscripten_get_now();
            }
            return;
        }
        const auto now = host::RealtimePacer::Clock::now();
        const auto ms = std::chrono::duration<double, std::milli>(clock_.hostTime(wake, now) - now).count();
        if (ms > 0) sleep(unsigned(std::ceil(ms)));
    }
    // The browser's turn. The page draws at its turns, so it hears of the frames made
    // meanwhile once, as it gets its turn: one call into the script a turn, not one a frame.
    // Inlined into idle, so that it is no function of its own on the sleep's chain.
    [[gnu::always_inline]] void sleep(unsigned ms) {
        send();
        emscripten_sleep(ms);
    }

    bool finish(const host::Ending&, std::string*) override { return true; }
    bool commit(std::string*) override { return true; }
    void discard() override {}

    std::string hash() const {
        if (!shown_.image) return "";
        char b[17];
        std::snprintf(b, sizeof b, "%016llx", (unsigned long long)host::frameHash(shown_.rgb()));
        return b;
    }
    // The picture sent before the last, as the page shows it (320 x 200, or the CRT's).
    const uint8_t* previous() {
        if (!crtSent_) {
            toRgba(previousRgb_.data(), previous_.data(), 0, pixels);
            return reinterpret_cast<const uint8_t*>(previous_.data());
        }
        crtPrevious_.resize(size_t(crtWidth) * crtHeight);
        drawCrt(previousRgb_.data(), crtPrevious_.data(), 0, crtHeight);
        return reinterpret_cast<const uint8_t*>(crtPrevious_.data());
    }

  private:
    // The picture beside the one before it: only the rows that changed are made into the
    // canvas's bytes and drawn again, as the native window presents only what changed.
    void show(const host::Displayed& d) {
        const uint32_t* picture = d.picture.rgb();
        // Kept only where the script may ask for its hash, the frame it holds: a kept frame
        // holds the adapter's line store, which the beam then has to copy for the next one.
        const bool held = control.paused || (control.stopAt >= 0 && int64_t(d.index) >= control.stopAt);
        shown_ = held ? d.frame : pc::Frame{};
        constexpr size_t row = pc::screenWidth;
        const uint64_t* stamps = d.picture.rowStamps();
        // A row with a stamp known to show what rgb_ holds is not read.
        const auto same = [&](int y) {
            return drawn_.unchanged(y, stamps,
                                    [&] { return sameRow(&picture[size_t(y) * row], &rgb_[size_t(y) * row]); });
        };
        int from = 0, to = pc::screenHeight;
        if (taken_) {
            while (from < to && same(from)) ++from;
            while (to > from && same(to - 1)) --to;
        }
        taken_ = true;
        for (int y = from; y < to; ++y) drawn_.drawn(y, stamps, false); // copied below
        // The frame before becomes the previous one: it differs from that only in its own
        // band, and the new frame from it only in this one, so only the two bands are copied.
        std::copy(rgb_.begin() + ptrdiff_t(bandFrom_ * row), rgb_.begin() + ptrdiff_t(bandTo_ * row),
                  previousRgb_.begin() + ptrdiff_t(bandFrom_ * row));
        std::copy(picture + size_t(from) * row, picture + size_t(to) * row, rgb_.begin() + ptrdiff_t(from * row));
        bandFrom_ = size_t(from);
        bandTo_ = size_t(to);
        toRgba(rgb_.data(), canvasPicture.data(), size_t(from) * row, size_t(to) * row); // row for row as rgb_
        if (!sent_) {                                                                    // the canvas has nothing yet
            from = 0;
            to = pc::screenHeight;
        }
        if (int64_t(d.index) < skipTo_) return;
        if (crtSent_ != control.crt) { // the other picture: sent whole
            from = 0;
            to = pc::screenHeight;
        }
        if (!control.crt) {
            crtSent_ = false;
            keep(d.index, canvasPicture.data(), pc::screenWidth, pc::screenHeight, from, to);
            sent_ = true;
            return;
        }
        // An output row reads only the frame's rows it covers: those over the rows that
        // changed are drawn again.
        crtPicture.resize(size_t(crtWidth) * crtHeight);
        const int crtFrom = from * crtHeight / pc::screenHeight;
        const int crtTo = to > from ? (to * crtHeight + pc::screenHeight - 1) / pc::screenHeight : crtFrom;
        drawCrt(rgb_.data(), crtPicture.data(), crtFrom, crtTo);
        keep(d.index, crtPicture.data(), crtWidth, crtHeight, crtFrom, crtTo);
        sent_ = crtSent_ = true;
    }

    // A frame for the page, told at its next turn (send): the rows that changed since the
    // page last heard are those of every frame kept meanwhile.
    void keep(uint64_t index, const uint32_t* pixels, int width, int height, int from, int to) {
        if (!pending_.made || pending_.width != width) { // the first since the page heard, or another picture
            pending_.from = from;
            pending_.to = to;
        } else if (to > from) {
            pending_.from = pending_.to > pending_.from ? std::min(pending_.from, from) : from;
            pending_.to = std::max(pending_.to, to);
        }
        pending_.index = index;
        pending_.pixels = pixels;
        pending_.width = width;
        pending_.height = height;
        ++pending_.made;
    }

  public:
    // The frames kept since the page last heard, told as the last of them.
    void send() {
        if (!pending_.made) return;
        const Pending p = pending_;
        pending_.made = 0;
        pageFrame(double(p.index), p.made, reinterpret_cast<const uint8_t*>(p.pixels), p.width, p.height, p.from, p.to);
    }

  private:
    // Rows [from, to) of the CRT's picture of the frame rgb, as host::enlargeCrt draws
    // them: each row at the frame's width, then every pixel three wide, as RGBA bytes
    // (WebAssembly is little-endian: red in a word's low byte).
    void drawCrt(const uint32_t* rgb, uint32_t* out, int from, int to) {
        constexpr int W = pc::screenWidth;
        uint32_t row[W], lit[W];
        for (int y = from; y < to; ++y) {
            host::resampleRow(rgb, W, pc::screenHeight, row, crtHeight, y);
            host::crtRow(row, W, lit, 0, W, crtWeights_[size_t(y)]);
            uint32_t* o = out + size_t(y) * crtWidth;
            for (int x = 0; x < W; ++x, o += crtScale) {
                const uint32_t c = lit[x];
                std::fill_n(o, crtScale, rgbaWord(c));
            }
        }
    }

    // The paused frame's timeline and pages as --timeline and --pages draw them, and its
    // register writes where the timeline's processor lane shows them.
    void views(const host::Displayed& d) {
        const host::Image timeline = host::drawTimeline(*d.study, timing_, notes_, int64_t(d.index));
        const host::Image pages =
            host::drawPages(d.frame, d.machine.snapshotPlanes(), timing_, int64_t(d.index), host::flippedTo(*d.study));
        timeline_ = rgbaOf(timeline);
        pages_ = rgbaOf(pages);
        const host::TimelineLayout layout = host::timelineLayout(timing_, notes_);
        const uint64_t perLine = timing_.ticksPerFrame / uint64_t(timing_.linesPerFrame);
        const uint64_t start = d.study->startTick, end = start + timing_.ticksPerFrame;
        std::string json = "{\"lines\":" + std::to_string(timing_.linesPerFrame) +
                           ",\"firstShown\":" + std::to_string(timing_.firstShownLine) +
                           ",\"rowRepeat\":" + std::to_string(timing_.rowRepeat) +
                           ",\"chartY\":" + std::to_string(layout.chartY) +
                           ",\"pixelsPerLine\":" + std::to_string(layout.pixelsPerLine) +
                           ",\"laneX\":" + std::to_string(layout.laneX) +
                           ",\"laneWidth\":" + std::to_string(layout.laneWidth) + ",\"writes\":[";
        bool first = true;
        for (const host::RegisterEvent& e : d.study->events) {
            if (e.tick() < start || e.tick() >= end) continue;
            const int line = int((e.tick() - start) / perLine);
            json += first ? "{" : ",{";
            first = false;
            json += "\"line\":" + std::to_string(line) +
                    ",\"x\":" + std::to_string(layout.xOf(e.tick(), start, perLine)) + ",\"text\":";
            appendJson(json, "line " + std::to_string(line) + ": " + pc::describe(e.record));
            json += "}";
        }
        json += "]}";
        pageViews(timeline_.data(), timeline.width, timeline.height, pages_.data(), pages.width, pages.height,
                  json.c_str());
    }

    const bool study_;
    const int64_t skipTo_;
    bool catchingUp_; // passing over the frames before skipTo_, unpaced
    const host::ViewNotes notes_;
    pc::TimingFacts timing_{};
    std::vector<uint32_t> previous_ = std::vector<uint32_t>(pixels); // previousRgb_'s as RGBA, when asked for
    std::vector<uint32_t> rgb_ = std::vector<uint32_t>(pixels), previousRgb_ = std::vector<uint32_t>(pixels);
    std::vector<host::CrtWeights> crtWeights_;
    std::vector<uint32_t> crtPrevious_; // the CRT's picture before, made when asked for
    bool crtSent_ = false;              // the last picture sent was the CRT's
    bool sent_ = false;                 // a frame has gone to the page: the next is told only what changed
    bool taken_ = false;                // rgb_ holds a frame
    host::DrawnRows drawn_;             // the row stamps known to show its rows
    struct Pending {                    // the frames kept for the page since it last heard
        int made = 0;
        uint64_t index = 0;
        const uint32_t* pixels = nullptr;
        int width = 0, height = 0, from = 0, to = 0;
    } pending_;
    size_t bandFrom_ = 0, bandTo_ = 0; // the rows in which rgb_ differs from previousRgb_
    pc::Frame shown_;                  // the adapter's own frame shown and held, for its hash
    int64_t next_ = 0;                 // the next displayed frame's number
    std::vector<uint8_t> timeline_, pages_;
    double yieldedMs_ = 0;  // flat out: the last time the browser had its turn
    uint64_t lookedAt_ = 0; // flat out: the machine's time the browser's clock was last read at
    bool left_ = false;
    bool pacing_ = false;       // the machine has this page as its pacer
    bool holding_ = false;      // paused at the frame shown last: held at the next halt
    host::RealtimePacer clock_; // the machine's clock against the browser's (only its hostTime)
};

Page* page = nullptr;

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
    const bool strip = control.strip, crt = control.crt;
    control = {};
    control.stopAt = stopAt;
    control.flatOut = flatOut != 0;
    control.strip = strip;
    control.crt = crt;
    host::RunSetup s;
    s.program = *program;
    s.adapter = ega ? pc::Adapter::EGA : pc::Adapter::VGA;
    s.fm = false; // flat out, a machine without the card: the frames alone
    if (!control.flatOut) host::web::addSound(s);
    if (delay >= 0 && bottom >= 0) s.args = {std::to_string(delay), std::to_string(bottom)};
    if (control.flatOut) s.frames = stopAt;
    host::Runner runner(s);
    const NextRun asked = next;
    next = {};
    auto output = std::make_unique<Page>(asked.study, asked.skipTo,
                                         s.program.viewNotes ? s.program.viewNotes(s.args) : host::ViewNotes{});
    page = output.get();
    runner.add(std::move(output));
    Run r{&runner, s.adapter};
    current = &r;
    const int code = runner.prepare(nullptr) ? runner.run().exitCode : -1;
    page->send(); // the last frames, made after the machine's last turn
    current = nullptr;
    page = nullptr;
    return code;
}

// For the next run: study its frames (the raster bars, the paused frame's views) and
// pass over the displayed frames before skipTo unpaced and undrawn (-1: none).
EMSCRIPTEN_KEEPALIVE void egatorus_next_run(int study, int skipTo) { next = {study != 0, skipTo}; }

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
// The hash of the adapter's frame last shown, as --frame-hashes writes it; the empty
// string before the first. Valid until the next call.
EMSCRIPTEN_KEEPALIVE const char* egatorus_frame_hash() {
    static std::string line;
    line = page ? page->hash() : "";
    return line.c_str();
}
// The RGBA picture shown before the one on the canvas, while the machine is paused.
EMSCRIPTEN_KEEPALIVE const uint8_t* egatorus_previous_picture() { return page ? page->previous() : nullptr; }

EMSCRIPTEN_KEEPALIVE void egatorus_key(int key) { control.keys.push_back(uint16_t(key)); }
EMSCRIPTEN_KEEPALIVE void egatorus_pause(int paused) { control.paused = paused != 0; }
EMSCRIPTEN_KEEPALIVE void egatorus_step() { ++control.steps; }
// The raster bars over the picture, in a run that studies its frames.
EMSCRIPTEN_KEEPALIVE void egatorus_strip(int on) { control.strip = on != 0; }
// The CRT's look from the next frame shown on (a picture of 960 x 720).
EMSCRIPTEN_KEEPALIVE void egatorus_crt(int on) { control.crt = on != 0; }
// Leaves the current run: a key the program ends on, then flat out to its end.
EMSCRIPTEN_KEEPALIVE void egatorus_leave() { control.leaving = true; }

} // extern "C"
