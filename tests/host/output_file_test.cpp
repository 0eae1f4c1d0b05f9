// host::OutputFile: where the bytes go, what stays of an existing file, and that nothing
// but the target ever appears beside it.
#include "host/outputs/output_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <vector>

#include "host_fixture.h"

namespace {

using host::Existing;
using host::OutputFile;
using host_test::slurp;
using host_test::TempDir;

std::vector<std::string> filesIn(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

bool writeAll(OutputFile& f, const std::string& bytes) {
    std::FILE* s = f.stream();
    return s && std::fwrite(bytes.data(), 1, bytes.size(), s) == bytes.size();
}

mode_t modeOf(const std::string& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mode & 07777;
}

// Until commit the folder holds only what it held: a run killed at any point, even by
// SIGKILL, leaves nothing behind. Then the file is there whole, in the mode it had.
TEST(OutputFile, NothingAppearsBesideTheTargetAndAReplacedFileKeepsItsMode) {
    for (const mode_t mode : {0600, 0640, 0755}) {
        TempDir dir;
        const std::string target = dir.file("out.bin");
        std::ofstream(target) << "old";
        ::chmod(target.c_str(), mode);
        OutputFile f;
        std::string error;
        ASSERT_TRUE(f.create(target, &error)) << error;
        ASSERT_TRUE(writeAll(f, "new bytes"));
        EXPECT_EQ(filesIn(dir.path), std::vector<std::string>{"out.bin"}) << std::oct << mode;
        EXPECT_EQ(slurp(target), "old");
        ASSERT_TRUE(f.commit(&error)) << error;
        EXPECT_EQ(slurp(target), "new bytes");
        EXPECT_EQ(modeOf(target), mode) << std::oct << mode;
        EXPECT_EQ(filesIn(dir.path), std::vector<std::string>{"out.bin"});
    }
}

// A link is followed, also to a file that is not there yet: the link stays a link.
TEST(OutputFile, ALinkWritesWhatItNames) {
    for (const bool targetExists : {false, true}) {
        TempDir dir;
        if (targetExists) std::ofstream(dir.file("real.png")) << "old";
        std::filesystem::create_symlink("real.png", dir.file("link.png"));
        OutputFile f;
        std::string error;
        ASSERT_TRUE(f.create(dir.file("link.png"), &error)) << error;
        ASSERT_TRUE(writeAll(f, "png"));
        ASSERT_TRUE(f.commit(&error)) << error;
        EXPECT_TRUE(std::filesystem::is_symlink(dir.file("link.png"))) << targetExists;
        EXPECT_EQ(slurp(dir.file("real.png")), "png") << targetExists;
    }
}

// A file the host names itself never replaces one that is there, nor one that comes
// while it is written.
TEST(OutputFile, KeepingExistingFilesRefusesATakenName) {
    TempDir dir;
    const std::string target = dir.file("egatorus.png");
    std::string error;
    {
        std::ofstream(target) << "mine";
        OutputFile f;
        EXPECT_FALSE(f.create(target, &error, Existing::Keep));
        EXPECT_NE(error.find("exists"), std::string::npos) << error;
    }
    std::filesystem::remove(target);
    OutputFile f;
    ASSERT_TRUE(f.create(target, &error, Existing::Keep)) << error;
    ASSERT_TRUE(writeAll(f, "ours"));
    std::ofstream(target) << "mine";
    EXPECT_FALSE(f.commit(&error));
    EXPECT_EQ(slurp(target), "mine");
    EXPECT_EQ(filesIn(dir.path), std::vector<std::string>{"egatorus.png"});
}

// A descriptor named as a file is written through the descriptor: a file opened for
// appending keeps what it held, and later writes to it follow.
TEST(OutputFile, ADescriptorsNameWritesThroughIt) {
    TempDir dir;
    const std::string log = dir.file("app.log");
    std::ofstream(log) << "important\n";
    const int fd = ::open(log.c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(fd, 0);
    for (const std::string& name : {"/dev/fd/" + std::to_string(fd), "/proc/self/fd/" + std::to_string(fd)}) {
        OutputFile f;
        std::string error;
        ASSERT_TRUE(f.create(name, &error)) << error;
        ASSERT_TRUE(writeAll(f, "GIF89a"));
        ASSERT_TRUE(f.commit(&error)) << error;
    }
    ASSERT_EQ(::write(fd, "after\n", 6), 6);
    ::close(fd);
    EXPECT_EQ(slurp(log), "important\nGIF89aGIF89aafter\n");
    EXPECT_EQ(filesIn(dir.path), std::vector<std::string>{"app.log"});
}

// A pipe that nobody reads is refused at once, in words, instead of waited for.
TEST(OutputFile, APipeWithNoReaderIsRefused) {
    TempDir dir;
    const std::string fifo = dir.file("f.gif");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    OutputFile f;
    std::string error;
    EXPECT_FALSE(f.create(fifo, &error));
    EXPECT_NE(error.find("no program reads"), std::string::npos) << error;
}

// The tests' own temporary folder is made in $TMPDIR and goes at the end of its scope
// with everything in it: folders made read-only, a pipe, a link to nothing.
TEST(TempDir, IsMadeInTmpdirAndGoesWithEverythingInIt) {
    TempDir outer;
    const char* was = std::getenv("TMPDIR");
    const std::string saved = was ? was : "";
    ::setenv("TMPDIR", outer.path.c_str(), 1);
    std::string made;
    {
        TempDir dir;
        made = dir.path;
        EXPECT_EQ(made.rfind(outer.path + "/egatorus-host-", 0), 0u) << made;
        std::filesystem::create_directories(dir.file("a/b"));
        std::ofstream(dir.file("a/b/f")) << "x";
        ASSERT_EQ(::mkfifo(dir.file("a/p").c_str(), 0600), 0);
        std::filesystem::create_symlink("nowhere", dir.file("a/l"));
        ::chmod(dir.file("a/b").c_str(), 0500);
        ::chmod(dir.file("a").c_str(), 0500);
    }
    if (was)
        ::setenv("TMPDIR", saved.c_str(), 1);
    else
        ::unsetenv("TMPDIR");
    EXPECT_FALSE(std::filesystem::exists(made)) << made;
    EXPECT_EQ(filesIn(outer.path), std::vector<std::string>{});
}

// What a test killed at its limit left is taken away by the next one: a folder of a
// process that is gone, never one of a process that runs, nor one not named by an id.
TEST(TempDir, TakesAwayWhatATestThatIsGoneLeft) {
    TempDir outer;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) ::_exit(0);
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);
    const std::string gone = "egatorus-host-" + std::to_string(child) + "-aBc123";
    std::filesystem::create_directories(outer.file(gone + "/a"));
    std::ofstream(outer.file(gone + "/a/f")) << "x";
    ::chmod(outer.file(gone + "/a").c_str(), 0500);
    for (const char* kept : {"egatorus-host-1-aBc123", "egatorus-host-aBc123", "egatorus-host--aBc123"})
        std::filesystem::create_directory(outer.file(kept));

    const char* was = std::getenv("TMPDIR");
    const std::string saved = was ? was : "";
    ::setenv("TMPDIR", outer.path.c_str(), 1);
    std::vector<std::string> during;
    {
        TempDir dir;
        during = filesIn(outer.path);
        during.erase(std::remove(during.begin(), during.end(), std::filesystem::path(dir.path).filename().string()),
                     during.end());
    }
    if (was)
        ::setenv("TMPDIR", saved.c_str(), 1);
    else
        ::unsetenv("TMPDIR");
    EXPECT_EQ(during,
              (std::vector<std::string>{"egatorus-host--aBc123", "egatorus-host-1-aBc123", "egatorus-host-aBc123"}));
}

} // namespace
