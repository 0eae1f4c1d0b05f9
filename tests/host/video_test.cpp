// Video files: decoded back with libavcodec, a lossless file is the run's frames
// exactly; the container holds the adapter's exact rate, every frame, and the song in
// step; the picture's colours are BT.709's.
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <sstream>

#include "host/outputs/blend.h"
#include "host/outputs/crt.h"
#include "host/outputs/hash.h"
#include "host/outputs/video.h"
#include "host/outputs/yuv.h"
#include "host/run/runner.h"
#include "host/run/tap.h"
#include "host_fixture.h"
#include "video_fixture.h"

namespace {

using namespace host_test; // the video fixture: decode, demoSetup, pictures, withSong

TEST(Video, ALosslessFileDecodesToTheRunsFramesExactly) {
    host_test::TempDir dir;
    const struct {
        const char* name;
        bool lossless;
        const char* codec;
    } cases[] = {{"exact.mp4", true, "h264"}, {"exact.mkv", false, "ffv1"}};
    for (const auto& c : cases) {
        std::ostringstream hashes;
        std::vector<std::string> more = {"--frame-hashes"};
        if (c.lossless) more.push_back("--lossless");
        host::RunSetup s = demoSetup(90, dir.file(c.name), more);
        s.out = &hashes;
        host::RunResult r = host::runProgram(s);
        ASSERT_TRUE(r.ok()) << c.name << ": " << r.error;
        Decoded d = decode(dir.file(c.name));
        ASSERT_TRUE(d.error.empty()) << c.name << ": " << d.error;
        EXPECT_EQ(d.video.codec, c.codec);
        EXPECT_EQ(d.video.width, 320);
        EXPECT_EQ(d.video.height, 200);
        EXPECT_EQ(d.hashLines, lines(hashes.str())) << c.name;
    }
}

// With --crt the H.264 picture is the monitor's (nearer it than the plain enlargement,
// as far as the lossy coding lets one tell) and the frame hashes are the adapter's own,
// as without it.
TEST(Video, WithTheCrtLookThePictureIsTheMonitorsAndTheHashesStay) {
    host_test::TempDir dir;
    std::string hashes[2];
    for (int crt = 0; crt < 2; ++crt) {
        std::ostringstream out;
        std::vector<std::string> more = {"--frame-hashes", "--record-scale", "3", "--ega"};
        if (crt) more.push_back("--crt");
        host::RunSetup s = demoSetup(40, dir.file("c.mp4"), more);
        s.out = &out;
        std::vector<std::vector<uint32_t>> shown;
        host::RunResult r = host_test::runWith(s, host_test::pictures(shown));
        ASSERT_TRUE(r.ok()) << r.error;
        hashes[crt] = out.str();
        if (!crt) continue;
        Decoded d = decode(dir.file("c.mp4"), true);
        ASSERT_TRUE(d.error.empty()) << d.error;
        ASSERT_EQ(d.frames.size(), shown.size());
        const host::Image monitor = host::enlargeCrt(shown.back().data(), 3, 200);
        const host::Image plain = host::enlarge(shown.back().data(), 320, 200, 3, true);
        ASSERT_EQ(d.frames.back().size(), monitor.rgb.size());
        auto distance = [&](const std::vector<uint32_t>& want) {
            double sum = 0;
            for (size_t i = 0; i < want.size(); ++i)
                for (int k = 0; k < 24; k += 8)
                    sum += std::abs(int(d.frames.back()[i] >> k & 0xFF) - int(want[i] >> k & 0xFF));
            return sum / double(want.size() * 3);
        };
        EXPECT_LT(distance(monitor.rgb), distance(plain.rgb) / 2);
    }
    EXPECT_EQ(hashes[0], hashes[1]);
    EXPECT_EQ(lines(hashes[0]).size(), 40u);
}

// The rate is the master clock over a frame's ticks, never rounded. MP4 keeps one
// frame as its time unit; Matroska's millisecond times are the exact ones rounded.
TEST(Video, TheContainerHoldsTheAdaptersExactRateAndEveryFrame) {
    host_test::TempDir dir;
    const struct {
        pc::Adapter adapter;
        const char* name;
        int num, den; // frames per second
        int width, height;
        int scale;
    } cases[] = {
        {pc::Adapter::VGA, "vga.mp4", 2863636, 40859, 1280, 960, host::defaultRecordScale},
        {pc::Adapter::EGA, "ega.mp4", 3579545, 59736, 640, 480, 2},
        {pc::Adapter::VGA, "vga.mkv", 2863636, 40859, 320, 200, 0},
        {pc::Adapter::EGA, "ega.mkv", 3579545, 59736, 320, 200, 0},
    };
    for (const auto& c : cases) {
        std::vector<std::string> more;
        if (c.adapter == pc::Adapter::EGA) more.push_back("--ega");
        if (c.scale) more.insert(more.end(), {"--record-scale", std::to_string(c.scale)});
        host::RunSetup s = demoSetup(40, dir.file(c.name), more);
        host::RunResult r = host::runProgram(s);
        ASSERT_TRUE(r.ok()) << c.name << ": " << r.error;
        Decoded d = decode(dir.file(c.name));
        ASSERT_TRUE(d.error.empty()) << c.name << ": " << d.error;
        EXPECT_EQ(d.video.width, c.width) << c.name;
        EXPECT_EQ(d.video.height, c.height) << c.name;
        EXPECT_EQ(d.pts.size(), 40u) << c.name;
        const bool mp4 = std::string(c.name).ends_with(".mp4");
        if (mp4) {
            EXPECT_EQ(d.video.rate.num, c.num) << c.name;
            EXPECT_EQ(d.video.rate.den, c.den) << c.name;
        }
        for (size_t n = 0; n < d.pts.size(); ++n) {
            const double exact = double(n) * c.den / c.num, at = double(d.pts[n]) * av_q2d(d.video.timeBase);
            if (mp4)
                EXPECT_EQ(d.pts[n] * d.video.timeBase.num * c.num, int64_t(n) * c.den * d.video.timeBase.den);
            else
                EXPECT_LE(std::abs(at - exact), 0.0005 + 1e-9) << c.name << " frame " << n;
        }
    }
}

// The song as a track of its own, as long as the picture (within one encoder frame
// and the resampler's last few samples).
TEST(Video, TheSongIsATrackAsLongAsThePicture) {
    host_test::TempDir dir;
    const struct {
        const char* name;
        const char* codec;
    } cases[] = {{"song.mp4", "aac"}, {"song.mkv", "flac"}};
    for (const auto& c : cases) {
        host::RunResult r = host::runProgram(demoSetup(140, dir.file(c.name), withSong));
        ASSERT_TRUE(r.ok()) << c.name << ": " << r.error;
        Decoded d = decode(dir.file(c.name));
        ASSERT_TRUE(d.error.empty()) << c.name << ": " << d.error;
        ASSERT_TRUE(d.hasAudio) << c.name;
        EXPECT_EQ(d.audio.codec, c.codec);
        const double picture = 140.0 * 40859 / 2863636;
        EXPECT_NEAR(d.audio.seconds, picture, 0.03) << c.name;
    }
}

// A run is repeatable to the byte, file and all: no random identifier, no version.
TEST(Video, TwoRunsOfOneSetupWriteTheSameBytes) {
    host_test::TempDir dir;
    for (const char* name : {"a.mp4", "a.mkv"}) {
        std::string bytes[2];
        for (std::string& b : bytes) {
            ASSERT_TRUE(host::runProgram(demoSetup(30, dir.file(name), withSong)).ok()) << name;
            b = host_test::slurp(dir.file(name));
        }
        EXPECT_GT(bytes[0].size(), 1000u) << name;
        EXPECT_TRUE(bytes[0] == bytes[1]) << name;
    }
}

// The machine's sound goes to every taker of one run at once: the audio device, the
// WAV and the video's track. The WAV is the one a run without the video writes.
TEST(Video, TheSoundReachesTheDeviceTheWavAndTheTrackTogether) {
    host_test::TempDir dir;
    std::vector<std::string> alone = withSong;
    alone.insert(alone.end(), {"--wav", dir.file("alone.wav")});
    ASSERT_TRUE(host::runProgram(demoSetup(140, "", alone)).ok());

    std::vector<std::string> all = withSong;
    all.insert(all.end(), {"--wav", dir.file("song.wav")});
    size_t deviceSamples = 0;
    auto device = std::make_unique<host::Tap>();
    device->onSound = [&](const pc::AudioBlock& b) { deviceSamples += b.frames(); };
    host::RunResult r = host_test::runWith(demoSetup(140, dir.file("song.mkv"), all), std::move(device));
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_GT(deviceSamples, size_t(140 * 709)) << "the device heard nothing";
    EXPECT_TRUE(decode(dir.file("song.mkv")).hasAudio);
    const std::string wav = host_test::slurp(dir.file("song.wav"));
    EXPECT_GT(wav.size(), size_t(44 + 4 * 140 * 709));
    EXPECT_EQ(wav, host_test::slurp(dir.file("alone.wav")));
}

// One colour everywhere: the BT.709 limited-range levels of its Y, Cb and Cr; and a
// boundary between two colours that falls inside a chroma block mixes them there.
TEST(YuvEnlarger, GivesEachColoursBt709LevelsAndMixesOnlyWhereABlockIsShared) {
    const struct {
        uint32_t rgb;
        uint8_t y, cb, cr;
    } cases[] = {
        {0x000000, 16, 128, 128}, {0xFFFFFF, 235, 128, 128}, {0xFF0000, 63, 102, 240},
        {0x00FF00, 173, 42, 26},  {0x0000FF, 32, 240, 118},  {0x5555FF, 100, 203, 121},
    };
    std::vector<uint8_t> y(12 * 6), u(6 * 3), v(6 * 3);
    const host::YuvPlanes planes{y.data(), 12, u.data(), 6, v.data(), 6};
    host::YuvEnlarger enlarger(4, 2, 12, 6); // three times, rows of three
    for (const auto& c : cases) {
        std::vector<uint32_t> rgb(8, c.rgb);
        enlarger.convert(rgb.data(), planes);
        for (uint8_t l : y) EXPECT_EQ(l, c.y) << std::hex << c.rgb;
        for (uint8_t l : u) EXPECT_EQ(l, c.cb) << std::hex << c.rgb;
        for (uint8_t l : v) EXPECT_EQ(l, c.cr) << std::hex << c.rgb;
    }
    // Black above red: rows 0-2 black, 3-5 red; chroma row 1 holds rows 2 and 3.
    std::vector<uint32_t> rgb = {0, 0, 0, 0, 0xFF0000, 0xFF0000, 0xFF0000, 0xFF0000};
    enlarger.convert(rgb.data(), planes);
    EXPECT_EQ(y[2 * 12], 16);
    EXPECT_EQ(y[3 * 12], 63);
    EXPECT_EQ(v[0], 128);
    EXPECT_EQ(v[6], 184); // (128 + 240) / 2
    EXPECT_EQ(v[12], 240);
}

} // namespace
