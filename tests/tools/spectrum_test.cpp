// The listen-free view of a recording: known tone sequences in, their pitches and starts out.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tools/pictures/spectrum.h"

namespace {

constexpr uint32_t rate = 49716;

// Sine tones one after another: MIDI numbers sounding together (none: a rest), seconds.
struct Step {
    std::vector<double> midi;
    double seconds;
};

std::vector<float> tones(const std::vector<Step>& steps) {
    std::vector<float> out;
    for (const Step& s : steps) {
        const size_t n = size_t(s.seconds * rate);
        for (size_t i = 0; i < n; ++i) {
            double v = 0;
            for (double m : s.midi) v += 0.2 * std::sin(2 * M_PI * 440 * std::exp2((m - 69) / 12) * double(i) / rate);
            out.push_back(float(v));
        }
    }
    return out;
}

TEST(Spectrum, FindsThePitchesAndTheirStarts) {
    struct Case {
        const char* what;
        std::vector<Step> steps;
        std::vector<int> pitches;
        int starts;
    } cases[] = {
        {"a rising arpeggio, a rest, a chord",
         {{{69}, 0.5}, {{72}, 0.5}, {{76}, 0.5}, {{}, 0.25}, {{69, 76}, 0.5}},
         {69, 72, 76},
         5},
        {"a bass line", {{{45}, 0.4}, {{41}, 0.4}, {{48}, 0.4}, {{43}, 0.4}}, {41, 43, 45, 48}, 4},
        {"one note repeated with rests", {{{81}, 0.3}, {{}, 0.2}, {{81}, 0.3}, {{}, 0.2}, {{81}, 0.3}}, {81}, 3},
        {"a quarter tone sharp of A is no pitch", {{{69.5}, 1.0}}, {}, 0},
        {"silence", {{{}, 1.0}}, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const host::MusicFigures f = host::musicFigures(host::spectrogramOf(tones(c.steps), rate));
        EXPECT_EQ(f.pitches, c.pitches);
        EXPECT_EQ(f.noteStarts, c.starts);
    }
}

TEST(Spectrum, SharesPitchClassesAndTuning) {
    // A minor's triad, twice as long on A as on C and E.
    const host::MusicFigures f =
        host::musicFigures(host::spectrogramOf(tones({{{69}, 1.0}, {{72}, 0.5}, {{76}, 0.5}}), rate));
    EXPECT_NEAR(f.pitchClassShare[9], 0.5, 0.05);
    EXPECT_NEAR(f.pitchClassShare[0], 0.25, 0.05);
    EXPECT_NEAR(f.pitchClassShare[4], 0.25, 0.05);
    EXPECT_GT(f.inTune, 0.9);
    EXPECT_EQ(f.medianTones, 1);
    EXPECT_NEAR(f.seconds, 2.0, 0.05);
}

TEST(Spectrum, PictureIsOneColumnPerMoment) {
    const host::Spectrogram s = host::spectrogramOf(tones({{{69}, 1.0}}), rate);
    int w = 0, h = 0;
    const std::vector<uint32_t> px = host::spectrogramPicture(s, &w, &h);
    ASSERT_EQ(w, host::Spectrogram::perSecond);
    ASSERT_EQ(h, 96 * 4);
    ASSERT_EQ(px.size(), size_t(w) * size_t(h));
    // A4 lies 41 semitones above the picture's lowest row: the brightest row there.
    const int a4 = h - 1 - 41 * 4;
    auto brightness = [&](int y) {
        const uint32_t c = px[size_t(y) * size_t(w) + size_t(w / 2)];
        return (c >> 16) + (c >> 8 & 0xff) + (c & 0xff);
    };
    for (int y = 6; y < h; ++y) {
        if (std::abs(y - a4) <= 2) continue;
        EXPECT_LT(brightness(y), brightness(a4)) << "row " << y;
    }
}

} // namespace
