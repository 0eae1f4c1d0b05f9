// The window (host/window/): every displayed frame presented as the machine finishes it,
// the host's keystrokes to the BIOS, and with a song the sound to the audio device. A
// run that is not headless has one; where the host has no display it goes headless
// instead, unless the window was asked for by name. The host's own keys (under Right
// Ctrl, host/window/keyboard.h) pause and step the machine, take screenshots, show the
// raster bars and set the sound; every other key is the demo's.
#include <sys/stat.h>

#include <algorithm>

#include "host/outputs/crt.h"
#include "host/outputs/output_file.h"
#include "host/outputs/outputs.h"
#include "host/outputs/png.h"
#include "host/outputs/scale.h"
#include "host/run/control.h"
#include "host/run/runner.h"
#include "host/views/study.h"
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
    int volume = 100;   // the sound's loudness through the audio device, 0 to 100
    bool mute = false;

    const char* name() const override { return "window"; }
    std::unique_ptr<Output> make(const RunSetup& setup) const override;
    std::string check(const RunSetup& setup) const override {
        if (refresh != 0 && !blend) return "--refresh is the display's rate for --blend, and needs it";
        if (setup.headless && blend)
            return "--blend blends for the window's display, and a headless run has none (a video blends with "
                   "--fps N)";
        if (setup.headless && asked)
            return "a headless run shows no window: drop --window, --scale, --fullscreen and --vsync";
        if (setup.headless && (volume != 100 || mute))
            return "--volume and --mute set the window's sound, and a headless run plays none (its files keep the "
                   "machine's sound as it is)";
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
        if (volume != 100) args.insert(args.end(), {"--volume", std::to_string(volume)});
        if (mute) args.push_back("--mute");
        if (asked && !scale && !fullscreen && !vsync) args.push_back("--window");
    }
};

class WindowOutput final : public Output {
  public:
    WindowOutput(const WindowRequest& request, bool aspect, bool sound, bool crt)
        : request_(request), aspect_(aspect), sound_(sound), crt_(crt) {}

    bool prepare(const RunContext& run, std::string* error) override;
    bool unavailable() const override { return unavailable_; }
    Needs needs() const override;
    bool frame(const Displayed& d, std::string* error) override;
    void poll(RunControl& control) override;
    void compose(const Displayed& d, pc::Frame& picture) override;
    bool showRasterBars(bool shown) override;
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
    const bool aspect_, sound_, crt_;
    bool unavailable_ = false;
    uint64_t presented_ = 0;
    ShowClock clock_; // the presented frames
    pc::TimingFacts timing_{};
    bool strip_ = false; // the raster bars, when no output of their own draws them
#ifdef EGATORUS_WINDOW
    void take(const Window::Events& events, RunControl& control);
    void screenshot();
    void restatus(RunControl& control);

    std::function<void(const std::string&)> note_;
    bool paused_ = false, step_ = false, muted_ = false;
    int volume_ = 100;
    std::string message_; // the last key's word in the title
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
    if (run.setup.crt) wo.crtLines = run.timing.shownLines;
    std::string why;
    window_ = Window::open(wo, &why);
    if (!window_) return none(why, why, error);
    timing_ = run.timing;
    note_ = run.setup.note;
    if (note_ && !window_->note().empty()) note_(window_->note());
    volume_ = request_.volume;
    muted_ = request_.mute;
    // The song through the audio device; without one the demo runs on in silence.
    if (sound_) {
        audio_ = AudioOut::open(&why);
        heard_ = bool(audio_);
        if (!audio_ && note_) note_(why + "; the demo runs without sound");
        if (audio_) {
            audio_->setVolume(volume_);
            audio_->setMuted(muted_);
        }
    }
    return true;
}

Needs WindowOutput::needs() const {
    return {.picture = true, .study = strip_, .sound = bool(audio_), .pacing = true, .rasterBars = strip_};
}

// The window keeps the pixels of the frame for a screenshot, never the frame itself: a
// frame held past the next one's start makes the adapter copy its whole store.
bool WindowOutput::frame(const Displayed& d, std::string*) {
    if (window_ && window_->present(d.picture)) {
        ++presented_;
        clock_.shown(ShowClock::Clock::now());
    }
    return true;
}

void WindowOutput::compose(const Displayed& d, pc::Frame& picture) {
    if (strip_ && d.study) picture = withStrip(picture, *d.study, timing_);
}

bool WindowOutput::showRasterBars(bool shown) {
    strip_ = shown;
    return true;
}

// The host's keys at every frame; paused, the machine waits here, in this frame's poll,
// until the run goes on (or one frame more is asked for: then the next frame's poll
// holds it again). Its time stands still meanwhile, and the pacer takes it up again from
// the moment it goes on.
void WindowOutput::poll(RunControl& control) {
    if (!window_) return;
    take(window_->poll(control), control);
    bool held = false;
    while (paused_ && !step_ && !control.stopRequested() && !stopSignalled) {
        if (!held && audio_) audio_->hold();
        held = true;
        take(window_->wait(control, 100), control);
    }
    step_ = false;
    if (held) control.heldUntilNow();
}

void WindowOutput::take(const Window::Events& events, RunControl& control) {
    if (events.keys.empty() && !events.toDemo) return;
    if (events.toDemo) paused_ = false; // the demo takes its key, and ends as on the PC
    for (const HostKey key : events.keys) {
        message_.clear();
        switch (key) {
        case HostKey::None: break;
        case HostKey::Fullscreen: window_->toggleFullscreen(); break;
        case HostKey::Pause: paused_ = !paused_; break;
        case HostKey::Step:
            // Running, the first step holds the machine; held, it lets one frame through.
            if (paused_)
                step_ = true;
            else
                paused_ = true;
            break;
        case HostKey::Screenshot: screenshot(); break;
        case HostKey::RasterBars:
            if (!control.showRasterBars(!control.rasterBarsShown())) message_ = "no raster bars in this run";
            break;
        case HostKey::Blend: window_->toggleBlend(&message_); break;
        case HostKey::Mute: muted_ = !muted_; break;
        case HostKey::VolumeUp: volume_ = std::min(100, volume_ + 10); break;
        case HostKey::VolumeDown: volume_ = std::max(0, volume_ - 10); break;
        case HostKey::Quit:
            paused_ = false;
            control.requestStop();
            break;
        }
    }
    if (audio_) {
        audio_->setVolume(volume_);
        audio_->setMuted(muted_);
    }
    restatus(control);
}

// The state in the window's title, and the overlay's line while paused.
void WindowOutput::restatus(RunControl& control) {
    std::vector<std::string> parts;
    if (paused_) parts.push_back("paused");
    if (control.rasterBarsShown()) parts.push_back("raster bars");
    if (window_->blending()) parts.push_back("blend");
    if (muted_)
        parts.push_back("muted");
    else if (volume_ != 100)
        parts.push_back("volume " + std::to_string(volume_));
    if (!message_.empty()) parts.push_back(message_);
    std::string status;
    for (const std::string& p : parts) status += (status.empty() ? "" : ", ") + p;
    window_->setStatus(status, paused_);
}

// The picture as the window shows it, at its whole scale, into the first free name of the
// current folder; never over a file that is there.
void WindowOutput::screenshot() {
    constexpr int w = pc::screenWidth, h = pc::screenHeight;
    const uint32_t* rgb = window_->lastFrame();
    if (!rgb) {
        message_ = "no frame to take yet";
        return;
    }
    std::string name;
    for (int n = 1;; ++n) {
        name = "egatorus-shot-" + std::to_string(n) + ".png";
        struct stat st {};
        if (::lstat(name.c_str(), &st) != 0) break;
    }
    const int scale = std::max(1, window_->wholeScale());
    const Image shot = crt_ && scale >= crtMinScale ? enlargeCrt(rgb, scale, timing_.shownLines)
                       : scale > 1                  ? enlarge(rgb, w, h, scale, aspect_)
                                                    : Image{w, h, std::vector<uint32_t>(rgb, rgb + w * h)};
    OutputFile file;
    std::string error;
    if (!file.create(name, &error, Existing::Keep) || !writePngFile(file, shot, "", &error) || !file.commit(&error)) {
        message_ = "no screenshot";
        if (note_) note_(error);
        return;
    }
    message_ = "wrote " + name;
    if (note_) note_("wrote " + name + " (" + std::to_string(shot.width) + " x " + std::to_string(shot.height) + ")");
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
void WindowOutput::compose(const Displayed&, pc::Frame&) {}
bool WindowOutput::showRasterBars(bool) { return false; }
bool WindowOutput::sound(const pc::AudioBlock&, std::string*) { return true; }
bool WindowOutput::finish(const Ending&, std::string*) { return true; }
void WindowOutput::addStats(Stats&) const {}

#endif

std::unique_ptr<Output> WindowRequest::make(const RunSetup& setup) const {
    return std::make_unique<WindowOutput>(*this, setup.aspect, !setup.song.empty() && setup.fm, setup.crt);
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
    {"volume", OptionKind::Value, "N", nullptr, OptionGroup::Window,
     "the song's loudness in the window, 0 to 100 (default 100;\n"
     "files keep the machine's sound as it is)",
     [](Line& c, Value v) -> std::string {
         int64_t n = 0;
         if (!parseCount(v, 0, 100, n)) return needsValue("--volume", "a whole number from 0 to 100", v);
         c.request<WindowRequest>().volume = int(n);
         return "";
     }},
    {"crt", OptionKind::Flag, "", nullptr, OptionGroup::Both,
     "the monitor's look: a VGA's fine lines between its 400\n"
     "double-scanned lines, an EGA's 200 scan lines, a little\n"
     "bloom, 4:3; in the window, the MP4 and --screenshot-scale\n"
     "from 3 up (960 x 720): smaller pictures, the GIF and the\n"
     "lossless files stay exact, and so do the frame hashes",
     [](Line& c, Value) -> std::string {
         c.setup.crt = true;
         return "";
     },
     [](const Line& c) -> std::string {
         return c.setup.aspect ? "" : "--crt shows the monitor's 4:3 picture: drop --no-aspect";
     }},
    {"mute", OptionKind::Flag, "", nullptr, OptionGroup::Window, "start with the window's sound off (Right Ctrl + M)",
     [](Line& c, Value) -> std::string {
         c.request<WindowRequest>().mute = true;
         return "";
     }},
};

// A run that is not headless has a window.
void complete(Line& c) {
    if (!c.setup.headless) c.request<WindowRequest>();
}

} // namespace

const OutputOptions windowOutput{rows, complete};

const char* const windowKeysHelp =
    "Keys in the window: every key goes to the demo (and ends it, as on the PC) but those\n"
    "held with Right Ctrl, which are the host's: F (or Enter) fullscreen, also Alt+Enter;\n"
    "P pause and resume; N one frame on while paused; S a screenshot as the window shows\n"
    "it, to egatorus-shot-N.png in the current folder; R the raster bars; B the blend\n"
    "(a known refresh rate); M mute; - and + the volume; Q quit (exit 0). Held alone,\n"
    "Right Ctrl lists them over the picture.\n";

} // namespace host
