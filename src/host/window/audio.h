// The FM chip's sound through the host's audio device (SDL2), in step with the picture.
//
// The machine delivers its samples at the chip's rate, 49,715.9 Hz, placed exactly in
// its time (pc::AudioBlock::firstSample). They are resampled to the device's rate by
// the machine's time itself: output sample k stands for the instant k / deviceRate, so
// the stream neither drifts from the picture nor gains or loses a sample at a block's
// edge. The queue is kept short: a little silence at the start absorbs the frame-sized
// steps in which the samples come, and what would pile up past the limit (the device's
// clock slower than the host's) is left out.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pc/pc.h"

namespace host {

// Linear interpolation from the chip's rate to another, stereo, by the machine's time.
class Resampler {
  public:
    explicit Resampler(uint32_t outRate);
    // Appends to out the output samples (interleaved stereo) that the input up to the
    // end of block determines. A block that starts after the last one ended is led by
    // silence; what repeats samples already taken is skipped.
    void push(const pc::AudioBlock& block, std::vector<int16_t>& out);
    // From now on, the output rate stands for rate * (1 + nudge) of the machine's:
    // positive makes more output per input.
    void nudge(double nudge);
    uint64_t produced() const { return produced_; }

  private:
    void take(int16_t left, int16_t right, std::vector<int16_t>& out);
    static constexpr int fraction = 32; // the position's fixed point
    uint64_t base_;                     // input samples per output sample, fixed point
    uint64_t step_;                     // the same, nudged
    uint64_t inputs_ = 0;               // input samples taken so far (the next one's number)
    uint64_t position_ = 0;             // the next output's place in the input, fixed point
    uint64_t produced_ = 0;
    int16_t prev_[2] = {0, 0};
};

struct AudioStats {
    uint32_t rate = 0;      // the device's
    uint64_t underruns = 0; // times the queue ran dry while playing
    uint64_t dropped = 0;   // output samples left out to keep the queue short
    double maxQueuedMs = 0; // the most queued after a push
};

class AudioOut {
  public:
    // Never more than this waits in the queue; the device's own buffer (240 samples,
    // 5 ms) comes on top.
    static constexpr int queueLimitMs = 40;
    static constexpr int leadMs = 20; // silence queued before the first samples
    static constexpr int aimMs = 20;  // the queue just before a frame's samples

    // nullptr, with *error set, when no device can be opened.
    static std::unique_ptr<AudioOut> open(std::string* error);
    ~AudioOut();
    AudioOut(const AudioOut&) = delete;
    AudioOut& operator=(const AudioOut&) = delete;

    void push(const pc::AudioBlock& block);
    // The loudness, 0 to 100 (100: the chip's own), on a squared curve: 50 is a quarter
    // of the amplitude, 12 dB down, about half as loud as heard. Muted, silence goes out
    // in the samples' place, so the queue keeps its time.
    void setVolume(int percent);
    void setMuted(bool muted) { muted_ = muted; }
    // The machine is held (paused): the device stops and its queue is emptied; the next
    // push starts it again behind the lead.
    void hold();
    const AudioStats& stats() const { return stats_; }
    std::string deviceName() const { return name_; }

  private:
    AudioOut(uint32_t device, uint32_t rate, std::string name);
    uint32_t device_;
    Resampler resampler_;
    std::vector<int16_t> out_;
    bool started_ = false;
    int gain_ = 10000; // in 1/10000
    bool muted_ = false;
    AudioStats stats_;
    std::string name_;
};

std::string formatAudioStats(const AudioStats& s);

} // namespace host
