#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "host/cli/options.h"

namespace {

using host::Options;
using Args = std::vector<std::string>;

struct Case {
    const char* name;
    Args args;
    std::function<void(const Options&)> check;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class Parse : public ::testing::TestWithParam<Case> {};

TEST_P(Parse, GivesTheOptionsAndTheDemoArguments) {
    const Case& c = GetParam();
    host::ParseResult r = host::parseOptions(c.args);
    ASSERT_TRUE(r.ok()) << r.error;
    c.check(r.options);
}

const Case cases[] = {
    {"nothing: a VGA window, 4:3, no captures",
     {},
     [](const Options& o) {
         EXPECT_FALSE(o.headless);
         EXPECT_FALSE(o.ega);
         EXPECT_TRUE(o.aspect);
         EXPECT_FALSE(o.vsync);
         EXPECT_EQ(o.scale, 0);
         EXPECT_EQ(o.frames, host::unlimited);
         EXPECT_TRUE(o.demoArgs.empty());
         EXPECT_FALSE(o.windowAsked);
     }},
    {"two counts go to the demo",
     {"5200", "10400"},
     [](const Options& o) { EXPECT_EQ(o.demoArgs, (Args{"5200", "10400"})); }},
    {"single-dash arguments are the demo's",
     {"-1", "70000"},
     [](const Options& o) { EXPECT_EQ(o.demoArgs, (Args{"-1", "70000"})); }},
    {"-- ends the host's options and is not passed on",
     {"--stats", "--", "--frames", "-1", "--"},
     [](const Options& o) {
         EXPECT_TRUE(o.stats);
         EXPECT_EQ(o.frames, host::unlimited);
         EXPECT_EQ(o.demoArgs, (Args{"--frames", "-1", "--"}));
     }},
    {"host options mixed in keep the demo's order",
     {"1", "--ega", "2", "--no-aspect", "--reference-beam", "x"},
     [](const Options& o) {
         EXPECT_TRUE(o.ega);
         EXPECT_TRUE(o.referenceBeam);
         EXPECT_FALSE(o.aspect);
         EXPECT_EQ(o.demoArgs, (Args{"1", "2", "x"}));
     }},
    {"a lone dash and an empty argument are the demo's",
     {"-", ""},
     [](const Options& o) { EXPECT_EQ(o.demoArgs, (Args{"-", ""})); }},
    {"headless with captures, values both ways",
     {"--headless", "--frames", "12", "--screenshot=a.png", "--screenshot-scale", "3", "--record", "b.gif",
      "--frame-hashes"},
     [](const Options& o) {
         EXPECT_TRUE(o.headless);
         EXPECT_FALSE(o.realtime);
         EXPECT_EQ(o.frames, 12);
         EXPECT_EQ(o.screenshot, "a.png");
         EXPECT_EQ(o.screenshotScale, 3);
         EXPECT_EQ(o.record, "b.gif");
         EXPECT_TRUE(o.frameHashes);
         EXPECT_TRUE(o.demoArgs.empty());
     }},
    {"a video file and its shape",
     {"--headless", "--record", "a.MP4", "--record-scale", "2", "--fps", "60"},
     [](const Options& o) {
         EXPECT_EQ(o.record, "a.MP4");
         EXPECT_EQ(o.recordScale, 2);
         EXPECT_EQ(o.fps, 60);
         EXPECT_FALSE(o.lossless);
     }},
    {"a lossless video at the adapter's own rate",
     {"--record", "a.mp4", "--lossless", "--fps=native"},
     [](const Options& o) {
         EXPECT_TRUE(o.lossless);
         EXPECT_EQ(o.fps, 0);
     }},
    {"headless without --frames runs the default length",
     {"--headless"},
     [](const Options& o) { EXPECT_EQ(o.frames, host::defaultHeadlessFrames); }},
    {"headless real time runs until stopped",
     {"--headless", "--realtime"},
     [](const Options& o) {
         EXPECT_TRUE(o.headless);
         EXPECT_TRUE(o.realtime);
         EXPECT_EQ(o.frames, host::unlimited);
     }},
    {"--realtime alone is headless",
     {"--realtime", "--frames=5"},
     [](const Options& o) {
         EXPECT_TRUE(o.headless);
         EXPECT_EQ(o.frames, 5);
     }},
    {"window options ask for a window",
     {"--scale", "4", "--fullscreen", "--vsync"},
     [](const Options& o) {
         EXPECT_EQ(o.scale, 4);
         EXPECT_TRUE(o.fullscreen);
         EXPECT_TRUE(o.vsync);
         EXPECT_TRUE(o.windowAsked);
     }},
    {"--blend asks for a window in step with the display",
     {"--blend"},
     [](const Options& o) {
         EXPECT_TRUE(o.blend);
         EXPECT_TRUE(o.vsync);
         EXPECT_TRUE(o.windowAsked);
         EXPECT_FALSE(o.headless);
         EXPECT_EQ(o.refresh, 0);
     }},
    {"--blend at a refresh rate given",
     {"--refresh=144", "--blend"},
     [](const Options& o) {
         EXPECT_TRUE(o.blend);
         EXPECT_EQ(o.refresh, 144);
     }},
    {"--blend with --vsync and a video at its own rate",
     {"--vsync", "--blend", "--record", "a.mp4", "--fps", "60"},
     [](const Options& o) {
         EXPECT_TRUE(o.blend);
         EXPECT_TRUE(o.vsync);
         EXPECT_EQ(o.fps, 60);
     }},
    {"--window alone asks for one",
     {"--window"},
     [](const Options& o) { EXPECT_TRUE(o.windowAsked); }},
    {"a window run may be limited and captured too",
     {"--frames", "3", "--frame-hashes"},
     [](const Options& o) {
         EXPECT_FALSE(o.headless);
         EXPECT_EQ(o.frames, 3);
         EXPECT_TRUE(o.frameHashes);
     }},
    {"help and version win over everything after them",
     {"--help", "--frames", "0"},
     [](const Options& o) { EXPECT_TRUE(o.help); }},
    {"version", {"--version"}, [](const Options& o) { EXPECT_TRUE(o.version); }},
    {"nothing: no song, subsong 0, no WAV, the FM card in",
     {},
     [](const Options& o) {
         EXPECT_TRUE(o.music.empty());
         EXPECT_EQ(o.subsong, 0);
         EXPECT_TRUE(o.wav.empty());
         EXPECT_TRUE(o.fm);
     }},
    {"a song, its subsong and its sound, both ways, the demo's arguments kept",
     {"--music", "a.d00", "--subsong=1", "--wav", "out.wav", "--headless", "5200"},
     [](const Options& o) {
         EXPECT_EQ(o.music, "a.d00");
         EXPECT_EQ(o.subsong, 1);
         EXPECT_EQ(o.wav, "out.wav");
         EXPECT_TRUE(o.headless);
         EXPECT_FALSE(o.windowAsked);
         EXPECT_EQ(o.demoArgs, (Args{"5200"}));
     }},
    {"--no-fm with a song: the machine has no card",
     {"--no-fm", "--music=a.d00", "--subsong", "255"},
     [](const Options& o) {
         EXPECT_FALSE(o.fm);
         EXPECT_EQ(o.music, "a.d00");
         EXPECT_EQ(o.subsong, 255);
     }},
    {"the study views: off unless asked, frame 200 unless told",
     {},
     [](const Options& o) {
         EXPECT_TRUE(o.timeline.empty());
         EXPECT_TRUE(o.pages.empty());
         EXPECT_FALSE(o.rasterBars);
         EXPECT_EQ(o.timelineFrame, host::defaultStudyFrame);
     }},
    {"a timeline and the pages of one frame; a headless run lasts until it",
     {"--headless", "--timeline", "t.png", "--timeline-frame=900", "--pages", "p.png", "--raster-bars"},
     [](const Options& o) {
         EXPECT_EQ(o.timeline, "t.png");
         EXPECT_EQ(o.pages, "p.png");
         EXPECT_TRUE(o.rasterBars);
         EXPECT_EQ(o.timelineFrame, 900);
         EXPECT_EQ(o.pagesFrame, 900); // the timeline's, unless told
         EXPECT_EQ(o.frames, 901);
     }},
    {"the pages of a frame of their own; --frames given stays",
     {"--headless", "--frames", "50", "--pages=p.png", "--pages-frame", "0", "--timeline", "t.png",
      "--timeline-frame", "40"},
     [](const Options& o) {
         EXPECT_EQ(o.pagesFrame, 0);
         EXPECT_EQ(o.timelineFrame, 40);
         EXPECT_EQ(o.frames, 50);
     }},
};

INSTANTIATE_TEST_SUITE_P(Table, Parse, ::testing::ValuesIn(cases));

TEST(ParseErrors, AreOneLineThatNamesTheOption) {
    const struct {
        Args args;
        const char* mentions;
    } bad[] = {
        {{"--bogus"}, "--bogus"},
        {{"--frames"}, "--frames needs a value"},
        {{"--frames", "0"}, "--frames"},
        {{"--frames", "-3"}, "--frames"},
        {{"--frames", "12x"}, "12x"},
        {{"--frames="}, "--frames"},
        {{"--frames", "99999999999999999999999"}, "--frames"},
        {{"--scale", "0"}, "--scale"},
        {{"--scale", "17"}, "--scale"},
        {{"--screenshot-scale", "2"}, "--screenshot"},
        {{"--screenshot", "a.png", "--screenshot-scale", "x"}, "--screenshot-scale"},
        {{"--screenshot="}, "--screenshot needs a file name"},
        {{"--record="}, "--record needs a file name"},
        {{"--stats=yes"}, "--stats takes no value"},
        {{"--headless", "--scale", "2"}, "window"},
        {{"--realtime", "--fullscreen"}, "window"},
        {{"--headless", "--blend"}, "--blend"},
        {{"--blend", "--realtime"}, "--fps"},
        {{"--blend=1"}, "--blend takes no value"},
        {{"--refresh", "60"}, "needs it"},
        {{"--vsync", "--refresh", "60"}, "--blend"},
        {{"--blend", "--refresh", "0"}, "--refresh"},
        {{"--blend", "--refresh", "241"}, "--refresh"},
        {{"--blend", "--refresh", "59.94"}, "59.94"},
        {{"-", "--=3"}, "--"},
        {{"--screenshot", "shot.gif"}, "--screenshot writes png, not gif"},
        {{"--record", "movie.PNG"}, "--record writes gif, mp4 or mkv, not png"},
        {{"--screenshot", "a.jpeg"}, "a.jpeg"},
        {{"--record", "same.gif", "--screenshot", "same.gif"}, "the same file"},
        {{"--record", "/dev/null", "--screenshot", "/dev/null"}, "the same file"},
        {{"--record", "x", "--screenshot", "./x"}, "the same file"},
        {{"--wav", "x", "--record", "./x"}, "the same file"},
        {{"--wav", "sound.mp3"}, "--wav writes wav, not mp3"},
        {{"--music"}, "--music needs a value"},
        {{"--music="}, "--music needs a file name"},
        {{"--wav="}, "--wav needs a file name"},
        {{"--subsong", "256"}, "--subsong"},
        {{"--subsong", "-1"}, "--subsong"},
        {{"--subsong", "x"}, "\"x\""},
        {{"--no-fm=1"}, "--no-fm takes no value"},
        {{"--record", "movie.webm"}, "not webm"},
        {{"--record", "a.mp4", "--screenshot", "./a.mp4"}, "the same file"},
        {{"--record", "a.gif", "--lossless"}, "--lossless needs --record FILE.mp4"},
        {{"--record", "a.gif", "--fps", "60"}, "--fps needs"},
        {{"--record", "a.mp4", "--fps", "0"}, "--fps"},
        {{"--record", "a.mp4", "--fps", "fast"}, "fast"},
        {{"--record", "a.mkv", "--record-scale", "2"}, "--record-scale needs"},
        {{"--record", "a.mp4", "--lossless", "--record-scale", "2"}, "--record-scale needs"},
        {{"--record", "a.mp4", "--record-scale", "17"}, "--record-scale"},
        {{"--timeline", "t.svg"}, "--timeline writes png, not svg"},
        {{"--pages", "p.gif"}, "--pages writes png, not gif"},
        {{"--timeline", "x.png", "--pages", "./x.png"}, "the same file"},
        {{"--timeline", "x.png", "--screenshot", "x.png"}, "the same file"},
        {{"--timeline="}, "--timeline needs a file name"},
        {{"--timeline-frame", "3"}, "--timeline-frame needs --timeline FILE.png or --pages FILE.png"},
        {{"--timeline", "t.png", "--pages-frame", "3"}, "--pages-frame needs --pages FILE.png"},
        {{"--timeline", "t.png", "--timeline-frame", "-1"}, "--timeline-frame"},
        {{"--raster-bars=1"}, "--raster-bars takes no value"},
    };
    for (const auto& b : bad) {
        host::ParseResult r = host::parseOptions(b.args);
        std::string shown;
        for (const auto& a : b.args) shown += a + " ";
        EXPECT_FALSE(r.ok()) << shown;
        EXPECT_NE(r.error.find(b.mentions), std::string::npos) << shown << "-> " << r.error;
        EXPECT_EQ(r.error.find('\n'), std::string::npos) << r.error;
    }
}

TEST(Usage, NamesEveryOption) {
    const std::string u = host::usageText();
    for (const char* o : {"--scale", "--fullscreen", "--no-aspect", "--vsync", "--window", "--headless", "--realtime",
                          "--frames", "--ega", "--screenshot", "--screenshot-scale", "--record", "--frame-hashes",
                          "--stats", "--reference-beam", "--music", "--subsong", "--wav", "--no-fm", "--blend",
                          "--refresh", "--help", "--version", "--timeline", "--timeline-frame", "--raster-bars",
                          "--pages", "--pages-frame"})
        EXPECT_NE(u.find(o), std::string::npos) << o;
    EXPECT_EQ(host::versionText().rfind("egatorus ", 0), 0u);
}

} // namespace
