// Video files: decoded back with libavcodec, a lossless file is the run's frames
// exactly; the container holds the adapter's exact rate, every frame, and the song in
// step; 60 frames a second are time-weighted blends of the adapter's.
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <sstream>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include "demo/demo.h"
#include "host/outputs/blend.h"
#include "host/outputs/hash.h"
#include "host/run/runner.h"
#include "host/outputs/yuv.h"
#include "host_fixture.h"

namespace {

struct StreamFacts {
    std::string codec;
    int width = 0, height = 0;
    AVRational rate{0, 1}, timeBase{0, 1};
    double seconds = 0; // the stream's duration
};

struct Decoded {
    std::string error;
    StreamFacts video, audio;
    bool hasAudio = false;
    std::vector<int64_t> pts;           // of each video frame, in the stream's time base
    std::vector<std::string> hashLines; // of each video frame, as --frame-hashes prints them
    std::vector<std::vector<uint32_t>> frames; // with keepFrames: 0x00RRGGBB
};

// Every video frame of the file, in order, as 0x00RRGGBB pixels.
Decoded decode(const std::string& path, bool keepFrames = false) {
    Decoded d;
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) {
        d.error = "cannot open " + path;
        return d;
    }
    avformat_find_stream_info(format, nullptr);
    const int v = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const int a = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    auto facts = [&](int index) {
        const AVStream* st = format->streams[index];
        StreamFacts f;
        f.codec = avcodec_get_name(st->codecpar->codec_id);
        f.width = st->codecpar->width;
        f.height = st->codecpar->height;
        f.rate = st->avg_frame_rate;
        f.timeBase = st->time_base;
        f.seconds = st->duration > 0 ? double(st->duration) * av_q2d(st->time_base) : 0;
        return f;
    };
    if (v < 0) {
        d.error = "no video stream";
        avformat_close_input(&format);
        return d;
    }
    d.video = facts(v);
    if (a >= 0) {
        d.hasAudio = true;
        d.audio = facts(a);
        // A Matroska track has no duration of its own: the last packet's end is it.
        d.audio.seconds = 0;
    }
    const AVCodecParameters* par = format->streams[v]->codecpar;
    const AVCodec* codec = avcodec_find_decoder(par->codec_id);
    AVCodecContext* c = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(c, par);
    avcodec_open2(c, codec, nullptr);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    SwsContext* toRgb = nullptr;
    std::vector<uint32_t> rgb;
    auto take = [&]() {
        while (avcodec_receive_frame(c, frame) == 0) {
            rgb.assign(size_t(frame->width) * size_t(frame->height), 0);
            toRgb = sws_getCachedContext(toRgb, frame->width, frame->height, AVPixelFormat(frame->format),
                                         frame->width, frame->height, AV_PIX_FMT_BGR0, SWS_POINT, nullptr, nullptr,
                                         nullptr);
            uint8_t* planes[1] = {reinterpret_cast<uint8_t*>(rgb.data())};
            const int strides[1] = {frame->width * 4};
            sws_scale(toRgb, frame->data, frame->linesize, 0, frame->height, planes, strides);
            for (uint32_t& p : rgb) p &= 0x00FFFFFF;
            d.pts.push_back(frame->best_effort_timestamp);
            d.hashLines.push_back(host::frameHashLine(d.hashLines.size(), host::frameHash(rgb.data(), int(rgb.size()))));
            if (keepFrames) d.frames.push_back(rgb);
        }
    };
    int64_t audioEnd = 0;
    while (av_read_frame(format, packet) >= 0) {
        if (packet->stream_index == v) {
            avcodec_send_packet(c, packet);
            take();
        } else if (packet->stream_index == a) {
            audioEnd = std::max(audioEnd, packet->pts + packet->duration);
        }
        av_packet_unref(packet);
    }
    avcodec_send_packet(c, nullptr);
    take();
    if (a >= 0) d.audio.seconds = double(audioEnd) * av_q2d(format->streams[a]->time_base);
    sws_freeContext(toRgb);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&c);
    avformat_close_input(&format);
    return d;
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

host::RunSetup demoSetup(int64_t frames, const std::string& record) {
    host::RunSetup s;
    s.program = demo::main;
    s.frames = frames;
    s.record = record;
    return s;
}

TEST(Video, ALosslessFileDecodesToTheRunsFramesExactly) {
    host_test::TempDir dir;
    const struct {
        const char* name;
        bool lossless;
        const char* codec;
    } cases[] = {{"exact.mp4", true, "h264"}, {"exact.mkv", false, "ffv1"}};
    for (const auto& c : cases) {
        std::ostringstream hashes;
        host::RunSetup s = demoSetup(90, dir.file(c.name));
        s.lossless = c.lossless;
        s.hashes = &hashes;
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
        host::RunSetup s = demoSetup(40, dir.file(c.name));
        s.adapter = c.adapter;
        if (c.scale) s.recordScale = c.scale;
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
            if (mp4) EXPECT_EQ(d.pts[n] * d.video.timeBase.num * c.num, int64_t(n) * c.den * d.video.timeBase.den);
            else EXPECT_LE(std::abs(at - exact), 0.0005 + 1e-9) << c.name << " frame " << n;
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
        host::RunSetup s = demoSetup(140, dir.file(c.name));
        s.program = demo::mainWithMusic;
        s.args = {"assets/music/egatorus.d00", "0"};
        s.recordSound = true;
        host::RunResult r = host::runProgram(s);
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
            host::RunSetup s = demoSetup(30, dir.file(name));
            s.program = demo::mainWithMusic;
            s.args = {"assets/music/egatorus.d00", "0"};
            s.recordSound = true;
            ASSERT_TRUE(host::runProgram(s).ok()) << name;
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
    auto withMusic = [&](host::RunSetup s) {
        s.program = demo::mainWithMusic;
        s.args = {"assets/music/egatorus.d00", "0"};
        return s;
    };
    host::RunSetup alone = withMusic(demoSetup(140, ""));
    alone.wav = dir.file("alone.wav");
    ASSERT_TRUE(host::runProgram(alone).ok());

    host::RunSetup s = withMusic(demoSetup(140, dir.file("song.mkv")));
    s.recordSound = true;
    s.wav = dir.file("song.wav");
    size_t deviceSamples = 0;
    s.audio = [&](const pc::AudioBlock& b) { deviceSamples += b.frames(); };
    host::RunResult r = host::runProgram(s);
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_GT(deviceSamples, size_t(140 * 709)) << "the device heard nothing";
    EXPECT_TRUE(decode(dir.file("song.mkv")).hasAudio);
    const std::string wav = host_test::slurp(dir.file("song.wav"));
    EXPECT_GT(wav.size(), size_t(44 + 4 * 140 * 709));
    EXPECT_EQ(wav, host_test::slurp(dir.file("alone.wav")));
}

// Output frame k of 1/60 s against a VGA's frames of 204295 ticks: the unit is
// 1 / (clock * 60) s, so an adapter frame lasts 204295 * 60 and an output frame the clock.
TEST(Blend, WeightsAreTheOverlapsOfEachOutputFrame) {
    const uint64_t vga = 204295 * 60, clock = 14318180;
    const struct {
        uint64_t in, out, k;
        std::vector<host::BlendPart> parts;
    } cases[] = {
        {vga, clock, 0, {{0, vga}, {1, clock - vga}}},
        {vga, clock, 1, {{1, 2 * vga - clock}, {2, 2 * clock - 2 * vga}}},
        {vga, clock, 5, {{5, 6 * vga - 5 * clock}, {6, vga}, {7, 6 * clock - 7 * vga}}}, // one frame whole
        {2, 3, 1, {{1, 1}, {2, 2}}},        // a slower output: two frames, one and two units
        {3, 2, 1, {{0, 1}, {1, 1}}},        // a faster one: one half of each
        {4, 2, 1, {{0, 2}}},                // wholly inside one frame: that frame alone
        {5, 5, 7, {{7, 5}}},                // the same rate: a copy
    };
    for (const auto& c : cases) {
        const auto parts = host::blendParts(c.in, c.out, c.k);
        ASSERT_EQ(parts.size(), c.parts.size()) << c.in << "/" << c.out << " k=" << c.k;
        uint64_t sum = 0;
        for (size_t i = 0; i < parts.size(); ++i) {
            EXPECT_EQ(parts[i].frame, c.parts[i].frame);
            EXPECT_EQ(parts[i].weight, c.parts[i].weight);
            sum += parts[i].weight;
        }
        EXPECT_EQ(sum, c.out);
    }
}

// A black frame and a white one, again and again: each output level is the white's
// share of the output frame's time, rounded; every output frame comes once its last
// adapter frame has.
TEST(Blend, MixesASyntheticPairByTheirShares) {
    const struct {
        uint64_t in, out;
        std::vector<uint32_t> levels; // of the first output frames
    } cases[] = {
        {2, 3, {0x55, 0x55, 0xAA}},    // thirds: 1 of 3 white, 1 of 3, then 2 of 3
        {3, 2, {0x00, 0x80, 0xFF}},    // halves: black, half of each (127.5 up), white
        {1, 1, {0x00, 0xFF, 0x00}},    // a copy
    };
    const uint32_t black[2] = {0x000000, 0x000000}, white[2] = {0xFFFFFF, 0xFFFFFF};
    for (const auto& c : cases) {
        host::FrameBlender blender(c.in, c.out, 2);
        std::vector<uint32_t> got;
        for (int i = 0; got.size() < c.levels.size() && i < 20; ++i) {
            const uint64_t before = blender.emitted();
            blender.add(i % 2 ? white : black, [&](const uint32_t* rgb) {
                EXPECT_EQ(rgb[0], rgb[1]);
                got.push_back(rgb[0]);
                return true;
            });
            // Given when the adapter frame that ends it has come, and not before.
            for (uint64_t k = before; k < blender.emitted(); ++k)
                EXPECT_LE((k + 1) * c.out, uint64_t(i + 1) * c.in);
            EXPECT_GT((blender.emitted() + 1) * c.out, uint64_t(i + 1) * c.in);
        }
        got.resize(c.levels.size());
        for (size_t k = 0; k < c.levels.size(); ++k)
            EXPECT_EQ(got[k], c.levels[k] * 0x010101u) << c.in << "/" << c.out << " k=" << k;
    }
}

// At 60 frames a second the file has 60 frames per second of output time, as many as
// whole output frames fit in the adapter's, each the blend of the frames it covers.
TEST(Video, SixtyFramesASecondAreBlendsOfTheAdaptersFrames) {
    host_test::TempDir dir;
    const std::string path = dir.file("sixty.mkv");
    host::RunSetup s = demoSetup(71, path);
    s.fps = 60;
    std::vector<std::vector<uint32_t>> shown;
    s.present = [&](const pc::Frame& f) {
        shown.emplace_back(f.rgb(), f.rgb() + 320 * 200);
        return true;
    };
    host::RunResult r = host::runProgram(s);
    ASSERT_TRUE(r.ok()) << r.error;
    Decoded d = decode(path, true);
    ASSERT_TRUE(d.error.empty()) << d.error;
    ASSERT_EQ(shown.size(), 71u);
    const uint64_t in = 204295 * 60, out = 14318180;
    EXPECT_EQ(d.frames.size(), 71 * in / out); // 60: the rest is less than one frame
    for (size_t k = 0; k < d.frames.size(); ++k) {
        EXPECT_EQ(d.pts[k], int64_t(std::lround(k * 1000.0 / 60))) << k;
        // One pixel's red, as the weighted mean of what the adapter frames showed there.
        for (size_t p : {size_t(0), size_t(320 * 100 + 160), size_t(320 * 190 + 5)}) {
            uint64_t sum = 0;
            for (const auto& part : host::blendParts(in, out, k)) sum += part.weight * (shown[part.frame][p] >> 16 & 0xFF);
            EXPECT_EQ(d.frames[k][p] >> 16 & 0xFF, (sum + out / 2) / out) << "frame " << k << " pixel " << p;
        }
    }
}

// Where the scroller of a picture stands, in adapter frames (the text moves one pixel
// a frame): the fraction p whose mix of adapter frames floor(p) and floor(p) + 1 best
// matches the picture's scroller rows, searched near `about`.
double scrollerPosition(const std::vector<uint32_t>& picture, const std::vector<std::vector<uint32_t>>& adapter,
                        double about) {
    double best = 0, bestError = 1e300;
    for (int64_t hundredths = std::max<int64_t>(0, std::lround((about - 1.2) * 100));
         hundredths <= std::lround((about + 1.2) * 100) && size_t(hundredths / 100) + 1 < adapter.size(); ++hundredths) {
        const double p = double(hundredths) / 100;
        const size_t i = size_t(hundredths / 100);
        const double t = double(hundredths % 100) / 100;
        double error = 0;
        for (size_t at = 191 * 320; at < 199 * 320; ++at)
            for (int shift : {0, 8, 16}) {
                const double a = adapter[i][at] >> shift & 0xFF, b = adapter[i + 1][at] >> shift & 0xFF;
                const double d = (picture[at] >> shift & 0xFF) - (a + (b - a) * t);
                error += d * d;
            }
        if (error < bestError) bestError = error, best = p;
    }
    return best;
}

// The scroller moves one pixel per adapter frame, 70.086 a second. At 60 output frames
// a second the blended file moves it by the same 1.168 pixels every frame; showing
// each output frame the adapter frame under its start instead (what dropping frames
// does) moves it 1, 1, 1, 1, 1, 2. Measured over two seconds of text (the text starts
// after 48 blank characters, 384 frames).
TEST(Video, TheScrollerGlidesEvenlyAtSixtyFramesASecond) {
    host_test::TempDir dir;
    const std::string path = dir.file("glide.mkv");
    host::RunSetup s = demoSetup(562, path);
    s.fps = 60;
    std::vector<std::vector<uint32_t>> shown;
    s.present = [&](const pc::Frame& f) {
        shown.emplace_back(f.rgb(), f.rgb() + 320 * 200);
        return true;
    };
    ASSERT_TRUE(host::runProgram(s).ok());
    Decoded d = decode(path, true);
    ASSERT_TRUE(d.error.empty()) << d.error;
    const double perOutput = 14318180.0 / (204295 * 60); // adapter frames per output frame
    auto steps = [&](const std::vector<std::vector<uint32_t>>& pictures, double* low, double* high) {
        double first = 0, last = 0;
        *low = 1e9, *high = -1e9;
        const size_t from = 360, to = pictures.size() - 1;
        for (size_t k = from; k <= to; ++k) {
            const double p = scrollerPosition(pictures[k], shown, double(k) * perOutput);
            if (k > from) {
                *low = std::min(*low, p - last);
                *high = std::max(*high, p - last);
            } else {
                first = p;
            }
            last = p;
        }
        return (last - first) / double(to - from);
    };
    std::vector<std::vector<uint32_t>> dropped;
    for (size_t k = 0; k < d.frames.size(); ++k) dropped.push_back(shown[size_t(double(k) * perOutput)]);
    double low = 0, high = 0, dropLow = 0, dropHigh = 0;
    const double blended = steps(d.frames, &low, &high), drop = steps(dropped, &dropLow, &dropHigh);
    std::printf("blended: %.3f a frame (%.2f to %.2f); dropped: %.3f (%.2f to %.2f)\n", blended, low, high, drop,
                dropLow, dropHigh);
    EXPECT_NEAR(blended, perOutput, 0.01);
    // Five output frames in six move 1.14 or 1.15; the sixth, whose span holds one
    // adapter frame whole, measures 1.29 (it mixes three, the fit two).
    EXPECT_GT(low, perOutput - 0.1);
    EXPECT_LT(high, perOutput + 0.2);
    EXPECT_NEAR(drop, perOutput, 0.01);
    EXPECT_NEAR(dropLow, 1.0, 0.005);
    EXPECT_NEAR(dropHigh, 2.0, 0.005);
}

} // namespace

namespace {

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
