// egatorus: the demo in a window, or headless with captures. The host's own errors are
// one line on standard error and exit status 2 (a bad command line) or 1 (anything
// else); a demo that the machine had to stop is one line and status 3 (its stack
// overflowed) or 4 (it did not end after its key); otherwise the exit status is the
// demo's.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "demo/demo.h"
#include "host/cli/options.h"
#include "host/run/runner.h"
#include "host/run/setup.h"
#ifdef EGATORUS_WINDOW
#include "host/window/audio.h"
#include "host/window/window.h"
#endif

namespace {

int hostError(const std::string& line, int status = 1) {
    std::fprintf(stderr, "egatorus: %s\n", line.c_str());
    return status;
}

constexpr int stackOverflowStatus = 3;
constexpr int noEndStatus = 4;

// Whatever went to standard output must have arrived: a full disk or a closed pipe is
// an error of the run, not a silent loss.
bool standardOutputWritten() {
    std::cout.flush();
    return std::cout && std::fflush(stdout) == 0 && !std::ferror(stdout);
}

int standardOutputError() { return hostError(std::string("standard output: ") + std::strerror(errno ? errno : EIO)); }

// The counts the demo runs with, as it reads them from its arguments.
std::string countsOf(const host::Options& o) {
    uint16_t delay = 5200, bottom = 10400;
    if (o.demoArgs.size() == 2) {
        delay = demo::countFromArgument(o.demoArgs[0].c_str());
        bottom = demo::countFromArgument(o.demoArgs[1].c_str());
    }
    return "delayTime " + std::to_string(delay) + " and bottomTime " + std::to_string(bottom);
}

std::string stoppedWhy(const host::Options& o, const pc::RunStatus& s) {
    if (s.end == pc::RunEnd::NoEnd)
        return "the demo did not end within " + std::to_string(pc::defaultKeyGrace / pc::masterClockHz) +
               " s of machine time after its key; stopped";
    const std::string what = s.vector == 8 ? "timer interrupts" : "interrupts of vector " + std::to_string(s.vector);
    std::string line = "the demo's stack overflowed: " + what + " nested " + std::to_string(s.depth) + " deep";
    if (s.vector == 8) line += "; " + countsOf(o) + " are shorter than the handler";
    return line;
}

int finish(const host::Options& o, const host::RunResult& r) {
    const bool written = standardOutputWritten();
    if (o.stats) std::fputs(host::formatStats(r.stats).c_str(), stderr);
    if (r.status.end == pc::RunEnd::StackOverflow) return hostError(stoppedWhy(o, r.status), stackOverflowStatus);
    if (r.status.end == pc::RunEnd::NoEnd) return hostError(stoppedWhy(o, r.status), noEndStatus);
    if (!r.error.empty()) return hostError(r.error);
    if (!written) return standardOutputError();
    return r.exitCode;
}

int runHeadless(const host::Options& o) {
    host::Runner runner(host::setupFor(o));
    std::string error;
    if (!runner.prepare(&error)) return hostError(error);
    return finish(o, runner.run());
}

// No display: a short run that leaves a GIF and a PNG to look at instead, or only the
// outputs asked for when any was.
int runFallback(host::Options o, const std::string& why) {
    if (o.record.empty() && o.screenshot.empty()) {
        o.record = "egatorus.gif";
        o.screenshot = "egatorus.png";
    }
    if (!o.framesGiven) o.frames = host::fallbackFrames;
    std::fprintf(stderr, "egatorus: no display (%s); running headless for %lld frames instead\n", why.c_str(),
                 (long long)o.frames);
    o.headless = true;
    int status = runHeadless(o);
    if (status == 0) {
        const std::string wrote = o.record.empty()       ? o.screenshot
                                  : o.screenshot.empty() ? o.record
                                                         : o.record + " and " + o.screenshot;
        std::fprintf(stderr, "egatorus: wrote %s\n", wrote.c_str());
    }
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
    wo.blend = o.blend;
    wo.refreshHz = o.refresh;
    wo.ticksPerFrame = (o.ega ? pc::egaTiming : pc::vgaTiming).ticksPerFrame();
    std::string error;
    std::unique_ptr<host::Window> window = host::Window::open(wo, &error);
    if (!window) {
        if (o.windowAsked) return hostError(error);
        return runFallback(o, error);
    }
    if (!window->note().empty()) std::fprintf(stderr, "egatorus: %s\n", window->note().c_str());
    host::RunSetup s = host::setupFor(o);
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
    if (o.help || o.version) {
        std::fputs((o.help ? host::usageText() : host::versionText()).c_str(), stdout);
        return standardOutputWritten() ? 0 : standardOutputError();
    }
    host::installStopSignals();
    return o.headless ? runHeadless(o) : runWindow(o);
}
