// The host's command line. Host options are long only (--name, --name=value or
// --name value); every other argument, including "-1", belongs to the demo and is
// handed to it in order. "--" ends the host's options: everything after it is the
// demo's, even when it starts with "--".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace host {

inline constexpr int64_t unlimited = -1;
// Displayed frames of a headless run that names no --frames: ten seconds of the demo.
inline constexpr int64_t defaultHeadlessFrames = 700;
// The run that stands in for the window when there is no display: five seconds.
inline constexpr int64_t fallbackFrames = 350;
inline constexpr int maxScale = 16;
inline constexpr int defaultRecordScale = 4; // 1280 x 960
inline constexpr int maxFps = 240;
// The frame the study views show unless told: a few seconds in, the torus well under way.
inline constexpr int64_t defaultStudyFrame = 200;

struct Options {
    bool help = false;
    bool version = false;

    bool headless = false;
    bool realtime = false;      // headless, paced against the host clock
    int64_t frames = unlimited; // displayed frames before the key; unlimited: until a key
    bool framesGiven = false;

    std::string screenshot;     // PNG of the last displayed frame
    int screenshotScale = 1;    // 1: 320 x 200 as the adapter has it; N > 1: enlarged
    std::string record;         // GIF of every second displayed frame, or a video (.mp4, .mkv)
    int recordScale = 0;        // H.264: 320N x 240N; 0: the default, 4
    bool lossless = false;      // .mp4: RGB at qp 0, 320 x 200
    int fps = 0;                // a video's frame rate; 0: the adapter's own
    bool frameHashes = false;   // one line per displayed frame on standard output
    std::string timeline;       // PNG: one displayed frame as a chart against the beam
    int64_t timelineFrame = defaultStudyFrame; // the displayed frame of --timeline (and --pages)
    bool timelineFrameGiven = false;
    bool rasterBars = false;    // a strip at the picture's left: the processor's work per row
    std::string pages;          // PNG: both pages and the back page's planes at one frame
    int64_t pagesFrame = -1;    // -1: timelineFrame
    bool stats = false;

    bool ega = false;
    bool referenceBeam = false; // the adapter's reference scan-out instead of its accelerator
    bool aspect = true;         // 4:3, each pixel 1.2 times taller than wide
    int scale = 0;              // window scale; 0: the largest that fits the desktop
    bool fullscreen = false;
    bool vsync = false;
    bool blend = false;         // each vsync'd present the blend of the adapter frames it stands for
    int refresh = 0;            // --blend: the display's refresh rate; 0: as SDL reports it
    bool windowAsked = false;   // a window option was given: no silent headless fallback

    std::string music;          // a song to play alongside the demo
    int subsong = 0;
    std::string wav;            // the run's sound as a WAV file
    bool fm = true;             // the machine has an AdLib card

    std::vector<std::string> demoArgs;
};

struct ParseResult {
    Options options;
    std::string error; // empty when the command line is good
    bool ok() const { return error.empty(); }
};

// args are the arguments after the program's name.
ParseResult parseOptions(const std::vector<std::string>& args);

std::string usageText();
std::string versionText();

} // namespace host
