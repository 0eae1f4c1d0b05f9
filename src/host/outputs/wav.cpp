#include "host/outputs/wav.h"

#include <cerrno>
#include <cstring>
#include <vector>

namespace host {

namespace {

void le(uint8_t* at, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) at[i] = uint8_t(v >> (8 * i));
}

// The canonical 44-byte header of 16-bit stereo PCM; sizes from the data's length.
constexpr size_t headerSize = 44;
void header(uint8_t* h, uint32_t rate, uint32_t dataBytes, uint32_t riffBytes) {
    std::memcpy(h, "RIFF", 4);
    le(h + 4, riffBytes, 4);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    le(h + 16, 16, 4);
    le(h + 20, 1, 2); // PCM
    le(h + 22, 2, 2); // stereo
    le(h + 24, rate, 4);
    le(h + 28, rate * 4, 4); // bytes per second
    le(h + 32, 4, 2);        // bytes per sample frame
    le(h + 34, 16, 2);       // bits
    std::memcpy(h + 36, "data", 4);
    le(h + 40, dataBytes, 4);
}

} // namespace

bool WavWriter::fail(const std::string& what, std::string* error) {
    // A failed write through stdio says why in errno.
    const int err = errno;
    if (error)
        *error = name_ + ": " + what + (out_ && std::ferror(out_) && err ? ": " + std::string(std::strerror(err)) : "");
    out_ = nullptr;
    return false;
}

bool WavWriter::open(std::FILE* out, const std::string& name, uint32_t rate, std::string* error) {
    out_ = out;
    name_ = name;
    rate_ = rate;
    frames_ = 0;
    uint8_t h[headerSize];
    header(h, rate, 0xFFFFFFFF, 0xFFFFFFFF);
    if (std::fwrite(h, 1, sizeof h, out_) != sizeof h) return fail("cannot write the sound", error);
    return true;
}

bool WavWriter::add(const int16_t* samples, size_t count, std::string* error) {
    if (!out_) return false;
    if (count > maxFrames - frames_) return fail("the sound is longer than a WAV file can hold (6 hours)", error);
    std::vector<uint8_t> bytes(count * 4);
    for (size_t i = 0; i < 2 * count; ++i) le(&bytes[2 * i], uint16_t(samples[i]), 2);
    if (std::fwrite(bytes.data(), 1, bytes.size(), out_) != bytes.size()) return fail("cannot write the sound", error);
    frames_ += count;
    return true;
}

bool WavWriter::finish(std::string* error) {
    if (!out_) return false;
    if (std::fflush(out_) != 0) return fail("cannot write the sound", error);
    // A pipe or a device cannot be sought: it keeps the streaming sizes.
    if (std::fseek(out_, 0, SEEK_SET) == 0) {
        const uint32_t data = uint32_t(frames_ * 4);
        uint8_t h[headerSize];
        header(h, rate_, data, 36 + data);
        if (std::fwrite(h, 1, sizeof h, out_) != sizeof h || std::fflush(out_) != 0)
            return fail("cannot write the sound", error);
    }
    out_ = nullptr;
    return true;
}

} // namespace host
