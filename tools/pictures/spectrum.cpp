/*
 * Turns mono samples into rows of spectral magnitudes and derives musical figures and a colour
 * picture from them. spectrogramOf() comes first: it runs a windowed FFT at each moment and stores
 * one row per moment. musicFigures() and spectrogramPicture() both read those rows without
 * changing them and measure loudness against the largest magnitude in the recording, so neither
 * depends on the other. formatMusicFigures() puts the finished figures into one line of text.
 * Nothing is kept between calls.
 */
#include "tools/pictures/spectrum.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>

namespace host {

namespace {

using Complex = std::complex<double>;

// In place, radix 2; the size is a power of two.
void fft(std::vector<Complex>& a) {
    const size_t n = a.size();
    // Puts the input in bit-reversed order. j counts like i but carries from the top bit down; for
    // n = 8 it runs 0, 4, 2, 6, 1, 5, 3, 7. The test i < j swaps each pair once, as a second swap
    // would undo the first.
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    // Joins transforms of half the length into longer ones, with w stepping round the unit circle.
    // The result is not divided by n, which does no harm here because magnitudes are only compared
    // with each other.
    for (size_t len = 2; len <= n; len <<= 1) {
        const double angle = -2 * M_PI / double(len);
        const Complex w1(std::cos(angle), std::sin(angle));
        for (size_t i = 0; i < n; i += len) {
            Complex w(1, 0);
            for (size_t k = 0; k < len / 2; ++k) {
                const Complex u = a[i + k], v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
                w *= w1;
            }
        }
    }
}

// Fractional pitch number, 69 at 440 Hz and 12 per octave, so 880 Hz gives 81. hz must be above 0.
double midiOf(double hz) { return 69 + 12 * std::log2(hz / 440); }
double hzOf(double midi) { return 440 * std::exp2((midi - 69) / 12); }

constexpr double lowestHz = 60, highestHz = 5000; // where tones are looked for
constexpr double peakRangeDb = 20;                // a tone: this close to the moment's loudest
constexpr double floorDb = 50;                    // and this close to the recording's
// A pitch has to be present for three moments running to count as a note and missing for two to
// end. A gap of one moment therefore does not count as a new start.
constexpr int soundsAfter = 3, restsAfter = 2;    // moments

struct Peak {
    double midi;
    float magnitude;
};

std::vector<Peak> peaksOf(const Spectrogram& s, const std::vector<float>& row, float loudest) {
    const size_t lo = size_t(lowestHz / s.binHz()), hi = size_t(highestHz / s.binHz());
    float top = 0;
    for (size_t k = lo; k <= hi; ++k) top = std::max(top, row[k]);
    // 20 dB is a factor of 0.1, 50 dB about 0.0032. With a moment's top at 100 and the recording's
    // at 10000 the limits are 10 and about 32; the higher one applies, so faint moments yield few
    // or no peaks.
    const float floor =
        std::max(top * float(std::pow(10, -peakRangeDb / 20)), loudest * float(std::pow(10, -floorDb / 20)));
    std::vector<Peak> peaks;
    for (size_t k = lo; k <= hi; ++k) {
        // Strict on the left and not on the right, so two equal neighbouring bins give one peak,
        // not two or none.
        if (row[k] < floor || row[k] <= row[k - 1] || row[k] < row[k + 1]) continue;
        // Fits a parabola through the logarithms of three bins to place the peak between them.
        // With a = 0, b = 2, c = 1, d is -3 and delta 0.17, towards the louder right side. The
        // tiny addend keeps the logarithm of 0 finite.
        const double a = std::log(row[k - 1] + 1e-12), b = std::log(row[k] + 1e-12), c = std::log(row[k + 1] + 1e-12);
        const double d = a - 2 * b + c;
        const double delta = d < 0 ? 0.5 * (a - c) / d : 0;
        peaks.push_back({midiOf((double(k) + delta) * s.binHz()), row[k]});
    }
    return peaks;
}

// Takes a copy because nth_element reorders it. An even count gives the upper of the two middle
// values: 3 for 1, 2, 3, 4.
double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::nth_element(v.begin(), v.begin() + long(v.size() / 2), v.end());
    return v[v.size() / 2];
}

} // namespace

Spectrogram spectrogramOf(const std::vector<float>& mono, uint32_t rate) {
    Spectrogram s;
    s.rate = rate;
    s.hop = int(rate / Spectrogram::perSecond);
    // A Hann window fades both ends of the excerpt to nothing, so that its cut edges do not spread
    // energy over the other bins.
    std::vector<double> hann(Spectrogram::window);
    for (int i = 0; i < Spectrogram::window; ++i)
        hann[size_t(i)] = 0.5 - 0.5 * std::cos(2 * M_PI * i / Spectrogram::window);
    std::vector<Complex> a(Spectrogram::window);
    // Each moment is centred on its time: the window starts half a window earlier.
    const long count = long(mono.size()) / s.hop;
    for (long m = 0; m < count; ++m) {
        const long start = m * s.hop - Spectrogram::window / 2;
        for (long i = 0; i < Spectrogram::window; ++i) {
            const long at = start + i;
            // The first and last windows reach beyond the recording; silence fills the missing
            // part.
            const double x = at >= 0 && at < long(mono.size()) ? mono[size_t(at)] : 0.0;
            a[size_t(i)] = x * hann[size_t(i)];
        }
        fft(a);
        // For real input the upper half of the transform mirrors the lower one, so window / 2 + 1
        // bins hold everything.
        std::vector<float> row(Spectrogram::window / 2 + 1);
        for (size_t k = 0; k < row.size(); ++k) row[k] = float(std::abs(a[k]));
        s.rows.push_back(std::move(row));
    }
    return s;
}

MusicFigures musicFigures(const Spectrogram& s) {
    MusicFigures f;
    f.seconds = double(s.rows.size()) / Spectrogram::perSecond;
    float loudest = 0;
    for (const auto& row : s.rows)
        for (float v : row) loudest = std::max(loudest, v);
    // Silence, or no rows, leaves all but the length at its defaults. The code below relies on at
    // least one row and a loudest value above 0.
    if (loudest == 0) return f;

    std::array<int, 128> run{}, rest{};
    std::array<bool, 128> sounding{}, ever{};
    std::array<double, 12> classTime{};
    std::vector<double> tonesAtOnce;
    long strong = 0, tuned = 0;
    for (const auto& row : s.rows) {
        std::array<bool, 128> here{};
        for (const Peak& p : peaksOf(s, row, loudest)) {
            const double nearest = std::round(p.midi);
            const double off = std::abs(p.midi - nearest);
            ++strong;
            // One unit is a semitone, so 0.15 is 15 cents. A peak at 69.2 counts as strong but not
            // as tuned and still sounds pitch 69; one at 69.4 sounds no pitch.
            if (off <= 0.15) ++tuned;
            if (off <= 0.3 && nearest >= 0 && nearest < 128) here[size_t(nearest)] = true;
        }
        int now = 0;
        for (size_t n = 0; n < 128; ++n) {
            if (here[n]) {
                ++run[n];
                rest[n] = 0;
                if (!sounding[n] && run[n] >= soundsAfter) {
                    sounding[n] = ever[n] = true;
                    ++f.noteStarts;
                }
            } else {
                run[n] = 0;
                if (++rest[n] >= restsAfter) sounding[n] = false;
            }
            // A note bridging a one-moment gap is still sounding but not present, and that moment
            // adds nothing to its time.
            if (sounding[n] && here[n]) {
                ++now;
                classTime[n % 12] += 1;
            }
        }
        tonesAtOnce.push_back(now);
    }
    for (int n = 0; n < 128; ++n)
        if (ever[size_t(n)]) f.pitches.push_back(n);
    double total = 0;
    for (double t : classTime) total += t;
    for (size_t c = 0; c < 12; ++c) f.pitchClassShare[c] = total > 0 ? classTime[c] / total : 0;
    f.medianTones = median(tonesAtOnce);
    f.inTune = strong ? double(tuned) / double(strong) : 0;

    // Onsets: the spectrum's rise (log magnitudes, rises only) peaking above its
    // surroundings.
    std::vector<double> flux(s.rows.size(), 0);
    const size_t lo = size_t(30 / s.binHz()), hi = size_t(8000 / s.binHz());
    // 80 dB below the loudest value. Added to both sides of the ratio, it avoids division by 0 and
    // keeps rises within near-silence small.
    const double quiet = loudest * 1e-4;
    for (size_t m = 1; m < s.rows.size(); ++m)
        for (size_t k = lo; k <= hi; ++k)
            flux[m] += std::max(0.0, std::log((s.rows[m][k] + quiet) / (s.rows[m - 1][k] + quiet)));
    const double biggest = *std::max_element(flux.begin(), flux.end());
    for (size_t m = 0; m < flux.size(); ++m) {
        // Up to ten moments on either side, fewer at the ends of the recording, give the level to
        // compare with.
        const size_t a = m >= 10 ? m - 10 : 0, b = std::min(flux.size(), m + 11);
        bool top = true;
        // The moment must be the highest within two on either side; of equal values the earliest
        // wins, so a plateau gives one onset.
        for (size_t j = (m >= 2 ? m - 2 : 0); j < std::min(flux.size(), m + 3); ++j)
            if (flux[j] > flux[m] || (flux[j] == flux[m] && j < m)) top = false;
        const double around = median(std::vector<double>(flux.begin() + long(a), flux.begin() + long(b)));
        if (top && flux[m] > 1.5 * around && flux[m] > 0.05 * biggest) ++f.onsets;
    }
    return f;
}

std::string formatMusicFigures(const MusicFigures& f) {
    static const char* names[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    std::array<int, 12> order{};
    for (int c = 0; c < 12; ++c) order[size_t(c)] = c;
    // The stable sort leaves equal shares in the order C to B. Falling order also lets the loop
    // below stop at the first share under half a percent.
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return f.pitchClassShare[size_t(a)] > f.pitchClassShare[size_t(b)]; });
    std::string classes;
    for (int c : order) {
        if (f.pitchClassShare[size_t(c)] < 0.005) break;
        char part[24];
        std::snprintf(part, sizeof part, "%s%s %.0f%%", classes.empty() ? "" : " ", names[c],
                      100 * f.pitchClassShare[size_t(c)]);
        classes += part;
    }
    const double s = f.seconds > 0 ? f.seconds : 1;
    char text[512];
    std::snprintf(
        text, sizeof text,
        "%.1f s: %zu distinct pitches (%s), %.1f note starts/s, %.1f onsets/s, %.0f pitches at once (median), "
        "%.0f%% of strong peaks within 15 cents of the scale",
        f.seconds, f.pitches.size(), classes.c_str(), f.noteStarts / s, f.onsets / s, f.medianTones, 100 * f.inTune);
    return text;
}

std::vector<uint32_t> spectrogramPicture(const Spectrogram& s, int* width, int* height) {
    constexpr int lowMidi = pictureLowMidi, semitones = pictureSemitones, perSemitone = picturePerSemitone;
    const int w = int(s.rows.size()), h = semitones * perSemitone;
    *width = w;
    *height = h;
    std::vector<uint32_t> px(size_t(w) * size_t(h), 0);
    float loudest = 0;
    for (const auto& row : s.rows)
        for (float v : row) loudest = std::max(loudest, v);
    // Width and height are already set here, so the caller gets a valid black picture for silence.
    if (loudest == 0 || w == 0) return px;
    auto colour = [](double t) { // 0..1: black, blue, red, yellow, white
        static const double stops[5][3] = {{0, 0, 0}, {0.1, 0.1, 0.6}, {0.8, 0.1, 0.2}, {1, 0.8, 0.1}, {1, 1, 1}};
        t = std::clamp(t, 0.0, 1.0) * 4;
        // The limit of 3 lets t = 1 use the last pair of stops with u = 1, which is white, instead
        // of reading past the table.
        const int i = std::min(3, int(t));
        const double u = t - i;
        uint32_t c = 0;
        for (int k = 0; k < 3; ++k)
            c = c << 8 | uint32_t(std::lround(255 * (stops[i][k] + (stops[i + 1][k] - stops[i][k]) * u)));
        return c;
    };
    const size_t bins = s.rows[0].size();
    for (int y = 0; y < h; ++y) {
        const double midi = lowMidi + double(h - 1 - y) / perSemitone;
        const double at = hzOf(midi) / s.binHz();
        // k + 1 must exist, hence bins - 2. For pitches above the last bin u is held at 1, which
        // repeats that bin.
        const size_t k = std::min(bins - 2, size_t(at));
        const double u = std::min(1.0, at - double(k));
        const bool cLine = (h - 1 - y) % perSemitone == 0 && (lowMidi + (h - 1 - y) / perSemitone) % 12 == 0;
        for (int x = 0; x < w; ++x) {
            const auto& row = s.rows[size_t(x)];
            const double v = row[k] * (1 - u) + row[k + 1] * u;
            const double db = 20 * std::log10(v / loudest + 1e-12);
            // 0 dB, the loudest value, gives 1 and white; -20 dB gives 0.75 and yellow; -80 dB and
            // below give black.
            uint32_t c = colour((db + 80) / 80);
            // Grey lines at each C, drawn only over dark pixels so that they do not hide the
            // sound.
            if (cLine && (c >> 16) + (c >> 8 & 0xff) + (c & 0xff) < 0x90) c = 0x303030;
            if (y < 6 && x % (5 * Spectrogram::perSecond) == 0) c = 0xffffff;
            px[size_t(y) * size_t(w) + size_t(x)] = c;
        }
    }
    return px;
}

} // namespace host
