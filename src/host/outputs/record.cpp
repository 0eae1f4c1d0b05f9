// --record FILE and its shape: a GIF (gif_output.cpp), or by the name's extension an MP4
// or a Matroska file (video_output.cpp), sized, lossless or at a rate of its own.
#include "host/outputs/record.h"

#include <sched.h>

#include <algorithm>
#include <cstdio>

#include "host/outputs/outputs.h"

namespace host {

namespace {

// The most memory an enlarged MP4's encoder may be asked for.
constexpr uint64_t memoryLimit = uint64_t(1) << 30;
constexpr uint64_t megabyte = 1'000'000;

// The H.264 encoder keeps pictures for each of its threads, one and a half for each
// core the process may run on, beside a part of its own. Its peak, measured over 60
// frames at scales 4, 8 and 16 on 1, 2, 4 and 15 cores, is about
// 100 MB + scale squared x (5 + 0.6 (cores - 1)) MB, whatever the frame rate. Cores past
// 16 are not counted: the default scale must not be refused on a large host.
uint64_t encoderBytes(int scale) {
    cpu_set_t set;
    const int cores = ::sched_getaffinity(0, sizeof set, &set) == 0 ? std::clamp(CPU_COUNT(&set), 1, 16) : 1;
    return 100 * megabyte + uint64_t(scale) * uint64_t(scale) * (50 + 6 * uint64_t(cores - 1)) * megabyte / 10;
}

std::string tooBig(int scale) {
    int fits = 1;
    while (fits < maxScale && encoderBytes(fits + 1) <= memoryLimit) ++fits;
    char line[200];
    std::snprintf(line, sizeof line,
                  "--record-scale %d would take about %.1f GB of memory for its encoder, more than the 1 GiB a run "
                  "may take here; %d or less fits",
                  scale, double(encoderBytes(scale)) / 1e9, fits);
    return line;
}

struct RecordRequest final : OutputRequest {
    std::string path;
    int scale = 0;         // H.264: 320N x 240N; 0: the default
    bool lossless = false; // .mp4: RGB at qp 0, 320 x 200
    int fps = 0;           // a video's frame rate; 0: the adapter's own

    const char* name() const override { return "record"; }
    std::unique_ptr<Output> make(const RunSetup& setup) const override {
        if (path.empty()) return nullptr;
        VideoCodec codec;
        if (!videoCodecFor(path, lossless, &codec)) return makeGifFile(path);
        return makeVideoFile(
            {path, codec, scale ? scale : defaultRecordScale, fps, !setup.song.empty() && setup.fm, setup.crt});
    }
    std::vector<File> files() const override { return {{"--record", path}}; }
    // The options that shape a video file, refused for anything else.
    std::string check(const RunSetup&) const override {
        const std::string e = extensionOf(path);
        const bool video = e == ".mp4" || e == ".mkv";
        if (lossless && !video) return "--lossless needs --record FILE.mp4 (a .mkv file is always lossless)";
        if (fps != 0 && !video) return "--fps needs --record FILE.mp4 or FILE.mkv";
        if (scale != 0 && (e != ".mp4" || lossless))
            return "--record-scale needs --record FILE.mp4 without --lossless (the lossless files are 320 x 200)";
        if (e == ".mp4" && !lossless && encoderBytes(scale ? scale : defaultRecordScale) > memoryLimit)
            return tooBig(scale ? scale : defaultRecordScale);
        return "";
    }
    void describe(std::vector<std::string>& args) const override {
        if (!path.empty()) args.insert(args.end(), {"--record", path});
        if (scale != 0) args.insert(args.end(), {"--record-scale", std::to_string(scale)});
        if (lossless) args.push_back("--lossless");
        if (fps != 0) args.insert(args.end(), {"--fps", std::to_string(fps)});
    }
};

using Line = CommandLine;
using Value = const std::string&;

const OptionRow rows[] = {
    {"record", OptionKind::Value, "FILE.gif", ".gif .mp4 .mkv", OptionGroup::Both,
     "every second displayed frame, at the adapter's rate\n"
     "FILE.mp4\tevery displayed frame at the adapter's exact rate, H.264,\n"
     "enlarged 4:3 (with --music, the song as AAC)\n"
     "FILE.mkv\tevery displayed frame, FFV1, 320 x 200 exact (song as FLAC)",
     [](Line& c, Value v) -> std::string {
         c.request<RecordRequest>().path = v;
         return "";
     }},
    {"record-scale", OptionKind::Value, "N", nullptr, OptionGroup::Both,
     "an MP4's size, 320N x 240N (default 4: 1280 x 960); refused\n"
     "when its encoder would take more than 1 GiB of memory",
     [](Line& c, Value v) -> std::string {
         int64_t n = 0;
         if (!parseCount(v, 1, maxScale, n))
             return needsValue("--record-scale", "a whole number from 1 to " + std::to_string(maxScale), v);
         c.request<RecordRequest>().scale = int(n);
         return "";
     }},
    {"lossless", OptionKind::Flag, "", nullptr, OptionGroup::Both,
     "an MP4 as RGB at qp 0, 320 x 200, every pixel exact",
     [](Line& c, Value) -> std::string {
         c.request<RecordRequest>().lossless = true;
         return "";
     }},
    {"fps", OptionKind::Value, "N|native", nullptr, OptionGroup::Both,
     "a video's frame rate: N, each frame the time-weighted\n"
     "blend of the adapter frames it overlaps (default native)",
     [](Line& c, Value v) -> std::string {
         int64_t n = 0;
         if (v == "native")
             n = 0;
         else if (!parseCount(v, 1, maxFps, n))
             return needsValue("--fps",
                               "native or a whole number of frames per second from 1 to " + std::to_string(maxFps), v);
         c.request<RecordRequest>().fps = int(n);
         return "";
     }},
};

} // namespace

const OutputOptions recordOutput{rows};

} // namespace host
