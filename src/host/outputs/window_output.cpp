// The window (host/window/): every displayed frame presented as the machine finishes it,
// the host's keystrokes to the BIOS, and with a song the sound to the audio device. A
// run that is not headless has one; where the host has no display it goes headless
// instead, unless the window was asked for by name.
#include "host/outputs/outputs.h"
#include "host/run/control.h"
#ifdef EGATORUS_WINDOW
#include "host/window/audio.h"
#include "host/window/window.h"
#endif

namespace host {

namespace {

struct WindowRequest final : OutputRequest {
    int scale = 0; // 0: the largest that fits the desktop
    bool fullscreen = false;
    bool vsync = false;
    bool blend = false; // each vsync'd present the blend of the adapter frames it stands for
    int refresh = 0;    // --blend: the display's refresh rate; 0: as SDL reports it
    bool asked = false; // a window option was given: no silent headless fallback

    const char* name() const override { return "window"; }
    std::unique_ptr<Output> make(const RunSetup& setup) const override;
    std::string check(const RunSetup& setup) const override {
        if (refresh != 0 && !blend) return "--refresh is the display's rate for --blend, and needs it";
        if (setup.headless && blend)
            return "--blend blends for the window's display, and a headless run has none (a video blends with "
                   "--fps N)";
        if (setup.headless && asked)
            return "a headless run shows no window: drop --window, --scale, --fullscreen and --vsync";
        return "";
    }
    void describe(std::vector<std::string>& args) const override {
        if (scale) args.insert(args.end(), {"--scale", std::to_string(scale)});
        if (fullscreen) args.push_back("--fullscreen");
        if (blend)
            args.push_back("--blend");
        else if (vsync)
            args.push_back("--vsync");
        if (refresh) args.insert(args.end(), {"--refresh", std::to_string(refresh)});
        if (asked && !scale && !fullscreen && !vsync) args.push_back("--window");
    }
};

class WindowOutput final : public Output {
  public:
    WindowOutput(const WindowRequest& request, bool aspect, bool sound)
        : request_(request), aspect_(aspect), sound_(sound) {}

    bool prepare(const RunContext& run, std::string* error) override;
    bool unavailable() const override { return unavailable_; }
    Needs needs() const override;
    bool frame(const Displayed& d, std::string* error) override;
    void poll(RunControl& control) override;
    bool sound(const pc::AudioBlock& b, std::string* error) override;
    bool finish(const Ending&, std::string*) override;
    bool commit(std::string*) override { return true; }
    void discard() override { finish({}, nullptr); }
    void addStats(Stats& s) const override;

  private:
    // No window on this host: an error when one was asked for by name, else the reason
    // the run goes headless instead.
    bool none(const std::string& whenAsked, const std::string& why, std::string* error) {
        unavailable_ = !request_.asked;
        if (error) *error = request_.asked ? whenAsked : why;
        return false;
    }

    const WindowRequest request_;
    const bool aspect_, sound_;
    bool unavailable_ = false;
    uint64_t presented_ = 0;
    ShowClock clock_; // the presented frames
#ifdef EGATORUS_WINDOW
    std::unique_ptr<Window> window_;
    std::unique_ptr<AudioOut> audio_;
    bool heard_ = false; // the audio device was open
    AudioStats audioStats_;
#endif
};

#ifdef EGATORUS_WINDOW

bool WindowOutput::prepare(const RunContext& run, std::string* error) {
    if (!displayNamed())
        return none("no display for a window: neither DISPLAY nor WAYLAND_DISPLAY is set",
                    "neither DISPLAY nor WAYLAND_DISPLAY is set", error);
    WindowOptions wo;
    wo.scale = request_.scale;
    wo.aspect = aspect_;
    wo.fullscreen = request_.fullscreen;
    wo.vsync = request_.vsync;
    wo.blend = request_.blend;
    wo.refreshHz = request_.refresh;
    wo.ticksPerFrame = run.timing.ticksPerFrame;
    std::string why;
    window_ = Window::open(wo, &why);
    if (!window_) return none(why, why, error);
    if (run.setup.note && !window_->note().empty()) run.setup.note(window_->note());
    // The song through the audio device; without one the demo runs on in silence.
    if (sound_) {
        audio_ = AudioOut::open(&why);
        heard_ = bool(audio_);
        if (!audio_ && run.setup.note) run.setup.note(why + "; the demo runs without sound");
    }
    return true;
}

Needs WindowOutput::needs() const { return {.picture = true, .sound = bool(audio_), .pacing = true}; }

bool WindowOutput::frame(const Displayed& d, std::string*) {
    if (window_ && window_->present(d.picture)) {
        ++presented_;
        clock_.shown(ShowClock::Clock::now());
    }
    return true;
}

void WindowOutput::poll(RunControl& control) {
    if (window_) window_->poll(control);
}

bool WindowOutput::sound(const pc::AudioBlock& b, std::string*) {
    if (audio_) audio_->push(b);
    return true;
}

// The run is over: the device and the window close before the run's last words.
bool WindowOutput::finish(const Ending&, std::string*) {
    if (audio_) audioStats_ = audio_->stats();
    audio_.reset();
    window_.reset();
    return true;
}

void WindowOutput::addStats(Stats& s) const {
    s.window = true;
    s.presented = presented_;
    s.rate = clock_.rate();
    s.longestGap = clock_.longestGap();
    if (heard_) s.lines.push_back(formatAudioStats(audioStats_));
}

#else

bool WindowOutput::prepare(const RunContext&, std::string* error) {
    return none("this build has no window (built without SDL2)", "this build has no window", error);
}
Needs WindowOutput::needs() const { return {}; }
bool WindowOutput::frame(const Displayed&, std::string*) { return true; }
void WindowOutput::poll(RunControl&) {}
bool WindowOutput::sound(const pc::AudioBlock&, std::string*) { return true; }
bool WindowOutput::finish(const Ending&, std::string*) { return true; }
void WindowOutput::addStats(Stats&) const {}

#endif

std::unique_ptr<Output> WindowRequest::make(const RunSetup& setup) const {
    return std::make_unique<WindowOutput>(*this, setup.aspect, !setup.song.empty() && setup.fm);
}

using Line = CommandLine;
using Value = const std::string&;

// Every window option but --refresh (which needs --blend) and --no-aspect (which shapes
// the enlarged screenshot too) asks for a window by name.
WindowRequest& asked(Line& c) {
    WindowRequest& w = c.request<WindowRequest>();
    w.asked = true;
    return w;
}

const OptionRow rows[] = {
    {"scale", OptionKind::Value, "N", nullptr, OptionGroup::Window,
     "window size: N times 320 x 240 (default: fits the desktop)",
     [](Line& c, Value v) -> std::string {
         int64_t n = 0;
         if (!parseCount(v, 1, maxScale, n))
             return needsValue("--scale", "a whole number from 1 to " + std::to_string(maxScale), v);
         asked(c).scale = int(n);
         return "";
     }},
    {"fullscreen", OptionKind::Flag, "", nullptr, OptionGroup::Window, "fill the screen",
     [](Line& c, Value) -> std::string {
         asked(c).fullscreen = true;
         return "";
     }},
    {"no-aspect", OptionKind::Flag, "", nullptr, OptionGroup::Window,
     "square pixels (320 x 200 per scale step), also for\n--screenshot-scale",
     [](Line& c, Value) -> std::string {
         c.setup.aspect = false;
         return "";
     }},
    {"vsync", OptionKind::Flag, "", nullptr, OptionGroup::Window,
     "present in step with the display (drops frames on 60 Hz)",
     [](Line& c, Value) -> std::string {
         asked(c).vsync = true;
         return "";
     }},
    {"blend", OptionKind::Flag, "", nullptr, OptionGroup::Window,
     "with vsync (implied), each present the time-weighted blend\n"
     "of the adapter frames it stands for: smooth on any display",
     [](Line& c, Value) -> std::string {
         WindowRequest& w = asked(c);
         w.blend = w.vsync = true; // in step with the display, or nothing
         return "";
     }},
    {"refresh", OptionKind::Value, "N", nullptr, OptionGroup::Window,
     "... the display's refresh rate, N Hz, where SDL knows none\n"
     "(Xvfb) or a wrong one (default: as SDL reports it)",
     [](Line& c, Value v) -> std::string {
         int64_t n = 0;
         if (!parseCount(v, 1, maxFps, n))
             return needsValue(
                 "--refresh", "the display's refresh rate, a whole number of hertz from 1 to " + std::to_string(maxFps),
                 v);
         c.request<WindowRequest>().refresh = int(n);
         return "";
     }},
    {"window", OptionKind::Flag, "", nullptr, OptionGroup::Window, "a window or an error, never the headless fallback",
     [](Line& c, Value) -> std::string {
         asked(c);
         return "";
     }},
};

// A run that is not headless has a window.
void complete(Line& c) {
    if (!c.setup.headless) c.request<WindowRequest>();
}

} // namespace

const OutputOptions windowOutput{rows, complete};

} // namespace host
