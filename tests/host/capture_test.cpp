// The GIF delay scheme, the recorder's frames read back, the enlarged picture, the hash.
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <cmath>

#include "host/outputs/gif.h"
#include "host/outputs/hash.h"
#include "host/outputs/scale.h"
#include "host/outputs/wav.h"
#include "host_fixture.h"
#include "pc/clock.h"
#include "pc/vga/vga.h"

namespace {

// Every recorded frame of a GIF, composed as a player shows it.
struct Decoded {
    int width = 0, height = 0;
    std::vector<std::vector<uint32_t>> frames;
    std::vector<int> delays;
};

Decoded decodeGif(const std::string& path) {
    Decoded d;
    int error = 0;
    GifFileType* g = DGifOpenFileName(path.c_str(), &error);
    if (!g) return d;
    if (DGifSlurp(g) != GIF_OK) {
        DGifCloseFile(g, &error);
        return d;
    }
    d.width = g->SWidth;
    d.height = g->SHeight;
    std::vector<uint32_t> screen(size_t(d.width) * d.height, 0);
    for (int i = 0; i < g->ImageCount; ++i) {
        const SavedImage& im = g->SavedImages[i];
        GraphicsControlBlock gcb{};
        gcb.TransparentColor = NO_TRANSPARENT_COLOR;
        DGifSavedExtensionToGCB(g, i, &gcb);
        const ColorMapObject* map = im.ImageDesc.ColorMap ? im.ImageDesc.ColorMap : g->SColorMap;
        const GifImageDesc& r = im.ImageDesc;
        for (int y = 0; y < r.Height; ++y)
            for (int x = 0; x < r.Width; ++x) {
                const int c = im.RasterBits[size_t(y) * r.Width + x];
                if (c == gcb.TransparentColor) continue;
                const GifColorType& k = map->Colors[c];
                screen[size_t(r.Top + y) * d.width + r.Left + x] = uint32_t(k.Red) << 16 | k.Green << 8 | k.Blue;
            }
        d.frames.push_back(screen);
        d.delays.push_back(gcb.DelayTime);
    }
    DGifCloseFile(g, &error);
    return d;
}

TEST(GifDelay, KeepsTheAverageOfEverySecondFrameExact) {
    for (const pc::Timing& t : {pc::vgaTiming, pc::egaTiming}) {
        const uint64_t perFrame = t.ticksPerFrame();
        const double exact = 100.0 * double(host::gifFrameStep * perFrame) / double(pc::crystalHz);
        const int lo = int(std::floor(exact)), hi = lo + 1;
        uint64_t sum = 0;
        for (uint64_t k = 0; k < 100000; ++k) {
            const int d = host::gifDelay(k, perFrame);
            ASSERT_TRUE(d == lo || d == hi) << "frame " << k << " delay " << d;
            ASSERT_GE(d, 2); // players slow down anything shorter
            sum += uint64_t(d);
            // The recording never drifts by half a hundredth or more from the adapter.
            ASSERT_LE(std::fabs(double(sum) - exact * double(k + 1)), 0.5 + 1e-6) << "after frame " << k;
        }
    }
}

TEST(GifDelay, IsTwoAndThreeHundredthsOnAVga) {
    // 70.086 Hz / 2 = 35.04 recorded frames per second: 2.854 hundredths each.
    int twos = 0, threes = 0;
    for (uint64_t k = 0; k < 3504; ++k) (host::gifDelay(k, pc::vgaTiming.ticksPerFrame()) == 2 ? twos : threes)++;
    EXPECT_EQ(twos + threes, 3504);
    EXPECT_NEAR(double(2 * twos + 3 * threes), 10000.0, 1.0); // 3504 frames last 100 s
}

TEST(GifRecorder, WritesFramesThatAPlayerComposesBackExactly) {
    host_test::TempDir dir;
    const int w = 320, h = 200;
    std::vector<uint32_t> a(size_t(w) * h, 0x000000), b, many(size_t(w) * h);
    for (int y = 50; y < 60; ++y)
        for (int x = 0; x < w; ++x) a[size_t(y) * w + x] = 0xAA5500;
    b = a;
    b[size_t(120) * w + 7] = 0xFFFFFF; // one pixel changes
    b[size_t(121) * w + 300] = 0x5555FF;
    for (size_t i = 0; i < many.size(); ++i) many[i] = uint32_t(i * 2654435761u) & 0xFFFFFF; // > 255 colours

    host::GifRecorder gif;
    std::string error;
    const std::string path = dir.file("t.gif");
    ASSERT_TRUE(gif.open(path, w, h, &error)) << error;
    ASSERT_TRUE(gif.add(a.data(), 3, &error)) << error;
    ASSERT_TRUE(gif.add(a.data(), 2, &error)) << error; // unchanged
    ASSERT_TRUE(gif.add(b.data(), 3, &error)) << error;
    ASSERT_TRUE(gif.add(many.data(), 3, &error)) << error;
    ASSERT_TRUE(gif.add(a.data(), 4, &error)) << error;
    ASSERT_TRUE(gif.close(&error)) << error;

    Decoded d = decodeGif(path);
    ASSERT_EQ(d.width, w);
    ASSERT_EQ(d.height, h);
    ASSERT_EQ(d.frames.size(), 5u);
    EXPECT_EQ(d.delays, (std::vector<int>{3, 2, 3, 3, 4}));
    EXPECT_EQ(d.frames[0], a);
    EXPECT_EQ(d.frames[1], a);
    EXPECT_EQ(d.frames[2], b);
    // Too many colours for one table: each channel within one step of 6 or 7 levels.
    int worst = 0;
    for (size_t i = 0; i < many.size(); ++i)
        for (int s : {0, 8, 16})
            worst = std::max(worst, std::abs(int(many[i] >> s & 0xFF) - int(d.frames[3][i] >> s & 0xFF)));
    EXPECT_LE(worst, 26);
    EXPECT_EQ(d.frames[4], a);
}

TEST(GifRecorder, AnUnwritablePathFailsAtOpenAndSaysWhy) {
    host::GifRecorder gif;
    std::string error;
    EXPECT_FALSE(gif.open("/nonexistent-folder/x.gif", 320, 200, &error));
    EXPECT_NE(error.find("/nonexistent-folder/x.gif"), std::string::npos) << error;
    EXPECT_FALSE(gif.isOpen());
    EXPECT_FALSE(gif.add(std::vector<uint32_t>(320 * 200).data(), 3, &error));
}

// A frame whose rows all have different colours.
std::vector<uint32_t> stripes(int w, int h) {
    std::vector<uint32_t> p(size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            p[size_t(y) * w + x] = uint32_t(y) << 16 | uint32_t(x & 0xFF) << 8 | uint32_t(255 - y);
    return p;
}

TEST(Enlarge, SquarePixelsAreWholeBlocks) {
    const auto src = stripes(320, 200);
    host::Image im = host::enlarge(src.data(), 320, 200, 2, false);
    ASSERT_EQ(im.width, 640);
    ASSERT_EQ(im.height, 400);
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 640; ++x) ASSERT_EQ(im.rgb[size_t(y) * 640 + x], src[size_t(y / 2) * 320 + x / 2]);
}

TEST(Enlarge, FourThirdsAtFiveIsSixRowsPerRowUnblended) {
    const auto src = stripes(320, 200);
    host::Image im = host::enlarge(src.data(), 320, 200, 5, true);
    ASSERT_EQ(im.width, 1600);
    ASSERT_EQ(im.height, 1200);
    for (int y = 0; y < 1200; y += 7)
        for (int x = 0; x < 1600; x += 13) ASSERT_EQ(im.rgb[size_t(y) * 1600 + x], src[size_t(y / 6) * 320 + x / 5]);
}

TEST(Enlarge, FourThirdsAtThreeGivesEveryRowItsHeight) {
    // 720 rows from 200: each source row is 3.6 output rows. Every output row is either
    // one source row or a mix of two neighbours, and the weights of each source row add
    // up to 3.6 rows (to within the blend's 1/256 steps).
    std::vector<uint32_t> src(320 * 200);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) src[size_t(y) * 320 + x] = (y & 1) ? 0xFF0000 : 0x0000FF;
    host::Image im = host::enlarge(src.data(), 320, 200, 3, true);
    ASSERT_EQ(im.width, 960);
    ASSERT_EQ(im.height, 720);
    double redRows = 0, blueRows = 0;
    int pure = 0;
    for (int y = 0; y < 720; ++y) {
        const uint32_t p = im.rgb[size_t(y) * 960 + 100];
        ASSERT_EQ(p & 0x00FF00, 0u);
        const double red = (p >> 16) / 255.0, blue = (p & 0xFF) / 255.0;
        ASSERT_NEAR(red + blue, 1.0, 2.0 / 255);
        redRows += red;
        blueRows += blue;
        pure += (p == 0xFF0000 || p == 0x0000FF);
        for (int x = 0; x < 960; ++x) ASSERT_EQ(im.rgb[size_t(y) * 960 + x], p); // rows are uniform
    }
    EXPECT_NEAR(redRows, 360.0, 1.0);
    EXPECT_NEAR(blueRows, 360.0, 1.0);
    EXPECT_GE(pure, 720 - 200); // at most one mixed row per boundary
}

TEST(ResampleRows, FewerRowsAverageWhatTheyCover) {
    // Four rows of 0, 100, 200, 40 down to two: (0+100)/2 and (200+40)/2.
    const uint32_t src[4] = {0, 100, 200, 40};
    uint32_t out[2] = {};
    host::resampleRows(src, 1, 4, out, 2);
    EXPECT_EQ(out[0], 50u);
    EXPECT_EQ(out[1], 120u);
}

TEST(FrameHash, TellsFramesApartAndIsStable) {
    std::vector<uint32_t> a(320 * 200, 0);
    const uint64_t h0 = host::frameHash(a.data());
    a[31999] = 1;
    EXPECT_NE(host::frameHash(a.data()), h0);
    a[31999] = 0;
    EXPECT_EQ(host::frameHash(a.data()), h0);
    // The same on every host: FNV-1a over the pixels as words.
    EXPECT_EQ(h0, 0xDD14FCC6528CAB25u); // 64,000 black pixels
    const uint32_t one = 0x714C4325;
    EXPECT_EQ(host::frameHash(&one, 1), 0xFBA0990D0A8D2000u);
    EXPECT_EQ(host::frameHashLine(7, 0xABC), "7 0000000000000abc");
}

} // namespace

// Every field of the WAV header, after the sizes are filled in at the end: 16-bit stereo
// PCM at the FM chip's rate.
TEST(Wav, EveryHeaderFieldOfAFinishedFile) {
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    host::WavWriter w;
    std::string error;
    ASSERT_TRUE(w.open(f, "t.wav", 49716, &error)) << error;
    const int16_t samples[6] = {1, -1, 2, -2, 3, -3};
    ASSERT_TRUE(w.add(samples, 3, &error)) << error;
    ASSERT_TRUE(w.finish(&error)) << error;
    std::rewind(f);
    uint8_t h[56] = {};
    ASSERT_EQ(std::fread(h, 1, sizeof h, f), size_t(56));
    std::fclose(f);
    auto le = [&](int at, int bytes) {
        uint32_t v = 0;
        for (int i = bytes - 1; i >= 0; --i) v = v << 8 | h[at + i];
        return v;
    };
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(h), 4), "RIFF");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(h + 8), 8), "WAVEfmt ");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(h + 36), 4), "data");
    const struct {
        int at, bytes;
        uint32_t value;
        const char* field;
    } fields[] = {
        {4, 4, 36 + 12, "RIFF size"},  {16, 4, 16, "fmt size"},        {20, 2, 1, "PCM"},
        {22, 2, 2, "channels"},        {24, 4, 49716, "sample rate"},  {28, 4, 49716 * 4, "bytes per second"},
        {32, 2, 4, "bytes per frame"}, {34, 2, 16, "bits per sample"}, {40, 4, 12, "data size"},
        {44, 2, 1, "first sample"},    {46, 2, 0xFFFF, "second"},
    };
    for (const auto& c : fields) EXPECT_EQ(le(c.at, c.bytes), c.value) << c.field;
}
