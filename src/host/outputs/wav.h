// A WAV file of 16-bit stereo samples, written as the samples come, so that a run of
// any length holds none of its sound in memory.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace host {

class WavWriter {
  public:
    // The header, with sizes to be filled in by finish(); false, with *error set, when
    // it cannot be written. name is for messages.
    bool open(std::FILE* out, const std::string& name, uint32_t rate, std::string* error);
    bool isOpen() const { return out_ != nullptr; }
    // count sample frames (left, right) after those before.
    bool add(const int16_t* interleaved, size_t count, std::string* error);
    // The sizes into the header, and everything flushed. A file that cannot be sought
    // (a pipe) keeps the streaming sizes 0xFFFFFFFF, which readers take as "to the
    // end".
    bool finish(std::string* error);

    // The most sample frames a WAV file can hold: its sizes are 32 bits. At the chip's
    // rate that is six hours.
    static constexpr uint64_t maxFrames = (0xFFFFFFFFull - 36) / 4;

  private:
    bool fail(const std::string& what, std::string* error);
    std::FILE* out_ = nullptr;
    std::string name_;
    uint32_t rate_ = 0;
    uint64_t frames_ = 0;
};

} // namespace host
