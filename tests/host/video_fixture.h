// Video files for the tests: decoded back with libavcodec, and the demo's runs that
// write them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

#include "host/run/setup.h"
#include "host/run/tap.h"

namespace host_test {

struct StreamFacts {
    std::string codec;
    int width = 0, height = 0;
    AVRational rate{0, 1}, timeBase{0, 1};
    double seconds = 0; // the stream's duration
};

struct Decoded {
    std::string error;
    StreamFacts video, audio;
    bool hasAudio = false;
    std::vector<int64_t> pts;                  // of each video frame, in the stream's time base
    std::vector<std::string> hashLines;        // of each video frame, as --frame-hashes prints them
    std::vector<std::vector<uint32_t>> frames; // with keepFrames: 0x00RRGGBB
};

// Every video frame of the file, in order, as 0x00RRGGBB pixels.
Decoded decode(const std::string& path, bool keepFrames = false);

std::vector<std::string> lines(const std::string& text);

// The demo for a number of frames, recording (unless record is empty), with more of the
// command line.
host::RunSetup demoSetup(int64_t frames, const std::string& record, std::vector<std::string> more = {});

inline const std::vector<std::string> withSong = {"--music", "assets/music/egatorus.d00"};

// Every displayed frame's picture, as the window would be handed it.
std::unique_ptr<host::Tap> pictures(std::vector<std::vector<uint32_t>>& shown);

} // namespace host_test
