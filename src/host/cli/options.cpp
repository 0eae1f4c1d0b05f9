#include "host/cli/options.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <filesystem>
#include <limits>

#ifndef EGATORUS_VERSION
#define EGATORUS_VERSION "0"
#endif

namespace host {

namespace {

// A whole decimal number in [lo, hi], nothing before or after it.
bool parseCount(const std::string& s, int64_t lo, int64_t hi, int64_t& out) {
    int64_t v = 0;
    const char* end = s.data() + s.size();
    auto [p, ec] = std::from_chars(s.data(), end, v);
    if (ec != std::errc() || p != end || s.empty() || v < lo || v > hi) return false;
    out = v;
    return true;
}

enum class Kind { Flag, Value };

struct OptionDef {
    const char* name;
    Kind kind;
};

constexpr OptionDef optionDefs[] = {
    {"help", Kind::Flag},       {"version", Kind::Flag},         {"headless", Kind::Flag},
    {"realtime", Kind::Flag},   {"frames", Kind::Value},         {"screenshot", Kind::Value},
    {"screenshot-scale", Kind::Value}, {"record", Kind::Value},  {"frame-hashes", Kind::Flag},
    {"stats", Kind::Flag},      {"ega", Kind::Flag},             {"reference-beam", Kind::Flag},
    {"no-aspect", Kind::Flag},  {"scale", Kind::Value},          {"fullscreen", Kind::Flag},
    {"vsync", Kind::Flag},      {"window", Kind::Flag},
    {"music", Kind::Value},     {"subsong", Kind::Value},        {"wav", Kind::Value},
    {"no-fm", Kind::Flag},      {"record-scale", Kind::Value},   {"lossless", Kind::Flag},
    {"fps", Kind::Value},       {"timeline", Kind::Value},       {"timeline-frame", Kind::Value},
    {"raster-bars", Kind::Flag}, {"pages", Kind::Value},         {"pages-frame", Kind::Value},
    {"blend", Kind::Flag},
    {"refresh", Kind::Value},
};

const OptionDef* findOption(const std::string& name) {
    for (const auto& s : optionDefs)
        if (name == s.name) return &s;
    return nullptr;
}

// Applies one option; returns an error line or "".
std::string apply(Options& o, const std::string& name, const std::string& value) {
    const std::string opt = "--" + name;
    int64_t n = 0;
    if (name == "help") o.help = true;
    else if (name == "version") o.version = true;
    else if (name == "headless") o.headless = true;
    else if (name == "realtime") o.realtime = true;
    else if (name == "frame-hashes") o.frameHashes = true;
    else if (name == "stats") o.stats = true;
    else if (name == "ega") o.ega = true;
    else if (name == "reference-beam") o.referenceBeam = true;
    else if (name == "no-aspect") o.aspect = false;
    else if (name == "fullscreen") o.fullscreen = o.windowAsked = true;
    else if (name == "vsync") o.vsync = o.windowAsked = true;
    else if (name == "window") o.windowAsked = true;
    else if (name == "blend") o.blend = o.vsync = o.windowAsked = true; // in step with the display, or nothing
    else if (name == "refresh") {
        if (!parseCount(value, 1, maxFps, n))
            return opt + " needs the display's refresh rate, a whole number of hertz from 1 to " +
                   std::to_string(maxFps) + " (got \"" + value + "\")";
        o.refresh = int(n);
    }
    else if (name == "frames") {
        if (!parseCount(value, 1, std::numeric_limits<int64_t>::max(), n))
            return opt + " needs a whole number of frames, 1 or more (got \"" + value + "\")";
        o.frames = n;
        o.framesGiven = true;
    } else if (name == "scale") {
        if (!parseCount(value, 1, maxScale, n))
            return opt + " needs a whole number from 1 to " + std::to_string(maxScale) + " (got \"" +
                   value + "\")";
        o.scale = int(n);
        o.windowAsked = true;
    } else if (name == "screenshot-scale") {
        if (!parseCount(value, 1, maxScale, n))
            return opt + " needs a whole number from 1 to " + std::to_string(maxScale) + " (got \"" +
                   value + "\")";
        o.screenshotScale = int(n);
    } else if (name == "music" || name == "wav") {
        if (value.empty()) return opt + " needs a file name";
        (name == "music" ? o.music : o.wav) = value;
    } else if (name == "subsong") {
        if (!parseCount(value, 0, 255, n)) return opt + " needs a subsong number from 0 to 255 (got \"" + value + "\")";
        o.subsong = int(n);
    } else if (name == "record-scale") {
        if (!parseCount(value, 1, maxScale, n))
            return opt + " needs a whole number from 1 to " + std::to_string(maxScale) + " (got \"" +
                   value + "\")";
        o.recordScale = int(n);
    } else if (name == "lossless") {
        o.lossless = true;
    } else if (name == "fps") {
        if (value == "native") o.fps = 0;
        else if (parseCount(value, 1, maxFps, n)) o.fps = int(n);
        else return opt + " needs native or a whole number of frames per second from 1 to " + std::to_string(maxFps) +
                    " (got \"" + value + "\")";
    } else if (name == "timeline-frame" || name == "pages-frame") {
        if (!parseCount(value, 0, std::numeric_limits<int64_t>::max() - 1, n))
            return opt + " needs a displayed frame's number, 0 or more (got \"" + value + "\")";
        (name == "timeline-frame" ? o.timelineFrame : o.pagesFrame) = n;
        if (name == "timeline-frame") o.timelineFrameGiven = true;
    } else if (name == "raster-bars") {
        o.rasterBars = true;
    } else if (name == "timeline" || name == "pages") {
        if (value.empty()) return opt + " needs a file name";
        (name == "timeline" ? o.timeline : o.pages) = value;
    } else if (name == "no-fm") {
        o.fm = false;
    } else if (name == "screenshot" || name == "record") {
        if (value.empty()) return opt + " needs a file name";
        (name == "screenshot" ? o.screenshot : o.record) = value;
    }
    return "";
}

// The extension of the file name, lower case, with its dot; "" when it has none.
std::string extensionOf(const std::string& path) {
    std::string e = std::filesystem::path(path).extension().string();
    for (char& c : e) c = char(std::tolower(static_cast<unsigned char>(c)));
    return e;
}

// A name whose extension says another format is refused; a name without one (a device
// such as /dev/stdout, or a plain name) takes the format as it is.
std::string checkFormat(const std::string& opt, const std::string& path, const char* extension) {
    const std::string e = extensionOf(path);
    if (e.empty() || e == extension) return "";
    return opt + " writes " + (extension + 1) + ", not " + e.substr(1) + ": name the file *" + extension +
           " (got \"" + path + "\")";
}

// --record: a GIF (also for a name without an extension), an MP4 or a Matroska file.
std::string checkRecordFormat(const std::string& path) {
    const std::string e = extensionOf(path);
    if (e.empty() || e == ".gif" || e == ".mp4" || e == ".mkv") return "";
    return "--record writes gif, mp4 or mkv, not " + e.substr(1) + ": name the file *.gif, *.mp4 or *.mkv (got \"" +
           path + "\")";
}

// The options that shape a video file, refused for anything else.
std::string checkVideoOptions(const Options& o) {
    const std::string e = extensionOf(o.record);
    const bool video = e == ".mp4" || e == ".mkv";
    if (o.lossless && !video) return "--lossless needs --record FILE.mp4 (a .mkv file is always lossless)";
    if (o.fps != 0 && !video) return "--fps needs --record FILE.mp4 or FILE.mkv";
    if (o.recordScale != 0 && (e != ".mp4" || o.lossless))
        return "--record-scale needs --record FILE.mp4 without --lossless (the lossless files are 320 x 200)";
    return "";
}

// The same file, however it is spelled: by its place on disk when it exists, else by
// its path made absolute and plain.
bool sameFile(const std::string& a, const std::string& b) {
    std::error_code ec;
    if (std::filesystem::equivalent(a, b, ec)) return true;
    const auto plain = [](const std::string& p) {
        std::error_code e;
        return std::filesystem::weakly_canonical(std::filesystem::absolute(p, e), e).lexically_normal();
    };
    return plain(a) == plain(b);
}

} // namespace

ParseResult parseOptions(const std::vector<std::string>& args) {
    ParseResult r;
    Options& o = r.options;
    bool hostOptions = true;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (!hostOptions || a.size() < 3 || a.compare(0, 2, "--") != 0) {
            // "--" alone ends the host's options; it is not passed on.
            if (hostOptions && a == "--") hostOptions = false;
            else o.demoArgs.push_back(a);
            continue;
        }
        std::string name = a.substr(2), value;
        bool inlineValue = false;
        if (auto eq = name.find('='); eq != std::string::npos) {
            value = name.substr(eq + 1);
            name.resize(eq);
            inlineValue = true;
        }
        const OptionDef* def = findOption(name);
        if (!def) {
            r.error = "unknown option --" + name + " (put demo arguments that start with -- after --)";
            return r;
        }
        if (def->kind == Kind::Flag && inlineValue) {
            r.error = "--" + name + " takes no value";
            return r;
        }
        if (def->kind == Kind::Value && !inlineValue) {
            if (i + 1 == args.size()) {
                r.error = "--" + name + " needs a value";
                return r;
            }
            value = args[++i];
        }
        if (std::string e = apply(o, name, value); !e.empty()) {
            r.error = e;
            return r;
        }
        if (o.help || o.version) return r; // what follows does not matter then
    }
    if (o.help || o.version) return r;
    if (o.screenshotScale != 1 && o.screenshot.empty()) {
        r.error = "--screenshot-scale needs --screenshot FILE.png";
        return r;
    }
    if (o.timelineFrameGiven && o.timeline.empty() && o.pages.empty()) {
        r.error = "--timeline-frame needs --timeline FILE.png or --pages FILE.png";
        return r;
    }
    if (o.pagesFrame >= 0 && o.pages.empty()) {
        r.error = "--pages-frame needs --pages FILE.png";
        return r;
    }
    if (o.pagesFrame < 0) o.pagesFrame = o.timelineFrame;
    const std::pair<const char*, const std::string*> outputs[] = {{"--screenshot", &o.screenshot},
                                                                  {"--record", &o.record},
                                                                  {"--wav", &o.wav},
                                                                  {"--timeline", &o.timeline},
                                                                  {"--pages", &o.pages}};
    for (size_t i = 0; i < std::size(outputs); ++i)
        for (size_t j = i + 1; j < std::size(outputs); ++j) {
            const std::string &a = *outputs[i].second, &b = *outputs[j].second;
            if (a.empty() || b.empty() || !sameFile(a, b)) continue;
            r.error = std::string(outputs[i].first) + " and " + outputs[j].first + " name the same file (\"" + a +
                      "\"): one file, one output";
            return r;
        }
    for (const std::string& e : {checkFormat("--screenshot", o.screenshot, ".png"),
                                 checkRecordFormat(o.record), checkFormat("--wav", o.wav, ".wav"),
                                 checkFormat("--timeline", o.timeline, ".png"), checkFormat("--pages", o.pages, ".png"),
                                 checkVideoOptions(o)})
        if (!e.empty()) {
            r.error = e;
            return r;
        }
    if (o.realtime) o.headless = true; // --realtime alone means headless, paced
    if (o.refresh != 0 && !o.blend) {
        r.error = "--refresh is the display's rate for --blend, and needs it";
        return r;
    }
    if (o.headless && o.blend) {
        r.error = "--blend blends for the window's display, and a headless run has none (a video blends with --fps N)";
        return r;
    }
    if (o.headless && o.windowAsked) {
        r.error = "a headless run shows no window: drop --window, --scale, --fullscreen and --vsync";
        return r;
    }
    if (o.headless && !o.realtime && !o.framesGiven) {
        // Long enough to reach the frames the study views show.
        o.frames = defaultHeadlessFrames;
        if (!o.timeline.empty()) o.frames = std::max(o.frames, o.timelineFrame + 1);
        if (!o.pages.empty()) o.frames = std::max(o.frames, o.pagesFrame + 1);
    }
    return r;
}

std::string usageText() {
    return "usage: egatorus [options] [--] [delayTime bottomTime]\n"
           "\n"
           "Runs the demo on an emulated PC with a VGA (or an EGA). Any key ends it.\n"
           "Arguments that are not options below, and everything after --, go to the demo.\n"
           "\n"
           "Window:\n"
           "  --scale N              window size: N times 320 x 240 (default: fits the desktop)\n"
           "  --fullscreen           fill the screen\n"
           "  --no-aspect            square pixels (320 x 200 per scale step), also for\n"
           "                         --screenshot-scale\n"
           "  --vsync                present in step with the display (drops frames on 60 Hz)\n"
           "  --blend                with vsync (implied), each present the time-weighted blend\n"
           "                         of the adapter frames it stands for: smooth on any display\n"
           "  --refresh N            ... the display's refresh rate, N Hz, where SDL knows none\n"
           "                         (Xvfb) or a wrong one (default: as SDL reports it)\n"
           "  --window               a window or an error, never the headless fallback\n"
           "\n"
           "Headless:\n"
           "  --headless             no window, as fast as the host can\n"
           "  --realtime             headless, paced against the host's clock\n"
           "  --frames N             end after N displayed frames (headless default: 700)\n"
           "\n"
           "Both:\n"
           "  --ega                  an EGA (59.92 Hz) instead of a VGA (70.09 Hz)\n"
           "  --reference-beam       scan out with the adapter's plain reference model\n"
           "                         (slower; the same frames, for debugging)\n"
           "  --screenshot FILE.png  the last displayed frame, 320 x 200\n"
           "  --screenshot-scale N   ... enlarged N times, 4:3 (320N x 240N)\n"
           "  --record FILE.gif      every second displayed frame, at the adapter's rate\n"
           "  --record FILE.mp4      every displayed frame at the adapter's exact rate, H.264,\n"
           "                         enlarged 4:3 (with --music, the song as AAC)\n"
           "  --record-scale N       ... 320N x 240N (default 4: 1280 x 960)\n"
           "  --lossless             ... as RGB at qp 0, 320 x 200, every pixel exact\n"
           "  --record FILE.mkv      every displayed frame, FFV1, 320 x 200 exact (song as FLAC)\n"
           "  --fps N|native         a video's frame rate: N, each frame the time-weighted\n"
           "                         blend of the adapter frames it overlaps (default native)\n"
           "  --music FILE           play a song (EdLib packed, version 4) with the demo,\n"
           "                         through the audio device in a window\n"
           "  --subsong N            the song's subsong to play, from 0 (default 0)\n"
           "  --wav FILE.wav         the sound of the displayed frames, 16-bit stereo at\n"
           "                         the chip's rate\n"
           "  --no-fm                a machine without the AdLib card\n"
           "  --frame-hashes         print each displayed frame's number and pixel hash\n"
           "  --stats                print frame counts, flips and rates on exit\n"
           "  --help, --version\n"
           "\n"
           "Seeing where the time goes:\n"
           "  --timeline FILE.png    one displayed frame as a chart against the beam: a row\n"
           "                         per scan line, the screen bands, the picture, what the\n"
           "                         processor did across each line (clear, torus, the\n"
           "                         interrupt's split and bottom phases, the wait for the\n"
           "                         flip), the timer's count and every register write\n"
           "  --timeline-frame N     ... of displayed frame N, from 0 (default 200)\n"
           "  --raster-bars          a strip at the picture's left, in the window and in\n"
           "                         every capture: each row coloured by the processor's\n"
           "                         work while the beam drew it (blue clear, green torus,\n"
           "                         grey waiting for the flip, yellow split phase, orange\n"
           "                         and red the bottom phase and its wait for the retrace)\n"
           "  --pages FILE.png       both pages and the back page's four planes at the end\n"
           "                         of one displayed frame, labelled\n"
           "  --pages-frame N        ... of displayed frame N (default: the timeline's)\n";
}

std::string versionText() { return std::string("egatorus ") + EGATORUS_VERSION + "\n"; }

} // namespace host
