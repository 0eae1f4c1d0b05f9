// The installed tree, as `cmake --install` lays it out under a fresh prefix: its files in
// their places, the program that runs from there and finds its song, and the manual page
// and the bash completion, which must name every option --help names.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <memory>
#include <regex>
#include <set>
#include <string>

#include "host_fixture.h"

namespace {

namespace fs = std::filesystem;
using host_test::slurp;

struct Outcome {
    int status = -1;
    std::string out, err;
};

// A shell command in `dir`, its output and errors kept.
Outcome shell(const std::string& dir, const std::string& command) {
    const std::string out = dir + "/.out", err = dir + "/.err";
    const std::string cmd = "cd '" + dir + "' && ( " + command + " ) >'" + out + "' 2>'" + err + "' </dev/null";
    Outcome o;
    const int raw = std::system(cmd.c_str());
    o.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    o.out = slurp(out);
    o.err = slurp(err);
    fs::remove(out);
    fs::remove(err);
    return o;
}

std::set<std::string> words(const std::string& text) {
    std::set<std::string> w;
    const std::regex word("[^ \n]+");
    for (auto i = std::sregex_iterator(text.begin(), text.end(), word); i != std::sregex_iterator(); ++i)
        w.insert(i->str());
    return w;
}

class Installed : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
#if defined(EGATORUS_BUILD_DIR) && defined(EGATORUS_CMAKE)
        if (host_test::egatorusProgram().empty()) return;
        prefix_ = std::make_unique<host_test::TempDir>();
        const Outcome o = shell(prefix_->path, std::string("'") + EGATORUS_CMAKE + "' --install '" +
                                                   EGATORUS_BUILD_DIR + "' --prefix '" + prefix_->path + "/usr'");
        installError_ = o.status == 0 ? "" : o.out + o.err;
#endif
    }
    static void TearDownTestSuite() { prefix_.reset(); }
    void SetUp() override {
        if (!prefix_) GTEST_SKIP() << "egatorus is not built next to this test";
        ASSERT_EQ(installError_, "");
    }
    static std::string root() { return prefix_->path + "/usr"; }
    static std::string program() { return root() + "/bin/egatorus"; }
    // The installed program, run in `dir`.
    Outcome egatorus(const std::string& args) {
        std::string command = "'";
        command += program();
        command += "' ";
        command += args;
        return shell(dir.path, command);
    }
    host_test::TempDir dir; // the current folder of a run

  private:
    static inline std::unique_ptr<host_test::TempDir> prefix_;
    static inline std::string installError_;
};

TEST_F(Installed, PutsItsFilesInTheirPlaces) {
    std::set<std::string> files;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(root()))
        if (!e.is_directory()) files.insert(fs::relative(e.path(), root()).string());
    const std::set<std::string> expected = {"bin/egatorus",
                                            "share/egatorus/egatorus.d00",
                                            "share/man/man1/egatorus.1",
                                            "share/bash-completion/completions/egatorus",
                                            "share/applications/egatorus.desktop",
                                            "share/icons/hicolor/256x256/apps/egatorus.png",
                                            "share/doc/egatorus/LICENSE",
                                            "share/doc/egatorus/THIRD-PARTY-NOTICES.md"};
    EXPECT_EQ(files, expected);
    EXPECT_EQ(fs::status(program()).permissions() & fs::perms::owner_exec, fs::perms::owner_exec);
    const std::string icon = slurp(root() + "/share/icons/hicolor/256x256/apps/egatorus.png");
    ASSERT_GT(icon.size(), 24u);
    EXPECT_EQ(icon.substr(12, 12), std::string("IHDR\0\0\1\0\0\0\1\0", 12)); // 256 x 256
}

// The installed program finds the song installed with it from any folder; a file of that
// name in the current folder is the one it takes.
TEST_F(Installed, RunsAndFindsItsSong) {
    const Outcome v = egatorus("--version");
    EXPECT_EQ(v.status, 0);
    EXPECT_EQ(v.out.rfind("egatorus ", 0), 0u);

    const Outcome run = egatorus("--headless --frames 70 --music egatorus.d00 --wav s.wav");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const std::string wav = slurp(dir.file("s.wav"));
    ASSERT_GT(wav.size(), 44u);
    EXPECT_NE(wav.find_first_not_of('\0', 44), std::string::npos) << "the song was not heard";

    std::FILE* f = std::fopen(dir.file("egatorus.d00").c_str(), "w");
    ASSERT_TRUE(f);
    std::fputs("not a song", f);
    std::fclose(f);
    const Outcome local = egatorus("--headless --frames 3 --music egatorus.d00");
    EXPECT_NE(local.err.find("egatorus.d00: not a song"), std::string::npos) << local.err;
}

TEST_F(Installed, ManualAndCompletionNameEveryOptionOfHelp) {
    const Outcome help = egatorus("--help");
    ASSERT_EQ(help.status, 0);
    std::set<std::string> options;
    const std::regex row("\n  --([a-z0-9-]+)");
    for (auto i = std::sregex_iterator(help.out.begin(), help.out.end(), row); i != std::sregex_iterator(); ++i)
        options.insert((*i)[1]);
    ASSERT_GT(options.size(), 10u);

    const std::string man = slurp(root() + "/share/man/man1/egatorus.1");
    const std::string completion = slurp(root() + "/share/bash-completion/completions/egatorus");
    const std::smatch listed = [&] {
        std::smatch m;
        std::regex_search(completion, m, std::regex("compgen -W '(--[^']*)'"));
        return m;
    }();
    ASSERT_FALSE(listed.empty()) << completion;
    std::set<std::string> completed;
    for (const std::string& w : words(listed[1])) completed.insert(w.substr(2));
    EXPECT_EQ(completed, options);
    for (const std::string& o : options) {
        std::string roffName;
        for (char c : o) roffName += c == '-' ? std::string("\\-") : std::string(1, c);
        EXPECT_NE(man.find(".TP\n\\fB\\-\\-" + roffName + "\\fR"), std::string::npos) << "--" << o;
    }
    for (const char* section :
         {".SH NAME", ".SH SYNOPSIS", ".SH DESCRIPTION", ".SH OPTIONS", ".SH EXIT STATUS", ".SH FILES", ".SH EXAMPLES"})
        EXPECT_NE(man.find(section), std::string::npos) << section;
    // groff reads it without a warning, when it is here.
    if (shell(dir.path, "command -v groff").status == 0) {
        const Outcome g = shell(dir.path, "groff -man -ww -z '" + root() + "/share/man/man1/egatorus.1'");
        EXPECT_EQ(g.status, 0);
        EXPECT_EQ(g.err, "");
    }
}

// The completion as bash runs it, without the bash-completion package: an option's
// files by their extensions (and folders), its values, the options by their start, and
// nothing after "--".
TEST_F(Installed, CompletionCompletes) {
    for (const char* name : {"a.gif", "b.MP4", "c.png", "d.wav"}) std::fclose(std::fopen(dir.file(name).c_str(), "w"));
    fs::create_directory(dir.file("sub"));
    const struct {
        const char* words; // COMP_WORDS, the last one the word completed
        const char* expected;
    } cases[] = {
        {"egatorus --record \"\"", "a.gif b.MP4 sub"},
        {"egatorus --screenshot \"\"", "c.png sub"},
        {"egatorus --wav = d", "d.wav"},
        {"egatorus --ega-colours \"\"", "16 64"},
        {"egatorus --fps=n", "native"},
        {"egatorus --rec", "--record --record-scale"},
        {"egatorus --frames 3 --he", "--headless --help"},
        {"egatorus -- --he", ""},
    };
    const std::string completion = root() + "/share/bash-completion/completions/egatorus";
    for (const auto& c : cases) {
        const Outcome o = shell(dir.path, "bash -c 'source \"$0\"; COMP_WORDS=(" + std::string(c.words) +
                                              "); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _egatorus; "
                                              "printf \"%s\\n\" \"${COMPREPLY[@]}\"' '" +
                                              completion + "'");
        EXPECT_EQ(o.status, 0) << c.words << ": " << o.err;
        EXPECT_EQ(words(o.out), words(c.expected)) << c.words;
    }
}

} // namespace
