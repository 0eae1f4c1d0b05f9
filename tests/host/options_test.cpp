#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "host/cli/options.h"

namespace {

using Args = std::vector<std::string>;

// The outputs a command line asks for, by name.
std::vector<std::string> outputsOf(const host::CommandLine& c) {
    std::vector<std::string> names;
    for (const auto& r : c.setup.outputs) names.push_back(r->name());
    return names;
}

struct Case {
    const char* name;
    Args args;
    Args run;                         // the run it asks for, as the command line that describes it
    std::vector<std::string> outputs; // and its outputs by name
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class Parse : public ::testing::TestWithParam<Case> {};

// Each command line asks for the run its description names, and that description asks
// for the same run again.
TEST_P(Parse, GivesTheRunAndTheDemoArguments) {
    const Case& c = GetParam();
    host::ParseResult r = host::parseOptions(c.args);
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(host::describeCommandLine(r.line), c.run);
    EXPECT_EQ(outputsOf(r.line), c.outputs);
    host::ParseResult again = host::parseOptions(host::describeCommandLine(r.line));
    ASSERT_TRUE(again.ok()) << again.error;
    EXPECT_EQ(host::describeCommandLine(again.line), c.run);
}

const Case cases[] = {
    {"nothing: a VGA window, 4:3, no captures, the FM card in", {}, {}, {"window"}},
    {"two counts go to the demo", {"5200", "10400"}, {"--", "5200", "10400"}, {"window"}},
    {"single-dash arguments are the demo's", {"-1", "70000"}, {"--", "-1", "70000"}, {"window"}},
    {"-- ends the host's options and is not passed on",
     {"--stats", "--", "--frames", "-1", "--"},
     {"--stats", "--", "--frames", "-1", "--"},
     {"window"}},
    {"host options mixed in keep the demo's order",
     {"1", "--ega", "2", "--no-aspect", "--reference-beam", "x"},
     {"--ega", "--reference-beam", "--no-aspect", "--", "1", "2", "x"},
     {"window"}},
    {"a lone dash and an empty argument are the demo's", {"-", ""}, {"--", "-", ""}, {"window"}},
    {"-h after -- is the demo's", {"--", "-h"}, {"--", "-h"}, {"window"}},
    {"- is standard output for a GIF or a WAV",
     {"--headless", "--record", "-", "--wav", "s.wav"},
     {"--headless", "--frames", "700", "--record", "-", "--wav", "s.wav"},
     {"record", "wav"}},
    {"a device without an extension takes the first format",
     {"--headless", "--record", "/dev/null", "--wav=-"},
     {"--headless", "--frames", "700", "--record", "/dev/null", "--wav", "-"},
     {"record", "wav"}},
    {"a value that starts with -- is given with =",
     {"--headless", "--screenshot=--stats"},
     {"--headless", "--frames", "700", "--screenshot=--stats"},
     {"screenshot"}},
    {"headless with captures, values both ways",
     {"--headless", "--frames", "12", "--screenshot=a.png", "--screenshot-scale", "3", "--record", "b.gif",
      "--frame-hashes"},
     {"--headless", "--frames", "12", "--screenshot", "a.png", "--screenshot-scale", "3", "--record", "b.gif",
      "--frame-hashes"},
     {"screenshot", "record", "frame hashes"}},
    {"a video file and its shape",
     {"--headless", "--record", "a.MP4", "--record-scale", "2", "--fps", "60"},
     {"--headless", "--frames", "700", "--record", "a.MP4", "--record-scale", "2", "--fps", "60"},
     {"record"}},
    {"a lossless video at the adapter's own rate",
     {"--record", "a.mp4", "--lossless", "--fps=native"},
     {"--record", "a.mp4", "--lossless"},
     {"record", "window"}},
    {"headless without --frames runs the default length", {"--headless"}, {"--headless", "--frames", "700"}, {}},
    {"headless real time runs until stopped", {"--headless", "--realtime"}, {"--realtime"}, {}},
    {"--realtime alone is headless", {"--realtime", "--frames=5"}, {"--realtime", "--frames", "5"}, {}},
    {"window options ask for a window",
     {"--scale", "4", "--fullscreen", "--vsync"},
     {"--scale", "4", "--fullscreen", "--vsync"},
     {"window"}},
    {"--blend asks for a window in step with the display", {"--blend"}, {"--blend"}, {"window"}},
    {"--blend at a refresh rate given", {"--refresh=144", "--blend"}, {"--blend", "--refresh", "144"}, {"window"}},
    {"--blend with --vsync and a video at its own rate",
     {"--vsync", "--blend", "--record", "a.mp4", "--fps", "60"},
     {"--blend", "--record", "a.mp4", "--fps", "60"},
     {"window", "record"}},
    {"--window alone asks for one", {"--window"}, {"--window"}, {"window"}},
    {"a window run may be limited and captured too",
     {"--frames", "3", "--frame-hashes"},
     {"--frames", "3", "--frame-hashes"},
     {"frame hashes", "window"}},
    {"a song, its subsong and its sound, both ways, the demo's arguments kept",
     {"--music", "a.d00", "--subsong=1", "--wav", "out.wav", "--headless", "5200"},
     {"--headless", "--frames", "700", "--music", "a.d00", "--subsong", "1", "--wav", "out.wav", "--", "5200"},
     {"wav"}},
    {"the EGA's six-bit colours", {"--ega-colours=64", "--ega"}, {"--ega", "--ega-colours", "64"}, {"window"}},
    {"the window's look and sound, --quiet",
     {"--crt", "--volume=40", "--mute", "--quiet"},
     {"--crt", "--volume", "40", "--mute", "--quiet"},
     {"window"}},
    {"--no-fm with a song: the machine has no card",
     {"--no-fm", "--music=a.d00", "--subsong", "255"},
     {"--no-fm", "--music", "a.d00", "--subsong", "255"},
     {"window"}},
    {"a timeline and the pages of one frame; a headless run lasts until it",
     {"--headless", "--timeline", "t.png", "--timeline-frame=900", "--pages", "p.png", "--raster-bars"},
     {"--headless", "--frames", "901", "--timeline-frame", "900", "--timeline", "t.png", "--pages", "p.png",
      "--raster-bars"},
     {"timeline", "pages", "raster bars"}},
    {"the pages of a frame of their own; --frames given stays",
     {"--headless", "--frames", "50", "--pages=p.png", "--pages-frame", "0", "--timeline", "t.png", "--timeline-frame",
      "40"},
     {"--headless", "--frames", "50", "--timeline-frame", "40", "--pages", "p.png", "--pages-frame", "0", "--timeline",
      "t.png"},
     {"pages", "timeline"}},
    {"the pages' frame is the timeline's unless told: a headless run lasts until it",
     {"--headless", "--pages", "p.png", "--timeline-frame", "750"},
     {"--headless", "--frames", "751", "--timeline-frame", "750", "--pages", "p.png"},
     {"pages"}},
};

INSTANTIATE_TEST_SUITE_P(Table, Parse, ::testing::ValuesIn(cases));

TEST(Parse, TheRunsOwnValuesAndTheProcesssWishes) {
    host::ParseResult r = host::parseOptions({"--ega", "--no-fm", "--music", "s.d00", "--subsong", "2", "--stats",
                                              "--headless", "--frames", "9", "--reference-beam", "--no-aspect"});
    ASSERT_TRUE(r.ok()) << r.error;
    const host::RunSetup& s = r.line.setup;
    EXPECT_EQ(s.adapter, pc::Adapter::EGA);
    EXPECT_EQ(s.beam, pc::Beam::Reference);
    EXPECT_FALSE(s.fm);
    EXPECT_FALSE(s.aspect);
    EXPECT_EQ(s.song, "s.d00");
    EXPECT_EQ(s.subsong, 2);
    EXPECT_TRUE(s.headless);
    EXPECT_FALSE(s.realtime);
    EXPECT_EQ(s.frames, 9);
    EXPECT_TRUE(r.line.stats && r.line.framesGiven);
    EXPECT_EQ(s.studyFrame, host::defaultStudyFrame);
    for (const Args& args : {Args{"--help", "--frames", "0"}, Args{"-h", "--frames", "0"}, Args{"--version"}}) {
        host::ParseResult h = host::parseOptions(args);
        ASSERT_TRUE(h.ok()) << h.error; // help and version win over everything after them
        EXPECT_EQ(h.line.help, args[0] != "--version");
        EXPECT_EQ(h.line.version, args[0] == "--version");
    }
}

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
        {{"--ega-colours", "64"}, "--ega-colours is the EGA's, and needs --ega"},
        {{"--ega", "--ega-colours", "256"}, "--ega-colours needs 16 or 64 (got \"256\")"},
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
        {{"--crt", "--no-aspect"}, "--crt shows the monitor's 4:3 picture"},
        {{"--volume", "101"}, "--volume needs a whole number from 0 to 100"},
        {{"--headless", "--mute"}, "a headless run plays none"},
        {{"--headless", "--volume", "50"}, "a headless run plays none"},
        {{"--screenshot", "--stats"}, "--screenshot needs a value, and \"--stats\" is an option"},
        {{"--music", "--headless"}, "--music needs a value"},
        {{"--frames", "--", "5"}, "--frames needs a value"},
        {{"--record", "demo"}, "--record writes gif, mp4 or mkv: name the file *.gif, *.mp4 or *.mkv (got \"demo\")"},
        {{"--record", "./movie."}, "--record writes gif, mp4 or mkv"},
        {{"--screenshot", "-"}, "--screenshot - : a png file is not written to standard output"},
        {{"--timeline", "-"}, "standard output"},
        {{"--record", "-", "--frame-hashes"}, "both write standard output"},
        {{"--record", "-", "--wav", "-"}, "the same file"},
        {{"--record", "a.mp4", "--record-scale", "16"}, "--record-scale 16 would take about"},
        {{"--record", "a.mp4", "--record-scale", "16"}, "more than the 1 GiB"},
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

// --help lists every option of the table, each once at the start of its line, with
// its value as the table shows it.
TEST(Usage, ListsEveryOptionOfTheTable) {
    const std::string u = host::usageText();
    std::vector<std::string> names;
    for (const host::OptionRow* row : host::optionTable()) names.push_back(row->name);
    for (const char* o : {"scale",
                          "fullscreen",
                          "no-aspect",
                          "vsync",
                          "window",
                          "headless",
                          "realtime",
                          "frames",
                          "ega",
                          "screenshot",
                          "screenshot-scale",
                          "record",
                          "record-scale",
                          "lossless",
                          "fps",
                          "frame-hashes",
                          "stats",
                          "reference-beam",
                          "ega-colours",
                          "music",
                          "subsong",
                          "wav",
                          "no-fm",
                          "blend",
                          "refresh",
                          "help",
                          "version",
                          "timeline",
                          "timeline-frame",
                          "raster-bars",
                          "pages",
                          "pages-frame"})
        EXPECT_EQ(std::count(names.begin(), names.end(), o), 1) << o;
    for (const host::OptionRow* row : host::optionTable()) {
        const std::string start = std::string("\n  --") + row->name + (*row->value ? " " : "") + row->value;
        const size_t at = u.find(start + " ");
        EXPECT_NE(at, std::string::npos) << row->name;
        EXPECT_EQ(u.find(start + " ", at + 1), std::string::npos) << row->name << " twice";
    }
    for (const char* section : {"\nWindow:\n", "\nHeadless:\n", "\nBoth:\n", "\nSeeing where the time goes:\n"})
        EXPECT_NE(u.find(section), std::string::npos) << section;
    for (const char* form : {"  FILE.mp4  ", "  FILE.mkv  "}) EXPECT_NE(u.find(form), std::string::npos) << form;
    for (std::istringstream in(u); !in.eof();) {
        std::string line;
        std::getline(in, line);
        EXPECT_LE(line.size(), 85u) << line;
    }
    EXPECT_EQ(host::versionText().rfind("egatorus ", 0), 0u);
}

} // namespace
