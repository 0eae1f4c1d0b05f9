// The README is true: every command of its shell blocks that runs headless in a few
// seconds is run as a reader would type it (in a fresh folder that has the build's
// program and the song), the others are named with the test that runs them instead,
// and the figures it states about the files the program writes are the files' own.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "host/run/progress.h"
#include "host_fixture.h"
#include "pc/pc.h"
#include "video_fixture.h"

namespace {

namespace fs = std::filesystem;

std::string egatorus() { return host_test::egatorusProgram(); }

// The lines of the README's ```sh blocks, each without its trailing comment.
std::vector<std::string> shellLines() {
    std::vector<std::string> out;
    bool inShell = false;
    const std::regex comment(R"(\s+#\s.*$)");
    std::istringstream in(host_test::slurp("README.md"));
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("```", 0) == 0) {
            inShell = !inShell && line == "```sh";
            continue;
        }
        if (!inShell) continue;
        line = std::regex_replace(line, comment, "");
        while (!line.empty() && line.back() == ' ') line.pop_back();
        if (!line.empty()) out.push_back(line);
    }
    return out;
}

// Why a command is not run here, or "" when it is.
std::string skippedBecause(const std::string& c) {
    const struct {
        const char* prefix;
        const char* why;
    } others[] = {
        {"make run", "opens a window: tests/host/window_test.cpp runs the window on SDL's dummy driver"},
        {"make test", "is this suite"},
        {"make serve", "serves the page: make web-test serves and tests it in Chromium"},
        {"make dos-test", "needs DOSBox: it is make dos-test"},
        {"make dos", "cross-builds for DOS: make dos-test builds and runs it"},
        {"dosbox ", "needs DOSBox: make dos-test"},
        {"make install", "installs: Installed.* installs the build under a prefix of its own"},
        {"make deb", "builds the Debian package: make deb-test unpacks and runs it"},
    };
    for (const auto& o : others)
        if (c.rfind(o.prefix, 0) == 0) return o.why;
    if (c.rfind("./build/egatorus", 0) == 0 && c.find("--headless") == std::string::npos &&
        c.find("--help") == std::string::npos)
        return "opens a window: tests/host/window_test.cpp";
    return "";
}

TEST(Readme, EveryCommandRunsOrSaysWhyNot) {
    if (egatorus().empty()) GTEST_SKIP() << "egatorus is not built next to this test";
    const std::vector<std::string> commands = shellLines();
    ASSERT_GE(commands.size(), 20u) << "the README's shell blocks";
    host_test::TempDir dir;
    fs::create_directory(dir.file("build"));
    fs::create_symlink(egatorus(), dir.file("build/egatorus"));
    fs::create_symlink(fs::absolute("assets"), dir.file("assets"));
    int ran = 0;
    for (const std::string& c : commands) {
        const bool known =
            c.rfind("./build/egatorus", 0) == 0 || c.rfind("make ", 0) == 0 || c.rfind("dosbox ", 0) == 0;
        EXPECT_TRUE(known) << "a README command this test does not know: " << c;
        if (!known || !skippedBecause(c).empty()) continue;
        const std::string sh = "cd '" + dir.path + "' && " + c + " >/dev/null 2>'" + dir.file(".err") + "' </dev/null";
        const int raw = std::system(sh.c_str());
        EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << c << "\n" << host_test::slurp(dir.file(".err"));
        ++ran;
    }
    EXPECT_GE(ran, 10) << "the README's headless commands";
}

using host::grouped; // 2863636 as the README writes it: 2,863,636
std::string fixed(double v, int places) {
    char b[32];
    std::snprintf(b, sizeof b, "%.*f", places, v);
    return b;
}

// What the README says of rates and time bases is what the machine and the files say.
TEST(Readme, ItsFiguresAreThoseOfTheMachineAndTheFiles) {
    const std::string readme = host_test::slurp("README.md");
    const pc::TimingFacts vga = pc::timingFacts(pc::Adapter::VGA), ega = pc::timingFacts(pc::Adapter::EGA);
    host_test::TempDir dir;
    host::RunResult r = host::runProgram(host_test::demoSetup(3, dir.file("t.mp4")));
    ASSERT_TRUE(r.ok()) << r.error;
    r = host::runProgram(host_test::demoSetup(3, dir.file("t.mkv")));
    ASSERT_TRUE(r.ok()) << r.error;
    const host_test::Decoded mp4 = host_test::decode(dir.file("t.mp4")), mkv = host_test::decode(dir.file("t.mkv"));
    ASSERT_TRUE(mp4.error.empty() && mkv.error.empty()) << mp4.error << mkv.error;
    const std::string stated[] = {
        fixed(vga.frameRate.value(), 2) + " frames per second",
        fixed(ega.frameRate.value(), 2) + " Hz",
        grouped(vga.frameRate.num) + " / " + grouped(vga.frameRate.den) + " Hz",
        "r_frame_rate=" + std::to_string(mp4.video.rate.num) + "/" + std::to_string(mp4.video.rate.den),
        "time_base=" + std::to_string(mp4.video.timeBase.num) + "/" + std::to_string(mp4.video.timeBase.den),
        "frame n starts at n × " + grouped(uint64_t(mp4.pts.at(1) - mp4.pts.at(0))) + " of them",
        "time_base=" + std::to_string(mkv.video.timeBase.num) + "/" + std::to_string(mkv.video.timeBase.den),
        grouped(uint64_t(std::lround(pc::audioRate.value()))) + " Hz",
        grouped(pc::masterClockHz) + " Hz crystal",
    };
    for (const std::string& s : stated) EXPECT_NE(readme.find(s), std::string::npos) << "the README should say: " << s;
    EXPECT_EQ(mp4.video.rate.num, int(vga.frameRate.num));
    EXPECT_EQ(mp4.video.rate.den, int(vga.frameRate.den));
}

} // namespace
