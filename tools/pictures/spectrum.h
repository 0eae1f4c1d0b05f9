// What a recording holds, seen without listening: a short-time spectrum, the tones in
// it on the equal-tempered scale, and when they start.
//
// The spectrum is taken every 1/40 s over 8192 samples with a Hann window (at the
// chip's 49,716 Hz: 6 Hz between bins, enough to tell the semitones apart from about
// 100 Hz up). A tone is a spectral peak no more than 20 dB under the strongest of its
// moment; its pitch comes from a parabola through the peak's three bins. A pitch
// "sounds" when such a peak lies within 30 cents of it for at least three moments in a
// row (75 ms), and starts again only after two moments without it. Partials of a tone
// that fall on the scale count as pitches too, as an ear hears them in a chord.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace host {

struct Spectrogram {
    static constexpr int window = 8192;
    static constexpr int perSecond = 40;
    uint32_t rate = 0;
    int hop = 0;
    // Magnitudes, one row of window / 2 + 1 bins per moment.
    std::vector<std::vector<float>> rows;
    double binHz() const { return double(rate) / window; }
};

// The spectrum of mono samples (any scale; only ratios matter).
Spectrogram spectrogramOf(const std::vector<float>& mono, uint32_t rate);

struct MusicFigures {
    double seconds = 0;
    std::vector<int> pitches;                 // MIDI numbers (A 440 Hz = 69) that sounded
    std::array<double, 12> pitchClassShare{}; // of the time pitches sounded, C first
    int noteStarts = 0;                       // a pitch beginning to sound
    int onsets = 0;                           // sudden rises of the whole spectrum
    double medianTones = 0;                   // pitches sounding at once, typical moment
    double inTune = 0;                        // share of strong peaks within 15 cents of the scale
};

MusicFigures musicFigures(const Spectrogram& s);
// One line: the figures in words.
std::string formatMusicFigures(const MusicFigures& f);

// A picture of the spectrogram: time to the right (one column per moment), pitch
// upwards on a scale of semitones from E1 (41 Hz) to E9 (10.5 kHz), four pixels a
// semitone, every C marked by a faint line and every fifth second by a tick at the top.
// Pixels are 0x00RRGGBB, loudness from -80 dB (black) to the loudest (white).
std::vector<uint32_t> spectrogramPicture(const Spectrogram& s, int* width, int* height);
// Its scale: the MIDI number of the bottom row, the semitones it spans, rows a semitone.
inline constexpr int pictureLowMidi = 28, pictureSemitones = 96, picturePerSemitone = 4;

} // namespace host
