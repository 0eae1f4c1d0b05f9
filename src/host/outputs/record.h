// The outputs of --record (record.cpp): a GIF of every second displayed frame, or a
// video file of every one.
#pragma once

#include <memory>
#include <string>

#include "host/outputs/video.h"
#include "host/run/output.h"

namespace host {

std::unique_ptr<Output> makeGifFile(const std::string& path);

struct VideoFile {
    std::string path;
    VideoCodec codec;
    int scale;  // H.264: 320 scale x 240 scale
    int fps;    // 0: the adapter's own rate; else frames per second, each a blend
    bool sound; // a track of the machine's sound
    bool crt;   // H.264 at a scale of 3 or more: the monitor's look
};
std::unique_ptr<Output> makeVideoFile(const VideoFile& file);

} // namespace host
