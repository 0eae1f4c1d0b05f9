// GIF recording of the displayed frames.
//
// GIF delays are whole hundredths of a second, and players and browsers slow down any
// delay below 2/100 s. So a recording keeps every second frame (35.04 per second on a
// VGA, 29.96 on an EGA) and gives each kept frame the delay that brings its end to the
// nearest hundredth of its true time: on a VGA a run of 3s with a 2 now and then, on an
// EGA 3s and 4s. No error accumulates; the scroller moves a steady two pixels a frame.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace host {

inline constexpr int gifFrameStep = 2; // displayed frames per recorded frame

// The delay, in hundredths of a second, of recorded frame k (0-based), for an adapter
// whose frame lasts ticksPerFrame crystal ticks.
int gifDelay(uint64_t k, uint64_t ticksPerFrame);

// Writes a looping GIF frame by frame. Each frame stores only the rectangle that
// changed, with the unchanged pixels in it transparent, and its own colour table.
class GifRecorder {
  public:
    GifRecorder();
    ~GifRecorder();
    GifRecorder(const GifRecorder&) = delete;
    GifRecorder& operator=(const GifRecorder&) = delete;

    // Creates the file; false (and *error says why) when it cannot be written.
    bool open(const std::string& path, int width, int height, std::string* error);
    // Writes to fd, which the recorder closes; name is the file's name in messages.
    bool open(int fd, const std::string& name, int width, int height, std::string* error);
    bool add(const uint32_t* rgb, int delayHundredths, std::string* error);
    bool close(std::string* error); // writes the trailer; the file is complete after it
    bool isOpen() const { return gif_ != nullptr; }
    uint64_t frames() const { return frames_; }

  private:
    bool fail(const std::string& what, int code, std::string* error);
    void* gif_ = nullptr; // GifFileType
    std::string path_;
    int width_ = 0, height_ = 0;
    std::vector<uint32_t> previous_; // what a player shows after the frames so far
    uint64_t frames_ = 0;
};

} // namespace host
