// Shows what a recording holds without listening to it:
//
//     spectrogram IN.wav OUT.png [SECONDS]
//
// reads the first SECONDS (30 unless told) of a 16-bit PCM WAV (mono or stereo, mixed
// to one), writes its spectrogram as a PNG (time to the right, semitones upwards, the
// axes labelled: time in seconds, frequency in hertz) and
// prints one line of figures: the distinct pitches that sounded and their pitch
// classes, note starts and onsets per second, how many pitches sound at once, and how
// close the strong peaks lie to the equal-tempered scale.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/outputs/png.h"
#include "host/views/study.h"
#include "tools/pictures/spectrum.h"
#include "tools/usage.h"

namespace {

uint32_t le(const uint8_t* p, int bytes) {
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | p[i];
    return v;
}

// The samples, mixed to mono, of at most `seconds`; false with *error set when the file
// is not a WAV of 16-bit PCM.
bool readWav(const char* path, double seconds, std::vector<float>* mono, uint32_t* rate, std::string* error) {
    std::FILE* f = std::fopen(path, "rb");
    if (!f) {
        *error = std::string(path) + ": " + std::strerror(errno);
        return false;
    }
    std::vector<uint8_t> bytes;
    uint8_t chunk[65536];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) bytes.insert(bytes.end(), chunk, chunk + n);
    std::fclose(f);
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
        std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
        *error = std::string(path) + ": not a WAV file";
        return false;
    }
    int channels = 0, bits = 0;
    for (size_t at = 12; at + 8 <= bytes.size();) {
        const uint8_t* c = bytes.data() + at;
        const size_t size = le(c + 4, 4), body = at + 8;
        const size_t have = std::min(size, bytes.size() - body);
        if (std::memcmp(c, "fmt ", 4) == 0 && have >= 16) {
            if (le(c + 8, 2) != 1) break; // not PCM
            channels = int(le(c + 10, 2));
            *rate = le(c + 12, 4);
            bits = int(le(c + 22, 2));
        } else if (std::memcmp(c, "data", 4) == 0 && channels > 0 && bits == 16 && *rate > 0) {
            const size_t frames = std::min<size_t>(have / (2 * size_t(channels)), size_t(seconds * *rate));
            mono->resize(frames);
            for (size_t i = 0; i < frames; ++i) {
                int sum = 0;
                for (int ch = 0; ch < channels; ++ch)
                    sum += int16_t(le(bytes.data() + body + 2 * (i * size_t(channels) + size_t(ch)), 2));
                (*mono)[i] = float(sum) / float(channels * 32768);
            }
            return true;
        }
        at = body + size + (size & 1);
    }
    *error = std::string(path) + ": no 16-bit PCM data";
    return false;
}

// The spectrogram in a frame of axes: frequency in hertz up the left (on the picture's
// scale of semitones, so the marks are at round frequencies, not evenly apart), time in
// seconds along the bottom, each with its name.
host::Image withAxes(const std::vector<uint32_t>& picture, int w, int h) {
    constexpr int left = 64, right = 16, top = 24, bottom = 40;
    constexpr uint32_t ink = 0xC8C8C8, faint = 0x707070;
    host::Canvas c(left + w + right, top + h + bottom, 0x101010);
    for (int y = 0; y < h; ++y)
        std::copy_n(picture.begin() + ptrdiff_t(y) * w, w,
                    c.image.rgb.begin() + ptrdiff_t(top + y) * c.image.width + left);
    c.fill(left - 1, top, 1, h + 1, faint);
    c.fill(left - 1, top + h, w + 1, 1, faint);
    // The row of a frequency: semitones above the bottom row's pitch.
    const auto rowOf = [&](double hz) {
        const double midi = 69 + 12 * std::log2(hz / 440);
        return top + h - 1 - int(std::lround((midi - host::pictureLowMidi) * host::picturePerSemitone));
    };
    for (const int hz : {50, 100, 200, 500, 1000, 2000, 5000, 10000}) {
        const int y = rowOf(hz);
        if (y < top || y >= top + h) continue;
        const std::string label = hz >= 1000 ? std::to_string(hz / 1000) + "k" : std::to_string(hz);
        c.fill(left - 6, y, 5, 1, ink);
        c.text(left - 8 - host::textWidth(label), y - 4, label, ink);
    }
    c.text(4, 6, "frequency (Hz)", ink);
    const int perSecond = host::Spectrogram::perSecond;
    for (int s = 0; s * perSecond < w; s += 5) {
        const int x = left + s * perSecond;
        c.fill(x, top + h + 1, 1, 5, ink);
        const std::string label = std::to_string(s);
        c.text(x - host::textWidth(label) / 2, top + h + 9, label, ink);
    }
    const std::string name = "time (s)";
    c.text(left + w / 2 - host::textWidth(name) / 2, top + h + 24, name, ink);
    return c.image;
}

} // namespace

int main(int argc, char** argv) {
    if (const int end = tools::helpOrUnknownOption(argc, argv, "usage: spectrogram IN.wav OUT.png [SECONDS]"); end >= 0)
        return end;
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: spectrogram IN.wav OUT.png [SECONDS]\n");
        return 2;
    }
    const double seconds = argc == 4 ? std::atof(argv[3]) : 30;
    if (!(seconds > 0)) {
        std::fprintf(stderr, "spectrogram: SECONDS must be positive\n");
        return 2;
    }
    std::vector<float> mono;
    uint32_t rate = 0;
    std::string error;
    if (!readWav(argv[1], seconds, &mono, &rate, &error)) {
        std::fprintf(stderr, "spectrogram: %s\n", error.c_str());
        return 1;
    }
    const host::Spectrogram s = host::spectrogramOf(mono, rate);
    int w = 0, h = 0;
    const std::vector<uint32_t> picture = host::spectrogramPicture(s, &w, &h);
    const host::Image framed = w > 0 ? withAxes(picture, w, h) : host::Image{};
    if (w == 0 || !host::writePng(argv[2], framed.rgb.data(), framed.width, framed.height, &error)) {
        std::fprintf(stderr, "spectrogram: %s\n", w == 0 ? "the recording is shorter than a moment" : error.c_str());
        return 1;
    }
    std::printf("%s\n", host::formatMusicFigures(host::musicFigures(s)).c_str());
    return 0;
}
