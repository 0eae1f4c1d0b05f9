// Video files of the displayed frames, encoded with libavcodec and put in a container
// with libavformat.
//
// The stream's time base is one adapter frame exactly (a VGA's is 40859 / 2863636 s,
// the master clock over the ticks of a frame), and frame n has pts n: nothing is
// rounded to 70 or 60 per second. MP4 keeps that time base as the track's own
// timescale, so its times are exact. Matroska stores every time in whole milliseconds:
// there the frames' times are rounded to the nearest millisecond (a VGA's frames then
// last 14 or 15 ms, the mean exact), which a player shows as up to half a millisecond
// of jitter.
//
// H.264 for sharing: the picture is enlarged nearest-neighbour to 320n x 240n (4:3)
// while it is still RGB, and only then converted to 4:2:0 YUV (BT.709, limited range),
// so that the subsampled colour of each block comes from the enlarged pixels, not from
// 320 x 200 ones half a pixel away. The lossless forms (H.264 RGB at qp 0, FFV1) keep
// the 320 x 200 pixels exactly.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "pc/pc.h"

namespace host {

enum class VideoCodec {
    H264,         // yuv420p, enlarged 4:3
    H264Lossless, // RGB, qp 0, 320 x 200
    Ffv1,         // RGB, 320 x 200
};

// The codec a file's name asks for (.mp4 or .mkv, any case), with --lossless; false
// for any other name.
bool videoCodecFor(const std::string& path, bool lossless, VideoCodec* codec);

inline constexpr int defaultRecordScale = 4; // 1280 x 960

struct VideoSetup {
    VideoCodec codec = VideoCodec::H264;
    int scale = defaultRecordScale;         // H.264: 320 scale x 240 scale
    pc::Rational frameRate{2863636, 40859}; // frames per second
    bool audio = false;                     // a stereo track from addAudio
    int crtLines = 0; // H.264 at a scale of 3 or more: the look of a monitor of these lines (outputs/crt.h)
    pc::Rational audioRate = pc::audioRate;
};

class VideoWriter {
  public:
    VideoWriter();
    ~VideoWriter();
    VideoWriter(const VideoWriter&) = delete;
    VideoWriter& operator=(const VideoWriter&) = delete;

    // Writes to fd, which the writer closes; name is the file's name in messages.
    // False (and *error says why) when the encoders or the container cannot be set up.
    bool open(int fd, const std::string& name, const VideoSetup& setup, std::string* error);
    bool isOpen() const;
    // The next frame: 320 x 200 pixels, 0x00RRGGBB.
    bool addFrame(const uint32_t* rgb, std::string* error);
    // Interleaved 16-bit stereo at the setup's audio rate, continuing the track: its
    // first sample is at the first frame's start.
    bool addAudio(const int16_t* samples, size_t frames, std::string* error);
    // Drains the encoders and finishes the container; the file is complete after it.
    // Closing without error (null) abandons the file.
    bool close(std::string* error);
    int64_t frames() const;
    int width() const;
    int height() const;

  private:
    struct State;
    std::unique_ptr<State> s_;
};

} // namespace host
