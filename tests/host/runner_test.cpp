// The headless runner: which frames count, captures, determinism, keys and stops.
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>

#include "host/outputs/gif.h"
#include "host/outputs/hash.h"
#include "host/run/control.h"
#include "host/run/pacer.h"
#include "host/run/runner.h"
#include "host/run/tap.h"
#include "host_fixture.h"
#include "pc/machine.h"

namespace {

using host_test::barProgram;
using host_test::Png;
using host_test::readPng;

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

// The bar program for a number of displayed frames (or until its key), with more of
// the command line and the program's own arguments after "--".
host::RunSetup barSetup(int64_t frames, std::vector<std::string> args = {}, std::vector<std::string> options = {}) {
    if (frames != host::unlimited) options.insert(options.begin(), {"--frames", std::to_string(frames)});
    options.push_back("--");
    options.insert(options.end(), args.begin(), args.end());
    host::RunSetup s = host_test::setupOf(options);
    if (frames == host::unlimited) s.frames = host::unlimited;
    return s;
}

TEST(Runner, HashesExactlyTheGraphicsFramesFromTheFirstOne) {
    std::ostringstream hashes;
    host::RunSetup s = barSetup(25, {}, {"--frame-hashes"});
    s.out = &hashes;
    host::RunResult r = host::runProgram(s);
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.exitCode, 3); // the program's own
    EXPECT_EQ(r.stats.displayed, 25u);

    // The same program on a bare machine: its graphics frames, in order, are the ones
    // the runner numbered; the text frames around them are not.
    const auto plain = host_test::plainRun(barProgram, {}, 25);
    std::vector<std::string> expected;
    size_t text = 0;
    for (const auto& f : plain)
        if (f.graphics && expected.size() < 25)
            expected.push_back(host::frameHashLine(expected.size(), f.hash));
        else if (!f.graphics)
            ++text;
    EXPECT_GE(text, 3u); // some before the mode set and some after the shut-down
    EXPECT_EQ(lines(hashes.str()), expected);
}

TEST(Runner, TwoRunsGiveTheSameFrames) {
    for (pc::Adapter a : {pc::Adapter::VGA, pc::Adapter::EGA}) {
        std::ostringstream first, second;
        for (std::ostringstream* out : {&first, &second}) {
            host::RunSetup s = barSetup(40, {"flip"}, {"--frame-hashes"});
            s.adapter = a;
            s.out = out;
            ASSERT_TRUE(host::runProgram(s).ok());
        }
        EXPECT_EQ(lines(first.str()).size(), 40u);
        EXPECT_EQ(first.str(), second.str());
        // And the picture does change from frame to frame.
        auto l = lines(first.str());
        EXPECT_NE(l[10].substr(l[10].find(' ')), l[11].substr(l[11].find(' ')));
    }
}

TEST(Runner, PassesTheDemoArgumentsAfterItsName) {
    host_test::seenArgs.clear();
    host::RunResult r = host::runProgram(barSetup(2, {"-1", "70000", "--x"}));
    ASSERT_TRUE(r.ok());
    ASSERT_EQ(host_test::seenArgs.size(), 4u);
    EXPECT_EQ(host_test::seenArgs[1], "-1");
    EXPECT_EQ(host_test::seenArgs[2], "70000");
    EXPECT_EQ(host_test::seenArgs[3], "--x");
}

TEST(Runner, CountsTheFlipsOfTheShownPage) {
    host::RunResult still = host::runProgram(barSetup(20));
    host::RunResult flipping = host::runProgram(barSetup(20, {"flip"}));
    EXPECT_EQ(still.stats.flips, 0u);
    // A flip requested in every frame shows in every frame but the first.
    EXPECT_EQ(flipping.stats.flips, 19u);
}

TEST(Runner, WritesTheLastDisplayedFrameAsPng) {
    host_test::TempDir dir;
    std::ostringstream hashes;
    host::RunSetup s = barSetup(9, {}, {"--frame-hashes", "--screenshot", dir.file("shot.png")});
    s.out = &hashes;
    ASSERT_TRUE(host::runProgram(s).ok());
    Png p = readPng(dir.file("shot.png"));
    ASSERT_EQ(p.width, 320);
    ASSERT_EQ(p.height, 200);
    EXPECT_EQ(host::frameHashLine(8, host::frameHash(p.rgb.data())), lines(hashes.str()).back());
    // The frame's colour-15 bytes are there: 8 of row 0 after 9 frames, then black.
    EXPECT_NE(p.rgb[0], 0x000000u);
    EXPECT_EQ(p.rgb[8 * 8 - 1], p.rgb[0]);
    EXPECT_EQ(p.rgb[9 * 8 + 4], 0x000000u);
}

TEST(Runner, WritesAnEnlargedScreenshotWhenAsked) {
    host_test::TempDir dir;
    for (bool aspect : {true, false}) {
        std::vector<std::string> options = {"--screenshot", dir.file("big.png"), "--screenshot-scale", "2"};
        if (!aspect) options.push_back("--no-aspect");
        ASSERT_TRUE(host::runProgram(barSetup(3, {}, options)).ok());
        Png p = readPng(dir.file("big.png"));
        EXPECT_EQ(p.width, 640);
        EXPECT_EQ(p.height, aspect ? 480 : 400);
    }
}

TEST(Runner, RecordsEverySecondDisplayedFrame) {
    host_test::TempDir dir;
    host::RunResult r = host::runProgram(barSetup(21, {"flip"}, {"--record", dir.file("run.gif")}));
    ASSERT_TRUE(r.ok()) << r.error;

    int error = 0;
    GifFileType* g = DGifOpenFileName(dir.file("run.gif").c_str(), &error);
    ASSERT_NE(g, nullptr);
    ASSERT_EQ(DGifSlurp(g), GIF_OK);
    EXPECT_EQ(g->ImageCount, 11); // frames 0, 2, ..., 20
    int sum = 0;
    for (int i = 0; i < g->ImageCount; ++i) {
        GraphicsControlBlock gcb{};
        DGifSavedExtensionToGCB(g, i, &gcb);
        EXPECT_EQ(gcb.DelayTime, host::gifDelay(uint64_t(i), pc::vgaTiming.ticksPerFrame()));
        sum += gcb.DelayTime;
    }
    EXPECT_EQ(sum, 31); // 11 x 2 x 14.27 ms = 313.9 ms
    DGifCloseFile(g, &error);
}

TEST(Runner, BadCapturePathsFailBeforeTheRun) {
    host_test::seenArgs.clear();
    for (const char* which : {"--screenshot", "--record"}) {
        // A name of the one format, or one with its extension where there are several.
        const std::string path = which[2] == 'r' ? "/nonexistent-folder/out.gif" : "/nonexistent-folder/out";
        host::RunSetup s = barSetup(5, {}, {which, path});
        host::Runner runner(s);
        std::string error;
        EXPECT_FALSE(runner.prepare(&error)) << which;
        EXPECT_NE(error.find(path), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos);
        host::RunResult r = host::runProgram(s);
        EXPECT_FALSE(r.ok());
    }
    EXPECT_TRUE(host_test::seenArgs.empty()); // the program never ran
}

TEST(Runner, AScreenshotOfARunWithoutGraphicsIsAnError) {
    host_test::TempDir dir;
    host::RunSetup s = barSetup(5, {}, {"--screenshot", dir.file("none.png")});
    s.program.main = [](int, char**) {
        host_test::nextRetrace(); // a text-mode frame, and no other
        return 0;
    };
    host::RunResult r = host::runProgram(s);
    EXPECT_EQ(r.stats.displayed, 0u);
    EXPECT_FALSE(r.ok());
    EXPECT_NE(r.error.find("no frame"), std::string::npos) << r.error;
}

TEST(Runner, KeysGoToTheBiosBufferAndStayThere) {
    host::Runner runner(barSetup(host::unlimited));
    runner.pressKey(0x1E61); // 'a'
    ASSERT_TRUE(runner.prepare(nullptr));
    host::RunResult r = runner.run();
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_LE(r.stats.displayed, 1u);
    ASSERT_TRUE(pc::chips(pc::machineOf(runner.pc())).bios.keyWaiting());
    EXPECT_EQ(pc::chips(pc::machineOf(runner.pc())).bios.peekKey(), 0x1E61);
}

TEST(Runner, ASignalPressesOneKeySoTheProgramShutsItselfDown) {
    int polls = 0;
    auto tap = std::make_unique<host::Tap>();
    tap->onPoll = [&](host::RunControl& r) {
        if (++polls == 10) host::stopSignalled = 1;
        EXPECT_EQ(r.stopRequested(), polls > 10);
    };
    host::Runner runner(barSetup(host::unlimited));
    runner.add(std::move(tap));
    ASSERT_TRUE(runner.prepare(nullptr));
    host::RunResult r = runner.run();
    host::stopSignalled = 0;
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_TRUE(runner.stopRequested());
    EXPECT_EQ(pc::chips(pc::machineOf(runner.pc())).bios.peekKey(), host::escapeKey);
    EXPECT_GT(r.stats.displayed, 3u);
    EXPECT_LT(r.stats.displayed, 10u);
}

TEST(Runner, HandsEveryOutputEachDisplayedFrameOnceInOrder) {
    std::vector<uint64_t> numbers, indices;
    auto tap = std::make_unique<host::Tap>();
    tap->onFrame = [&](const host::Displayed& d) {
        EXPECT_TRUE(d.frame.graphics);
        numbers.push_back(d.frame.number);
        indices.push_back(d.index);
    };
    host::RunResult r = host_test::runWith(barSetup(12), std::move(tap));
    ASSERT_TRUE(r.ok()) << r.error;
    ASSERT_EQ(numbers.size(), 12u);
    for (size_t i = 0; i < numbers.size(); ++i) {
        EXPECT_EQ(indices[i], i);
        if (i > 0) {
            EXPECT_EQ(numbers[i], numbers[i - 1] + 1);
        }
    }
    EXPECT_FALSE(r.stats.window);
    EXPECT_EQ(r.stats.displayed, 12u);
    EXPECT_EQ(r.stats.presented, 0u);
}

TEST(ShowClock, CountsTheFramesTheLongestGapAndTheRate) {
    using Clock = host::ShowClock::Clock;
    host::ShowClock clock;
    EXPECT_EQ(clock.rate(), 0);
    const Clock::time_point t0{};
    for (int ms : {0, 10, 20, 45, 55}) clock.shown(t0 + std::chrono::milliseconds(ms));
    EXPECT_EQ(clock.count(), 5u);
    EXPECT_NEAR(clock.longestGap(), 0.025, 1e-9);
    EXPECT_NEAR(clock.rate(), 4 / 0.055, 1e-6); // four gaps in 55 ms
}

TEST(Stats, NameEveryFigure) {
    host::Stats s;
    s.displayed = 700;
    s.presented = 699;
    s.flips = 350;
    s.elapsed = 10.0;
    s.rate = 70.09;
    s.longestGap = 0.0153;
    s.window = true;
    s.lines = {"audio:            an output's own line\n"};
    const std::string t = host::formatStats(s);
    for (const char* part :
         {"displayed frames: 700", "frames presented: 699", "flips:            350", "10.000 s", "70.09", "15.3 ms"})
        EXPECT_NE(t.find(part), std::string::npos) << part << "\n" << t;
    EXPECT_EQ(t.rfind("audio:            an output's own line\ndisplayed frames:", 0), 0u) << t; // first
}

TEST(RealtimePacer, HoldsTheMachineBackToTheHostClock) {
    // Fifty milliseconds of machine time cannot pass in less host time.
    host::RealtimePacer pacer;
    const auto begin = std::chrono::steady_clock::now();
    pacer.sync(0);
    pacer.waitUntil(pc::crystalHz / 20);
    EXPECT_GE(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(50));
    EXPECT_EQ(pacer.sleeps(), 1u);
}

TEST(Runner, PacedRunFollowsTheHostClock) {
    host::RunResult r = host::runProgram(barSetup(8, {}, {"--realtime"}));
    ASSERT_TRUE(r.ok());
    // Eight frames at 70.086 Hz are 100 ms from the first frame to the eighth.
    EXPECT_GE(r.stats.elapsed, 7 / 70.1);
    EXPECT_GE(r.stats.elapsed, r.stats.machineSeconds - 0.002);
}

// An output that shows frames as they come gets each one when the host's clock reaches
// its end (the machine's clock starts with the run). Without one (--realtime alone, files
// and pipes) the pacer's slack holds the machine back: a frame may come early, by no
// more than the slack, and the run still ends no sooner than its machine time. A loaded
// host only makes frames later.
TEST(Runner, ALiveOutputGetsEachFrameAtItsTimeAndWithoutOneTheSlackBoundsTheLead) {
    using Clock = std::chrono::steady_clock;
    for (const bool live : {true, false}) {
        std::vector<Clock::duration> at;
        std::vector<uint64_t> ends;
        const Clock::time_point begin = Clock::now();
        auto tap = std::make_unique<host::Tap>();
        tap->paced = live;
        tap->onFrame = [&](const host::Displayed& d) {
            at.push_back(Clock::now() - begin);
            ends.push_back(d.frame.endTick);
        };
        const host::RunResult r = host_test::runWith(
            barSetup(12, {}, live ? std::vector<std::string>{} : std::vector<std::string>{"--realtime"}),
            std::move(tap));
        ASSERT_TRUE(r.ok()) << r.error;
        ASSERT_EQ(at.size(), 12u);
        const auto early =
            live ? std::chrono::milliseconds(1) : host::RealtimePacer::slack + std::chrono::milliseconds(1);
        for (size_t i = 0; i < at.size(); ++i) {
            const auto due = std::chrono::nanoseconds(int64_t(double(ends[i]) * 1e9 / double(pc::masterClockHz)));
            EXPECT_GE(at[i], due - early) << (live ? "live, frame " : "slack, frame ") << i;
        }
        EXPECT_GE(r.stats.elapsed, r.stats.machineSeconds - 0.002) << live;
    }
}

} // namespace
