// egatorus: the demo in a window, or headless with captures. The host's own errors are
// one line on standard error and exit status 2 (a bad command line) or 1 (anything
// else); otherwise the exit status is the demo's.
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "demo/demo.h"
#include "host/options.h"
#include "host/runner.h"
#ifdef EGATORUS_WINDOW
#include "host/audio.h"
#include "host/window.h"
#endif

namespace {

int hostError(const std::string& line, int status = 1) {
    std::fprintf(stderr, "egatorus: %s\n", line.c_str());
    return status;
}

host::RunSetup setupFor(const host::Options& o) {
    host::RunSetup s;
    s.adapter = o.ega ? pc::Adapter::EGA : pc::Adapter::VGA;
    s.beam = o.referenceBeam ? pc::Beam::Reference : pc::Beam::Accelerated;
    s.program = demo::main;
    s.args = o.demoArgs;
    s.frames = o.frames;
    s.realtime = o.realtime;
    s.screenshot = o.screenshot;
    s.screenshotScale = o.screenshotScale;
    s.aspect = o.aspect;
    s.record = o.record;
    if (o.frameHashes) s.hashes = &std::cout;
    s.fm = o.fm;
    s.wav = o.wav;
    if (!o.music.empty()) {
        s.program = demo::mainWithMusic;
        s.args = {o.music, std::to_string(o.subsong)};
        s.args.insert(s.args.end(), o.demoArgs.begin(), o.demoArgs.end());
    }
    return s;
}

int finish(const host::Options& o, const host::RunResult& r) {
    std::cout.flush();
    if (o.stats) std::fputs(host::formatStats(r.stats).c_str(), stderr);
    if (!r.ok()) return hostError(r.error);
    return r.exitCode;
}

int runHeadless(const host::Options& o) {
    host::Runner runner(setupFor(o));
    std::string error;
    if (!runner.prepare(&error)) return hostError(error);
    return finish(o, runner.run());
}

// No display: a short run that leaves a GIF and a PNG to look at instead.
int runFallback(host::Options o, const std::string& why) {
    if (o.record.empty()) o.record = "egatorus.gif";
    if (o.screenshot.empty()) o.screenshot = "egatorus.png";
    if (!o.framesGiven) o.frames = host::fallbackFrames;
    std::fprintf(stderr, "egatorus: no display (%s); running headless for %lld frames instead\n", why.c_str(),
                 (long long)o.frames);
    o.headless = true;
    int status = runHeadless(o);
    if (status == 0) std::fprintf(stderr, "egatorus: wrote %s and %s\n", o.record.c_str(), o.screenshot.c_str());
    return status;
}

int runWindow(const host::Options& o) {
#ifdef EGATORUS_WINDOW
    if (!host::displayNamed()) {
        if (o.windowAsked) return hostError("no display for a window: neither DISPLAY nor WAYLAND_DISPLAY is set");
        return runFallback(o, "neither DISPLAY nor WAYLAND_DISPLAY is set");
    }
    host::WindowOptions wo;
    wo.scale = o.scale;
    wo.aspect = o.aspect;
    wo.fullscreen = o.fullscreen;
    wo.vsync = o.vsync;
    std::string error;
    std::unique_ptr<host::Window> window = host::Window::open(wo, &error);
    if (!window) {
        if (o.windowAsked) return hostError(error);
        return runFallback(o, error);
    }
    host::RunSetup s = setupFor(o);
    s.realtime = true;
    // The song through the audio device; without one the demo runs on in silence.
    std::unique_ptr<host::AudioOut> audio;
    if (!o.music.empty() && o.fm) {
        std::string why;
        audio = host::AudioOut::open(&why);
        if (!audio) std::fprintf(stderr, "egatorus: %s; the demo runs without sound\n", why.c_str());
        else s.audio = [a = audio.get()](const pc::AudioBlock& b) { a->push(b); };
    }
    host::Window* w = window.get();
    s.present = [w](const pc::Frame& f) { return w->present(f); };
    s.poll = [w](host::Runner& r) { w->poll(r); };
    host::Runner runner(s);
    if (!runner.prepare(&error)) return hostError(error);
    host::RunResult r = runner.run();
    if (audio && o.stats) std::fputs(host::formatAudioStats(audio->stats()).c_str(), stderr);
    audio.reset();
    window.reset();
    return finish(o, r);
#else
    if (o.windowAsked) return hostError("this build has no window (built without SDL2)");
    return runFallback(o, "this build has no window");
#endif
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    host::ParseResult p = host::parseOptions(args);
    if (!p.ok()) return hostError(p.error + "; see egatorus --help", 2);
    const host::Options& o = p.options;
    if (o.help) {
        std::fputs(host::usageText().c_str(), stdout);
        return 0;
    }
    if (o.version) {
        std::fputs(host::versionText().c_str(), stdout);
        return 0;
    }
    host::installStopSignals();
    return o.headless ? runHeadless(o) : runWindow(o);
}
