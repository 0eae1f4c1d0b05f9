// The egatorus executable end to end: exit status, the one-line errors, the demo's
// arguments and the fallback without a display. It is the program next to this test
// program in the build folder; a build without it skips these tests.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "host_fixture.h"

namespace {

std::string egatorus() { return host_test::egatorusProgram(); }

struct Outcome {
    int status = -1;
    std::string out, err;
};

using host_test::slurp;

// Runs the executable in `dir` through the shell, with `env` before it; standard
// output goes to `toFile` when one is named.
Outcome run(const std::string& dir, const std::string& args, const std::string& env = "",
            const std::string& toFile = "") {
    const std::string out = dir + "/.out", err = dir + "/.err";
    const std::string cmd = "cd '" + dir + "' && " + env + " '" + egatorus() + "' " + args + " >'" +
                            (toFile.empty() ? out : toFile) + "' 2>'" + err + "' </dev/null";
    Outcome o;
    const int raw = std::system(cmd.c_str());
    o.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    o.out = slurp(out);
    o.err = slurp(err);
    return o;
}

int lineCount(const std::string& s) {
    int n = 0;
    for (char c : s) n += c == '\n';
    return n;
}

class Executable : public ::testing::Test {
  protected:
    void SetUp() override {
        if (egatorus().empty()) GTEST_SKIP() << "egatorus is not built next to this test";
    }
    host_test::TempDir dir;
};

TEST_F(Executable, HelpAndVersionExitZero) {
    Outcome h = run(dir.path, "--help");
    EXPECT_EQ(h.status, 0);
    EXPECT_NE(h.out.find("--headless"), std::string::npos);
    Outcome v = run(dir.path, "--version");
    EXPECT_EQ(v.status, 0);
    EXPECT_EQ(v.out.rfind("egatorus ", 0), 0u);
}

TEST_F(Executable, HostErrorsAreOneLineAndNotZero) {
    const struct {
        const char* args;
        int status;
        const char* mentions;
    } bad[] = {
        {"--bogus", 2, "--bogus"},
        {"--headless --frames", 2, "--frames"},
        {"--headless --frames 0", 2, "--frames"},
        {"--scale 99", 2, "--scale"},
        {"--headless --frames 3 --screenshot /nonexistent-folder/a.png", 1, "/nonexistent-folder/a.png"},
        {"--headless --frames 3 --record /nonexistent-folder/a.gif", 1, "/nonexistent-folder/a.gif"},
    };
    for (const auto& b : bad) {
        Outcome o = run(dir.path, b.args);
        EXPECT_EQ(o.status, b.status) << b.args;
        EXPECT_EQ(lineCount(o.err), 1) << b.args << ": " << o.err;
        EXPECT_EQ(o.err.rfind("egatorus: ", 0), 0u) << o.err;
        EXPECT_NE(o.err.find(b.mentions), std::string::npos) << o.err;
        EXPECT_TRUE(o.out.empty()) << o.out;
    }
}

TEST_F(Executable, AHeadlessRunExitsWithTheDemosStatusAndHashesEachFrame) {
    Outcome o = run(dir.path, "--headless --frames 4 --frame-hashes --stats -- -1 70000");
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(lineCount(o.out), 4);
    EXPECT_EQ(o.out.rfind("0 ", 0), 0u);
    EXPECT_NE(o.err.find("displayed frames: 4"), std::string::npos) << o.err;
    EXPECT_NE(o.err.find("frames presented: 0"), std::string::npos) << o.err;
}

TEST_F(Executable, TwoRunsOfTheDemoGiveTheSameFrameHashes) {
    Outcome a = run(dir.path, "--headless --frames 120 --frame-hashes");
    Outcome b = run(dir.path, "--headless --frames 120 --frame-hashes");
    EXPECT_EQ(a.status, 0);
    EXPECT_EQ(lineCount(a.out), 120);
    EXPECT_EQ(a.out, b.out);
    Outcome ega1 = run(dir.path, "--headless --ega --frames 60 --frame-hashes 3000 8000");
    Outcome ega2 = run(dir.path, "--headless --ega --frames 60 --frame-hashes 3000 8000");
    EXPECT_EQ(lineCount(ega1.out), 60);
    EXPECT_EQ(ega1.out, ega2.out);
    EXPECT_NE(ega1.out, a.out.substr(0, ega1.out.size()));
}

// Files of the folder but the test's own captures of standard output and error.
std::vector<std::string> filesIn(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        const std::string n = e.path().filename().string();
        if (n != ".out" && n != ".err") names.push_back(n);
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(Executable, WithoutADisplayItSaysSoAndLeavesAGifAndAPng) {
    Outcome o = run(dir.path, "--frames 6", "env -u DISPLAY -u WAYLAND_DISPLAY");
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_NE(o.err.find("no display"), std::string::npos) << o.err;
    EXPECT_NE(o.err.find("egatorus.gif"), std::string::npos) << o.err;
    EXPECT_NE(o.err.find("egatorus.png"), std::string::npos) << o.err;
    EXPECT_EQ(lineCount(o.err), 3) << o.err; // the notice, then a line for each file
    EXPECT_GT(std::filesystem::file_size(dir.file("egatorus.gif")), 0u);
    EXPECT_GT(std::filesystem::file_size(dir.file("egatorus.png")), 0u);
}

// The fallback's names are its own choice: files of those names stay as they were, and
// the next free pair is written and named.
TEST_F(Executable, WithoutADisplayTheFallbackReplacesNoFile) {
    std::ofstream(dir.file("egatorus.png")) << "mine";
    Outcome o = run(dir.path, "--frames 4", "env -u DISPLAY -u WAYLAND_DISPLAY");
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_NE(o.err.find("wrote egatorus-1.gif: "), std::string::npos) << o.err;
    EXPECT_NE(o.err.find("wrote egatorus-1.png: "), std::string::npos) << o.err;
    EXPECT_EQ(slurp(dir.file("egatorus.png")), "mine");
    EXPECT_EQ(filesIn(dir.path), (std::vector<std::string>{"egatorus-1.gif", "egatorus-1.png", "egatorus.png"}));
}

// With no display and an output named, the fallback writes that one and no other.
TEST_F(Executable, WithoutADisplayOnlyTheOutputsAskedForAreWritten) {
    Outcome o = run(dir.path, "--frames 4 --record r.gif", "env -u DISPLAY -u WAYLAND_DISPLAY");
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_NE(o.err.find("wrote r.gif: "), std::string::npos) << o.err;
    EXPECT_GT(std::filesystem::file_size(dir.file("r.gif")), 0u);
    EXPECT_FALSE(std::filesystem::exists(dir.file("egatorus.png")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("egatorus.gif")));
}

// A run that fails anywhere leaves every existing file as it was and nothing new.
TEST_F(Executable, AFailedRunLeavesEveryFileAsItWas) {
    const struct {
        const char* args;
        int status;
    } cases[] = {
        {"--headless --frames 3 --record keep.gif --screenshot /nonexistent-folder/x.png", 1},
        {"--headless --frames 3 --screenshot keep.png --record /dev/full", 1},
        {"--headless --frames 3 --screenshot new.png --record /dev/full", 1},
        {"--headless --frames 3 --record keep.gif --screenshot keep.png -- 1 1", 3},
        {"--headless --frames 3 --record keep.gif --wav /dev/full", 1},
    };
    for (const auto& c : cases) {
        std::ofstream(dir.file("keep.gif")) << "old gif";
        std::ofstream(dir.file("keep.png")) << "old png";
        Outcome o = run(dir.path, c.args);
        EXPECT_EQ(o.status, c.status) << c.args << ": " << o.err;
        EXPECT_EQ(lineCount(o.err), 1) << c.args << ": " << o.err;
        EXPECT_EQ(slurp(dir.file("keep.gif")), "old gif") << c.args;
        EXPECT_EQ(slurp(dir.file("keep.png")), "old png") << c.args;
        EXPECT_EQ(filesIn(dir.path), (std::vector<std::string>{"keep.gif", "keep.png"})) << c.args;
    }
    // And one that succeeds replaces them whole.
    Outcome o = run(dir.path, "--headless --frames 3 --record keep.gif --screenshot keep.png");
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(slurp(dir.file("keep.png")).substr(1, 3), "PNG");
    EXPECT_EQ(slurp(dir.file("keep.gif")).substr(0, 6), "GIF89a");
    EXPECT_EQ(filesIn(dir.path), (std::vector<std::string>{"keep.gif", "keep.png"}));
}

// The same for a video file: one that fails before its run, one whose run stops after
// frames were encoded, and one the disk cannot take.
TEST_F(Executable, AFailedRunLeavesAnExistingVideoAsItWas) {
    const struct {
        const char* args;
        int status;
    } cases[] = {
        {"--headless --frames 3 --record keep.mp4 --screenshot /nonexistent-folder/x.png", 1},
        {"--headless --frames 30 --record keep.mp4 -- 1 1", 3},
        {"--headless --frames 30 --record keep.mkv -- 1 1", 3},
        {"--headless --frames 30 --record keep.mkv --lossless --wav /dev/full", 1},
    };
    for (const auto& c : cases) {
        std::ofstream(dir.file("keep.mp4")) << "old mp4";
        std::ofstream(dir.file("keep.mkv")) << "old mkv";
        Outcome o = run(dir.path, c.args);
        EXPECT_EQ(o.status, c.status) << c.args << ": " << o.err;
        EXPECT_EQ(lineCount(o.err), 1) << c.args << ": " << o.err;
        EXPECT_EQ(slurp(dir.file("keep.mp4")), "old mp4") << c.args;
        EXPECT_EQ(slurp(dir.file("keep.mkv")), "old mkv") << c.args;
        EXPECT_EQ(filesIn(dir.path), (std::vector<std::string>{"keep.mkv", "keep.mp4"})) << c.args;
    }
}

// Every failure is one line of ours: a library's own message goes into it, and a
// standard output that takes nothing is an error.
TEST_F(Executable, WriteErrorsAreOneLineAndExitOne) {
    const struct {
        const char* args;
        const char* stdoutTo;
        const char* mentions;
    } cases[] = {
        {"--headless --frames 3 --screenshot /dev/full", "", "/dev/full"},
        {"--headless --frames 3 --record /dev/full", "", "/dev/full"},
        {"--headless --frames 3 --record keep.mp4 --lossless --wav /dev/full", "", "/dev/full"},
        {"--headless --frames 3 --wav /dev/full", "", "/dev/full"},
        {"--headless --frames 300 --frame-hashes", "/dev/full", "standard output"},
        {"--help", "/dev/full", "standard output"},
        {"--version", "/dev/full", "standard output"},
    };
    for (const auto& c : cases) {
        Outcome o = run(dir.path, c.args, "", c.stdoutTo);
        EXPECT_EQ(o.status, 1) << c.args;
        EXPECT_EQ(lineCount(o.err), 1) << c.args << ": " << o.err;
        EXPECT_EQ(o.err.rfind("egatorus: ", 0), 0u) << o.err;
        EXPECT_NE(o.err.find(c.mentions), std::string::npos) << o.err;
        // With the system's reason.
        EXPECT_NE(o.err.find(std::strerror(ENOSPC)), std::string::npos) << c.args << ": " << o.err;
    }
}

// Counts shorter than the timer handler: the demo's stack overflows, the machine stops
// it, and the host says so in one line with a status of its own.
TEST_F(Executable, AStackOverflowOfTheDemoIsOneLineAndStatusThree) {
    const struct {
        const char* args;
        const char* counts;
        int lines; // with the word on arguments that are not two numbers
    } cases[] = {
        {"--headless -- 1 1", "delayTime 1 and bottomTime 1", 1},
        {"--headless -- 65535 1", "delayTime 65535 and bottomTime 1", 1},
        {"--headless -- --frames 5", "delayTime 0 and bottomTime 5", 2},
    };
    for (const auto& c : cases) {
        Outcome o = run(dir.path, c.args);
        EXPECT_EQ(o.status, 3) << c.args;
        EXPECT_EQ(lineCount(o.err), c.lines) << o.err;
        EXPECT_NE(o.err.find("the demo's stack overflowed: timer interrupts nested 170 deep"), std::string::npos)
            << o.err;
        EXPECT_NE(o.err.find(c.counts), std::string::npos) << o.err;
    }
}

// A display name with no server behind it is no display: the headless fallback, not an
// invisible window, and the display is named, in lines of ours only (none of the window
// system's client libraries).
TEST_F(Executable, ADisplayWithNoServerFallsBackToHeadless) {
    const std::string env = "env -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER -u XDG_RUNTIME_DIR DISPLAY=:9731";
    Outcome o = run(dir.path, "--frames 3", env);
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_NE(o.err.find("no display (cannot reach display :9731)"), std::string::npos) << o.err;
    EXPECT_EQ(lineCount(o.err), 3) << o.err; // that line and one for each file written
    EXPECT_NE(o.err.find("wrote egatorus.gif: 2 frames"), std::string::npos) << o.err;
    EXPECT_TRUE(std::filesystem::exists(dir.file("egatorus.gif")));
    Outcome w = run(dir.path, "--window --frames 3", env);
    EXPECT_NE(w.status, 0);
    EXPECT_EQ(w.err, "egatorus: cannot reach display :9731\n");
}

TEST_F(Executable, AWindowAskedForWithoutADisplayIsAnError) {
    Outcome o = run(dir.path, "--window", "env -u DISPLAY -u WAYLAND_DISPLAY");
    EXPECT_NE(o.status, 0);
    EXPECT_EQ(lineCount(o.err), 1) << o.err;
    EXPECT_NE(o.err.find("display"), std::string::npos) << o.err;
    EXPECT_FALSE(std::filesystem::exists(dir.file("egatorus.gif")));
}

// A run ended from outside leaves through the demo's shut-down, finishes its files and
// exits with 128 + the signal, as the shell tells of a process the signal killed.
TEST_F(Executable, ASignalEndsARunThroughTheDemosShutDownWithItsStatus) {
    // An endless paced run, stopped from outside. The signal comes twice at once, as
    // `timeout` sends it to the child and its group, and once the first frame's hash
    // shows that the run (and its handlers) are under way: a slow start, as under the
    // sanitizers, must not meet the default action.
    const struct {
        const char* name;
        int status;
    } cases[] = {{"TERM", 128 + 15}, {"HUP", 128 + 1}};
    for (const auto& c : cases) {
        const std::string cmd = "cd '" + dir.path + "' && ('" + egatorus() +
                                "' --headless --realtime --stats --frame-hashes --record r.gif >.out 2>.err & pid=$!; "
                                "n=0; while [ ! -s .out ] && [ $n -lt 600 ]; do sleep 0.05; n=$((n+1)); done; "
                                "kill -" +
                                c.name + " $pid; kill -" + c.name + " $pid; wait $pid)";
        const int raw = std::system(cmd.c_str());
        ASSERT_TRUE(WIFEXITED(raw)) << c.name;
        EXPECT_EQ(WEXITSTATUS(raw), c.status) << c.name;
        const std::string err = slurp(dir.file(".err"));
        EXPECT_NE(err.find("displayed frames:"), std::string::npos) << err;
        const std::string gif = slurp(dir.file("r.gif"));
        EXPECT_TRUE(gif.size() > 6 && gif.substr(0, 6) == "GIF89a" && gif.back() == ';') << c.name;
    }
}

// A reader of standard output that leaves takes what it wanted: no word, the status of
// SIGPIPE, the other files finished.
TEST_F(Executable, AReaderThatLeavesEndsTheRunWithTheStatusOfSigpipe) {
    const std::string cmd = "cd '" + dir.path + "' && { '" + egatorus() +
                            "' --headless --frames 3000 --frame-hashes --record r.gif 2>.err; echo $? >.status; } "
                            "| head -1 >.out";
    std::system(cmd.c_str());
    EXPECT_EQ(slurp(dir.file(".status")), "141\n");
    EXPECT_EQ(slurp(dir.file(".err")), "");
    EXPECT_EQ(lineCount(slurp(dir.file(".out"))), 1);
    EXPECT_EQ(slurp(dir.file("r.gif")).back(), ';');
}

} // namespace

namespace {

std::string songPath() { return (std::filesystem::current_path() / "assets/music/egatorus.d00").string(); }

// The samples of a WAV the host wrote (its 44-byte header skipped), and its rate.
std::vector<int16_t> wavSamples(const std::string& bytes, uint32_t* rate) {
    std::vector<int16_t> s;
    if (bytes.size() < 44 || bytes.compare(0, 4, "RIFF") != 0) return s;
    *rate =
        uint32_t(uint8_t(bytes[24]) | uint8_t(bytes[25]) << 8 | uint8_t(bytes[26]) << 16 | uint8_t(bytes[27]) << 24);
    for (size_t i = 44; i + 1 < bytes.size(); i += 2)
        s.push_back(int16_t(uint8_t(bytes[i]) | uint8_t(bytes[i + 1]) << 8));
    return s;
}

} // namespace

// The sound of a headless run lasts as long as its displayed frames, is clearly not
// silent, and is the same in every run.
TEST_F(Executable, AHeadlessRunWithMusicWritesTheSameWavOfItsFramesLength) {
    const std::string args = "--headless --frames 700 --music '" + songPath() + "' --wav out.wav";
    Outcome a = run(dir.path, args);
    ASSERT_EQ(a.status, 0) << a.err;
    EXPECT_EQ(a.err.rfind("egatorus: wrote out.wav: 700 frames, 9.99 s, ", 0), 0u) << a.err;
    EXPECT_EQ(lineCount(a.err), 1) << a.err;
    const std::string first = slurp(dir.path + "/out.wav");
    Outcome b = run(dir.path, args);
    ASSERT_EQ(b.status, 0) << b.err;
    EXPECT_EQ(slurp(dir.path + "/out.wav"), first) << "two runs, two different sounds";

    uint32_t rate = 0;
    const std::vector<int16_t> s = wavSamples(first, &rate);
    EXPECT_EQ(rate, 49716u);
    // 700 frames of the VGA's 70.09 Hz: 9.987 s; a frame is 709 samples.
    const double seconds = double(s.size() / 2) / (14'318'180.0 / 288);
    EXPECT_NEAR(seconds, 700 / 70.086, 1 / 70.086) << s.size() / 2 << " samples";
    double energy = 0;
    int peak = 0;
    for (int16_t v : s) {
        energy += double(v) * v;
        peak = std::max(peak, std::abs(int(v)));
    }
    const double rms = s.empty() ? 0 : std::sqrt(energy / double(s.size()));
    EXPECT_GT(rms, 500) << "peak " << peak;
    EXPECT_GT(peak, 4000);
}

// Through a pipe, which cannot be sought back to, the WAV keeps the streaming sizes
// (0xFFFFFFFF, "to the end") and carries the same samples.
TEST_F(Executable, AWavThroughAPipeHasTheStreamingSizesAndTheSameSound) {
    const std::string song = "--headless --frames 70 --music '" + songPath() + "'";
    ASSERT_EQ(run(dir.path, song + " --wav file.wav").status, 0);
    // The shell's redirections that run() appends land on the `true` after the pipe.
    run(dir.path, song + " --wav /dev/stdout | cat > piped.wav; true");
    const std::string file = slurp(dir.path + "/file.wav"), pipe = slurp(dir.path + "/piped.wav");
    ASSERT_EQ(file.size(), pipe.size());
    ASSERT_GT(file.size(), 44u);
    EXPECT_EQ(pipe.substr(4, 4), std::string(4, '\xFF'));
    EXPECT_EQ(pipe.substr(40, 4), std::string(4, '\xFF'));
    EXPECT_EQ(file.substr(40, 4), (std::string{char((file.size() - 44) & 0xFF), char((file.size() - 44) >> 8 & 0xFF),
                                               char((file.size() - 44) >> 16 & 0xFF), char((file.size() - 44) >> 24)}));
    EXPECT_EQ(file.substr(44), pipe.substr(44));
}

// A song that cannot play is refused before the run, in one line with its reason (the
// system's for a file it cannot open, the player kit's for a damaged song), as a bad
// command line: a run without it would write silent files and end well. A machine
// without the card runs the demo and says so.
TEST_F(Executable, MusicThatCannotPlayIsRefusedBeforeTheRunInOneLine) {
    const std::string song = host_test::slurp(songPath());
    ASSERT_GT(song.size(), 2000u);
    std::ofstream(dir.file("cut.d00"), std::ios::binary) << song.substr(0, 2000);
    std::ofstream(dir.file("empty.d00"));
    const struct {
        const char* name;
        std::string args;
        const char* says;
        int status;
    } cases[] = {
        {"no FM chip", "--no-fm --music '" + songPath() + "'", "no FM chip answers", 0},
        {"no such file", "--music /nonexistent/song.d00", "/nonexistent/song.d00: No such file or directory", 2},
        {"a folder", "--music '" + dir.path + "'", ": Is a directory", 2},
        {"an empty file", "--music empty.d00", "--music empty.d00: is empty", 2},
        {"not a song", "--music '" + egatorus() + "'", "is 64 KB or more", 2},
        {"a song cut short", "--music cut.d00", "--music cut.d00: not a song the player takes: ", 2},
        {"no such subsong", "--music '" + songPath() + "' --subsong 9", "has 2 subsong(s), no subsong 9", 2},
    };
    for (const auto& c : cases) {
        Outcome o = run(dir.path, "--headless --frames 10 --frame-hashes --wav out.wav " + c.args);
        EXPECT_EQ(o.status, c.status) << c.name << ": " << o.err;
        // a run that goes on adds the line of the file it wrote
        EXPECT_EQ(lineCount(o.err), c.status == 0 ? 2 : 1) << c.name << ": " << o.err;
        EXPECT_NE(o.err.find(c.says), std::string::npos) << c.name << ": " << o.err;
        EXPECT_EQ(lineCount(o.out), c.status == 0 ? 10 : 0) << c.name;
        EXPECT_EQ(std::filesystem::exists(dir.file("out.wav")), c.status == 0) << c.name;
        std::filesystem::remove(dir.file("out.wav"));
    }
}

// The demo reads any arguments in its own way, and that stays; where they are not two
// whole numbers of 0-65535, the host says in one line what the demo runs with. The
// frames show it is what the demo took.
TEST_F(Executable, ArgumentsThatAreNotTwoCountsAreRunAsTheDemoReadsThemWithAWord) {
    const std::string frames = "--headless --frames 5 --frame-hashes";
    const std::string plain = run(dir.path, frames + " -- 3000 8000").out, defaults = run(dir.path, frames).out;
    const struct {
        const char* args;
        const char* says; // nullptr: nothing
        const std::string& same;
    } cases[] = {
        {"3000 8000", nullptr, plain},
        {"", nullptr, defaults},
        {"5", "(got \"5\"); it runs with its defaults, delayTime 5200 and bottomTime 10400", defaults},
        {"1 2 3", "(got \"1\" \"2\" \"3\"); it runs with its defaults, delayTime 5200", defaults},
        {"3000.5 8000", "(got \"3000.5\" \"8000\"); it runs with delayTime 3000 and bottomTime 8000", plain},
        {"3e3 +8000", "it runs with delayTime 3 and bottomTime 8000", ""},
        {"0x1000 5", "it runs with delayTime 0 and bottomTime 5", ""},
        {"68536 8000", "it runs with delayTime 3000 and bottomTime 8000", plain},
    };
    for (const auto& c : cases) {
        Outcome o = run(dir.path, frames + " -- " + c.args);
        if (!c.says) {
            EXPECT_EQ(o.err, "") << c.args;
        } else {
            EXPECT_EQ(o.err.rfind("egatorus: the demo takes two whole numbers from 0 to 65535", 0), 0u) << o.err;
            EXPECT_NE(o.err.find(c.says), std::string::npos) << c.args << ": " << o.err;
            EXPECT_EQ(lineCount(o.err), o.status == 3 ? 2 : 1) << c.args << ": " << o.err;
        }
        if (!c.same.empty()) {
            EXPECT_EQ(o.out, c.same) << c.args;
        }
    }
}

// "-" is standard output for a format that streams; a value is never the next option.
TEST_F(Executable, ADashWritesAGifToStandardOutput) {
    Outcome o = run(dir.path, "--headless --frames 4 --record -", "", dir.file("piped.gif"));
    EXPECT_EQ(o.status, 0) << o.err;
    const std::string gif = slurp(dir.file("piped.gif"));
    EXPECT_TRUE(gif.size() > 6 && gif.compare(0, 6, "GIF89a") == 0 && gif.back() == ';');
    EXPECT_EQ(filesIn(dir.path), std::vector<std::string>{"piped.gif"});
    // Not to a terminal, whose screen the bytes would upset.
    const int terminal = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    ASSERT_EQ(::grantpt(terminal), 0);
    ASSERT_EQ(::unlockpt(terminal), 0);
    Outcome tty = run(dir.path, "--headless --frames 4 --record -", "", ::ptsname(terminal));
    ::close(terminal);
    EXPECT_EQ(tty.status, 1);
    EXPECT_NE(tty.err.find("standard output is a terminal"), std::string::npos) << tty.err;
    Outcome bad = run(dir.path, "--headless --frames 4 --screenshot --stats");
    EXPECT_EQ(bad.status, 2);
    EXPECT_FALSE(std::filesystem::exists(dir.file("--stats")));
    Outcome help = run(dir.path, "-h");
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out, run(dir.path, "--help").out);
}

#ifdef EGATORUS_WINDOW
// Without an audio device the window's demo runs on in silence and says so in one line:
// the sound library's own lines (ALSA's, for a card that is not there) stay off it.
TEST_F(Executable, WithoutAnAudioDeviceTheWindowRunsInSilenceAndSaysSoInOneLine) {
    Outcome o = run(dir.path, "--window --frames 5 --music '" + songPath() + "'",
                    "env SDL_VIDEODRIVER=dummy DISPLAY=:0 SDL_AUDIODRIVER=alsa AUDIODEV=hw:97");
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(lineCount(o.err), 1) << o.err;
    EXPECT_EQ(o.err.rfind("egatorus: ", 0), 0u) << o.err;
    EXPECT_NE(o.err.find("; the demo runs without sound\n"), std::string::npos) << o.err;
}
#endif
