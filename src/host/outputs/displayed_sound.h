// The machine's sound as a file takes it: from the first displayed frame's start to the
// last one's end, so that it lasts as long as the picture does. Blocks are kept from the
// first one on, handed on as far as the displayed frames have come, and dropped once
// handed on.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "pc/pc.h"

namespace host {

class DisplayedSound {
  public:
    explicit DisplayedSound(uint64_t ticksPerFrame = 0) : ticksPerFrame_(ticksPerFrame) {}

    void add(const pc::AudioBlock& b) {
        if (samples_.empty()) from_ = b.firstSample;
        samples_.insert(samples_.end(), b.samples.begin(), b.samples.end());
    }
    // A displayed frame, ending at the master clock's endTick.
    void shown(uint64_t endTick) {
        if (!any_) shownFrom_ = endTick - ticksPerFrame_;
        any_ = true;
        shownTo_ = endTick;
    }
    // What the displayed frames cover and was not handed on yet, to out(samples, count)
    // (interleaved stereo); false when out fails. all: a run that displayed no frame
    // hands on the whole of its sound.
    template <class Out> bool take(bool all, Out out) {
        if (!any_ && !all) return true;
        const uint64_t first = any_ ? pc::sampleAt(shownFrom_) : 0;
        const uint64_t end = any_ ? pc::sampleAt(shownTo_) : UINT64_MAX;
        const uint64_t have = from_ + samples_.size() / 2;
        const uint64_t a = std::clamp(first, from_, have), z = std::clamp(end, a, have);
        const bool ok = z == a || out(samples_.data() + 2 * (a - from_), size_t(z - a));
        samples_.erase(samples_.begin(), samples_.begin() + long(2 * (z - from_)));
        from_ = z;
        return ok;
    }

  private:
    uint64_t ticksPerFrame_;
    std::vector<int16_t> samples_; // interleaved, from sample number from_
    uint64_t from_ = 0;
    bool any_ = false;
    uint64_t shownFrom_ = 0, shownTo_ = 0; // master ticks of the displayed frames
};

} // namespace host
