// The runner's one way with every output: what it is handed and in which order, and a
// failure anywhere leaving every file of the run as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "host/run/output.h"
#include "host/run/runner.h"
#include "host_fixture.h"

namespace {

// An output that writes down what it is handed, and fails where it is told to.
struct Recorder final : host::Output {
    enum Step { Prepare, Frame, Sound, Finish, Commit, Never };
    std::vector<std::string>* log;
    Step failAt;
    uint64_t failFrame;

    Recorder(std::vector<std::string>* l, Step at = Never, uint64_t frame = 0) : log(l), failAt(at), failFrame(frame) {}

    bool fails(Step s, std::string* error) {
        if (s != failAt) return false;
        if (error) *error = "the recorder failed as told";
        return true;
    }
    bool prepare(const host::RunContext& run, std::string* error) override {
        log->push_back("prepare " + std::to_string(run.timing.linesPerFrame));
        return !fails(Prepare, error);
    }
    host::Needs needs() const override { return {.picture = true, .sound = true}; }
    bool frame(const host::Displayed& d, std::string* error) override {
        log->push_back("frame " + std::to_string(d.index) + (d.last ? " last" : ""));
        return !(d.index == failFrame && fails(Frame, error));
    }
    bool sound(const pc::AudioBlock&, std::string* error) override {
        if (log->empty() || log->back() != "sound") log->push_back("sound");
        return !fails(Sound, error);
    }
    bool finish(const host::Ending& e, std::string* error) override {
        log->push_back(std::string("finish ") + (e.complete ? "complete " : "incomplete ") +
                       std::to_string(e.displayed));
        return !fails(Finish, error);
    }
    bool commit(std::string* error) override {
        log->push_back("commit");
        return !fails(Commit, error);
    }
    void discard() override { log->push_back("discard"); }
};

std::vector<std::string> without(std::vector<std::string> log, const std::string& entry) {
    std::erase(log, entry);
    return log;
}

TEST(Outputs, AreHandedPrepareEachFrameTheSoundThenFinishAndCommitInOrder) {
    std::vector<std::string> log;
    host::RunResult r = host_test::runWith(host_test::setupOf({"--frames", "4"}), std::make_unique<Recorder>(&log));
    ASSERT_TRUE(r.ok()) << r.error;
    // The FM card's blocks come with every frame the adapter finishes, displayed or not.
    EXPECT_EQ(log.front(), "prepare 449");
    EXPECT_EQ(std::count(log.begin(), log.end(), "sound"), 5) << ::testing::PrintToString(log);
    EXPECT_EQ(log[1], "sound"); // the text-mode frames before the mode set
    EXPECT_EQ(without(log, "sound"), (std::vector<std::string>{"prepare 449", "frame 0", "frame 1", "frame 2",
                                                               "frame 3 last", "finish complete 4", "commit"}));
}

// One output that fails, at any step (the sounds left out of its log), and every file of the run stays as it was: the
// screenshot and the GIF beside it, an existing one and a new one, are not written.
TEST(Outputs, OneThatFailsLeavesEveryFileAsItWas) {
    const struct {
        const char* name;
        Recorder::Step at;
        std::vector<std::string> tail; // the end of its log; "finish incomplete" with the frames displayed
    } cases[] = {
        {"prepare", Recorder::Prepare, {"prepare 449", "discard"}},
        {"frame", Recorder::Frame, {"frame 2", "finish incomplete", "discard"}},
        {"sound", Recorder::Sound, {"prepare 449", "finish incomplete", "discard"}},
        {"finish", Recorder::Finish, {"frame 5 last", "finish complete 6", "discard"}},
    };
    for (const auto& c : cases) {
        host_test::TempDir dir;
        std::ofstream(dir.file("keep.png")) << "old png";
        std::vector<std::string> log;
        host::RunSetup s = host_test::setupOf(
            {"--frames", "6", "--screenshot", dir.file("keep.png"), "--record", dir.file("new.gif")});
        host::RunResult r = host_test::runWith(s, std::make_unique<Recorder>(&log, c.at, 2));
        EXPECT_FALSE(r.ok()) << c.name;
        EXPECT_EQ(r.error, "the recorder failed as told") << c.name;
        std::vector<std::string> tail = c.tail;
        for (std::string& t : tail)
            if (t == "finish incomplete") t.append(" ").append(std::to_string(r.stats.displayed));
        const std::vector<std::string> seen = without(log, "sound");
        ASSERT_GE(seen.size(), tail.size()) << c.name;
        EXPECT_EQ(std::vector<std::string>(seen.end() - long(tail.size()), seen.end()), tail)
            << c.name << ": " << ::testing::PrintToString(log);
        EXPECT_EQ(host_test::slurp(dir.file("keep.png")), "old png") << c.name;
        std::vector<std::string> left;
        for (const auto& e : std::filesystem::directory_iterator(dir.path)) left.push_back(e.path().filename());
        EXPECT_EQ(left, std::vector<std::string>{"keep.png"}) << c.name;
    }
}

// An output that fails is handed nothing more, and the run ends through the program's
// own shut-down.
TEST(Outputs, OneThatFailsIsHandedNothingMore) {
    std::vector<std::string> log, other;
    std::vector<std::unique_ptr<host::Output>> outputs;
    outputs.push_back(std::make_unique<Recorder>(&log, Recorder::Frame, 1));
    outputs.push_back(std::make_unique<Recorder>(&other));
    host::RunResult r = host_test::runWith(host_test::setupOf({"--frames", "50"}), std::move(outputs));
    EXPECT_EQ(r.status.end, pc::RunEnd::Exited);
    EXPECT_EQ(r.exitCode, 3); // the program's own, after the key the failure pressed
    EXPECT_LT(r.stats.displayed, 50u);
    EXPECT_EQ(without(log, "sound"),
              (std::vector<std::string>{"prepare 449", "frame 0", "frame 1",
                                        "finish incomplete " + std::to_string(r.stats.displayed), "discard"}));
    EXPECT_EQ(std::count_if(other.begin(), other.end(), [](auto& l) { return l.rfind("frame ", 0) == 0; }),
              long(r.stats.displayed));
    EXPECT_EQ(other.back(), "discard");
}

} // namespace
