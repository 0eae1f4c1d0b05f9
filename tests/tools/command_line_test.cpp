// The tools' command lines: --help prints the usage and ends well, an unknown option is
// refused, and neither is taken for a file's name; logo_planes makes the logo's source
// only from a PNG of the logo's size, and leaves the source as it was otherwise.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/outputs/png.h"

namespace fs = std::filesystem;

namespace {

// The tool built beside this test program (build/tools/NAME); "" when it is not built.
std::string tool(const std::string& name) {
    std::error_code ec;
    const fs::path p = fs::read_symlink("/proc/self/exe", ec).parent_path() / "tools" / name;
    return !ec && fs::exists(p) ? p.string() : "";
}

std::string slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

struct Folder {
    Folder() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/egatorus-tools-XXXXXX";
        if (mkdtemp(pattern.data())) path = pattern;
    }
    ~Folder() {
        std::error_code ec;
        if (!path.empty()) fs::remove_all(path, ec);
    }
    std::vector<std::string> files() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(path)) {
            const std::string n = e.path().filename().string();
            if (n != ".out" && n != ".err") names.push_back(n);
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    std::string path;
};

struct Outcome {
    int status = -1;
    std::string out, err;
};

// Runs a tool in the folder, with the tree's files reachable by absolute paths.
Outcome run(const Folder& f, const std::string& program, const std::string& args) {
    const std::string cmd = "cd '" + f.path + "' && '" + program + "' " + args + " >.out 2>.err </dev/null";
    const int raw = std::system(cmd.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, slurp(f.path + "/.out"), slurp(f.path + "/.err")};
}

const char* const tools[] = {"band_lines",   "dos_reference", "opl_capture_check", "soak",
                             "logo_planes",  "make_logo",     "make_song",         "logo_shots",
                             "raster_sheet", "spectrogram",   "torus_shots",       "install_files"};

TEST(Tools, HelpPrintsTheUsageAndAnUnknownOptionIsRefusedWritingNothing) {
    for (const char* name : tools) {
        const std::string program = tool(name);
        if (program.empty()) GTEST_SKIP() << name << " is not built beside this test";
        for (const char* help : {"--help", "-h", "a.png --help"}) {
            Folder f;
            const Outcome o = run(f, program, help);
            EXPECT_EQ(o.status, 0) << name << " " << help << ": " << o.err;
            EXPECT_EQ(o.out.rfind(std::string("usage: ") + name, 0), 0u) << name << ": " << o.out;
            EXPECT_EQ(f.files(), std::vector<std::string>{}) << name << " " << help;
        }
        Folder f;
        const Outcome o = run(f, program, "--bogus out.png");
        EXPECT_EQ(o.status, 2) << name;
        EXPECT_NE(o.err.find("--bogus: unknown option"), std::string::npos) << name << ": " << o.err;
        EXPECT_EQ(f.files(), std::vector<std::string>{}) << name;
    }
}

// The logo's source is made again from the tree's logo as it stands in the tree; from
// anything else (not a PNG, another size, a picture that is not there) the source stays.
TEST(Tools, LogoPlanesWritesTheSourceOnlyFromALogoPicture) {
    const std::string program = tool("logo_planes");
    if (program.empty()) GTEST_SKIP() << "logo_planes is not built beside this test";
    const std::string logo = fs::absolute("assets/logo.png").string();
    const std::string source = slurp("src/demo/logo_data.cpp");
    ASSERT_FALSE(source.empty());
    {
        Folder f;
        const Outcome o = run(f, program, "'" + logo + "' out.cpp");
        EXPECT_EQ(o.status, 0) << o.err;
        const std::string made = slurp(f.path + "/out.cpp");
        // All but the first line, which names the picture as it was given.
        ASSERT_NE(made.find('\n'), std::string::npos);
        EXPECT_EQ(made.substr(made.find('\n')), source.substr(source.find('\n')));
    }
    Folder f;
    std::ofstream(f.path + "/text.png") << "not a picture";
    std::vector<uint32_t> small(32 * 50, 0);
    std::string error;
    ASSERT_TRUE(host::writePng(f.path + "/small.png", small.data(), 32, 50, &error)) << error;
    for (const char* bad : {"text.png", "small.png", "missing.png"}) {
        std::ofstream(f.path + "/logo_data.cpp") << "mine";
        const Outcome o = run(f, program, std::string("'") + bad + "' logo_data.cpp");
        EXPECT_EQ(o.status, 1) << bad << ": " << o.err;
        EXPECT_EQ(o.err.rfind(std::string("logo_planes: ") + bad, 0), 0u) << o.err;
        EXPECT_EQ(slurp(f.path + "/logo_data.cpp"), "mine") << bad;
        EXPECT_EQ(f.files(), (std::vector<std::string>{"logo_data.cpp", "small.png", "text.png"})) << bad;
    }
}

} // namespace
