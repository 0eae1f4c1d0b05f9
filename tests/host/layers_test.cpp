// The tree's layers: every include points down or stays in its folder, the system
// reaches the machine only through its run-time library, a host only through the
// machine's face and never the system, and only the program's binding (src/app) knows
// both the host and the system. Read from the sources, so a slip fails here and not in
// a review.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <utility>

namespace fs = std::filesystem;

namespace {

// Higher includes lower. Folders of one rank do not include each other unless listed.
const std::map<std::string, int> rank = {
    {"app", 8}, {"host", 7},  {"demo", 6},     {"timer", 5}, {"polygon", 5}, {"music", 5},
    {"ega", 4}, {"video", 3}, {"geometry", 3}, {"edlib", 2}, {"pc", 1},      {"dos", 1},
};
// The sideways includes of one rank that are allowed: the run-time's declarations take
// the DOS program's inline part, and the DOS run-time implements those declarations.
const std::set<std::pair<std::string, std::string>> sideways = {
    {"src/pc/runtime.h", "dos/inline.h"},
    {"src/dos", "pc/runtime.h"},
};
bool allowedSideways(const std::string& file, const std::string& target) {
    if (sideways.count({file, target})) return true;
    return file.rfind("src/dos/", 0) == 0 && sideways.count({"src/dos", target});
}
// The system's folders, as every build reads them.
std::set<std::string> systemFolders() {
    std::set<std::string> out;
    std::ifstream in("src/system-folders");
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] != '#') out.insert(line);
    return out;
}
// What a host may include of the machine: its face and the values it hands out.
const std::set<std::string> face = {"pc/pc.h", "pc/frame.h"};

struct Include {
    std::string file, target;
};

std::vector<Include> includesOf(const std::string& folder) {
    std::vector<Include> out;
    const fs::path root = fs::path("src") / folder;
    if (!fs::exists(root)) return out;
    const std::regex include(R"(^\s*#\s*include\s*"([a-z_]+/[^"]+)\")");
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        if (!e.is_regular_file()) continue;
        std::ifstream in(e.path());
        std::string line;
        std::smatch m;
        while (std::getline(in, line))
            if (std::regex_search(line, m, include)) out.push_back({e.path().string(), m[1]});
    }
    return out;
}

std::string folderOf(const std::string& target) { return target.substr(0, target.find('/')); }

TEST(Layers, EveryIncludePointsDownOrStaysInItsFolder) {
    ASSERT_TRUE(fs::exists("src/pc/runtime.h")) << "run from the source tree";
    // Every folder of src/ has its place, and the system is the one the builds read.
    for (const auto& e : fs::directory_iterator("src")) {
        if (e.is_directory()) {
            EXPECT_TRUE(rank.count(e.path().filename().string())) << e.path() << " has no layer";
        }
    }
    for (const std::string& folder : systemFolders()) {
        ASSERT_TRUE(rank.count(folder)) << folder;
        EXPECT_TRUE(rank.at(folder) > rank.at("pc") && rank.at(folder) < rank.at("host")) << folder;
    }
    EXPECT_EQ(systemFolders().size(), 8u);
    for (const auto& [folder, r] : rank)
        for (const Include& i : includesOf(folder)) {
            const std::string to = folderOf(i.target);
            if (to == folder || allowedSideways(i.file, i.target)) continue;
            ASSERT_TRUE(rank.count(to)) << i.file << " includes " << i.target << ": a folder with no layer";
            EXPECT_LT(rank.at(to), r) << i.file << " includes " << i.target << ": an arrow that runs up or sideways";
        }
}

TEST(Layers, TheSystemReachesTheMachineOnlyThroughItsRunTimeLibrary) {
    for (const std::string& folder : systemFolders())
        for (const Include& i : includesOf(folder))
            if (folderOf(i.target) == "pc" || folderOf(i.target) == "dos") {
                EXPECT_EQ(i.target, "pc/runtime.h") << i.file;
            }
}

// The host runs whatever program its binding hands it: none of its files knows the system.
TEST(Layers, AHostIncludesNothingOfTheSystem) {
    const std::set<std::string> system = systemFolders();
    for (const Include& i : includesOf("host")) {
        EXPECT_FALSE(system.count(folderOf(i.target))) << i.file << " includes " << i.target;
    }
    // The binding is the one folder above the host, and it binds the two.
    for (const auto& [folder, r] : rank) EXPECT_TRUE(r <= rank.at("host") || folder == "app") << folder;
    bool host = false, program = false;
    for (const Include& i : includesOf("app")) {
        host = host || folderOf(i.target) == "host";
        program = program || system.count(folderOf(i.target));
    }
    EXPECT_TRUE(host && program);
}

TEST(Layers, AHostSeesTheMachineOnlyThroughItsFace) {
    for (const Include& i : includesOf("host"))
        if (folderOf(i.target) == "pc") {
            EXPECT_TRUE(face.count(i.target)) << i.file << " includes " << i.target;
        }
}

} // namespace
