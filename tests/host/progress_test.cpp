// The run's words on standard error: a progress line on a terminal during long headless
// work (never on a pipe, never with --quiet), and one line for every file written.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "host/run/progress.h"
#include "host_fixture.h"

namespace {

TEST(ProgressLine, SaysFramesPercentRateAndTimeLeft) {
    const struct {
        uint64_t done, total;
        double seconds;
        const char* want;
    } cases[] = {
        {5230, 20000, 0.35, "frames 5,230 / 20,000 (26 %), 14,943 frames/s, 1 s left"},
        {1500, 100000, 10, "frames 1,500 / 100,000 (1 %), 150 frames/s, 10:57 left"},
        {700, 700, 1, "frames 700 / 700 (100 %), 700 frames/s"},
        {64, 0, 2, "frames 64, 32 frames/s"}, // no limit: neither percent nor time left
    };
    for (const auto& c : cases) EXPECT_EQ(host::progressLine(c.done, c.total, c.seconds), c.want);
}

// Runs the program in dir with its standard error on a pseudo-terminal (or, without one,
// on a pipe) and standard output to /dev/null; what came on standard error, and the status.
struct Outcome {
    int status = -1;
    std::string err;
};
Outcome runOn(bool terminal, const std::string& dir, const std::vector<std::string>& args) {
    int reader = -1, writer = -1;
    if (terminal) {
        if (openpty(&reader, &writer, nullptr, nullptr, nullptr) != 0) return {};
    } else {
        int p[2];
        if (pipe(p) != 0) return {};
        reader = p[0];
        writer = p[1];
    }
    std::vector<std::string> all{host_test::egatorusProgram()};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(writer, 2);
        if (chdir(dir.c_str()) != 0) _exit(127);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(writer);
    Outcome o;
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(reader, buffer, sizeof buffer);
        if (n <= 0) break; // the pipe's end, or the terminal's (EIO) once the child is gone
        o.err.append(buffer, size_t(n));
    }
    close(reader);
    int raw = 0;
    waitpid(child, &raw, 0);
    o.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return o;
}

class StandardError : public ::testing::Test {
  protected:
    void SetUp() override {
        if (host_test::egatorusProgram().empty()) GTEST_SKIP() << "egatorus is not built next to this test";
    }
    host_test::TempDir dir;
};

// Long enough to pass the progress's first half second on any build (a second or two of
// work at full speed).
const std::vector<std::string> longRun{"--headless", "--frames", "10000", "--frame-hashes"};

TEST_F(StandardError, AProgressLineOnATerminalOverwritesItselfAndIsWipedAtTheEnd) {
    const Outcome o = runOn(true, dir.path, longRun);
    ASSERT_EQ(o.status, 0) << o.err;
    const std::regex line(R"(\rframes [0-9,]+ / 10,000 \([0-9]+ %\), [0-9,]+ frames/s(, [0-9:]+( s)? left)?\x1b\[K)");
    EXPECT_TRUE(std::regex_search(o.err, line)) << o.err;
    EXPECT_EQ(o.err.find('\n'), std::string::npos) << "one line, written over itself: " << o.err;
    EXPECT_TRUE(o.err.ends_with("\r\x1b[K")) << o.err;
}

TEST_F(StandardError, NoProgressOnAPipeNorWithQuiet) {
    std::vector<std::string> quiet = longRun;
    quiet.push_back("--quiet");
    const struct {
        const char* name;
        bool terminal;
        std::vector<std::string> args;
    } cases[] = {{"a pipe", false, longRun}, {"--quiet on a terminal", true, quiet}};
    for (const auto& c : cases) {
        const Outcome o = runOn(c.terminal, dir.path, c.args);
        EXPECT_EQ(o.status, 0) << c.name;
        EXPECT_EQ(o.err, "") << c.name;
    }
}

// A run that writes files ends with a line for each: its name, its frames, its length in
// time, its picture's size and its size on disk; --quiet leaves them out.
TEST_F(StandardError, EveryFileWrittenHasItsLine) {
    const std::string song = (std::filesystem::current_path() / "assets/music/egatorus.d00").string();
    const std::vector<std::string> args{"--headless", "--frames",     "140",   "--music",
                                        song,         "--record",     "a.gif", "--wav",
                                        "w.wav",      "--screenshot", "s.png", "--screenshot-scale",
                                        "2"};
    const Outcome o = runOn(false, dir.path, args);
    ASSERT_EQ(o.status, 0) << o.err;
    auto kib = [&](const char* name) {
        char text[32];
        std::snprintf(text, sizeof text, "%.1f KiB", double(std::filesystem::file_size(dir.file(name))) / 1024);
        return std::string(text);
    };
    EXPECT_EQ(o.err, "egatorus: wrote a.gif: 70 frames, 2.00 s, 320 x 200, " + kib("a.gif") + "\n" +
                         "egatorus: wrote w.wav: 140 frames, 2.00 s, " + kib("w.wav") + "\n" +
                         "egatorus: wrote s.png: 1 frame, 640 x 480, " + kib("s.png") + "\n");
    std::vector<std::string> quiet = args;
    quiet.push_back("--quiet");
    const Outcome q = runOn(false, dir.path, quiet);
    EXPECT_EQ(q.status, 0);
    EXPECT_EQ(q.err, "");
}

} // namespace
