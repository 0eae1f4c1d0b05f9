#include "host_fixture.h"

#include <gtest/gtest.h>
#include <png.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>

#include "app/program.h"
#include "host/cli/options.h"
#include "host/run/runner.h"
#include "pc/runtime.h"
#include "video/graphics.h"

namespace host_test {

void nextRetrace() {
    while (inp(0x3DA) & 0x08) {
    }
    while (!(inp(0x3DA) & 0x08)) {
    }
}

int barProgram(int argc, char** argv) {
    seenArgs.assign(argv, argv + argc);
    const bool flip = argc > 1 && std::string(argv[1]) == "flip";
    nextRetrace();
    nextRetrace();
    setVideoMode(0x0D);
    // After the mode set: write mode 0, all planes, full bit mask. A white byte more
    // in each frame, in both pages.
    Far<uint8_t> vram(0xA000, 0);
    for (uint16_t k = 0; !keypressed(); ++k) {
        vram[k % 8000] = 0xFF;
        vram[0x2000 + k % 8000] = 0x0F;
        if (flip) setPageOffset(k & 1 ? 0x0000 : 0x2000);
        nextRetrace();
    }
    setVideoMode(0x03);
    nextRetrace();
    nextRetrace();
    return 3;
}

std::vector<SeenFrame> plainRun(pc::Program program, const std::vector<std::string>& args, int graphicsFrames) {
    pc::Machine m(pc::Adapter::VGA);
    std::vector<SeenFrame> seen;
    int graphics = 0;
    m.setFrameSink([&](const pc::Frame& f) {
        seen.push_back({f.graphics, host::frameHash(f.rgb())});
        if (f.graphics && ++graphics == graphicsFrames) m.pushKey(host::escapeKey);
    });
    m.run(program, args);
    return seen;
}

host::RunSetup setupOf(std::vector<std::string> args, const host::HostedProgram& program) {
    args.insert(args.begin(), "--headless");
    host::ParseResult p = host::parseOptions(args);
    EXPECT_TRUE(p.ok()) << p.error;
    p.line.setup.program = program;
    return p.line.setup;
}

const host::HostedProgram& theDemo() { return app::program(); }

host::RunResult runWith(const host::RunSetup& setup, std::vector<std::unique_ptr<host::Output>> more) {
    host::Runner runner(setup);
    for (auto& o : more) runner.add(std::move(o));
    host::RunResult r;
    if (!runner.prepare(&r.error)) return r;
    return runner.run();
}

host::RunResult runWith(const host::RunSetup& setup, std::unique_ptr<host::Output> more) {
    std::vector<std::unique_ptr<host::Output>> all;
    all.push_back(std::move(more));
    return runWith(setup, std::move(all));
}

namespace {

constexpr std::string_view folderPrefix = "egatorus-host-";

// Every folder under `dir` (not through links) open to its owner again, so that what a
// test made read-only can be removed by a user who is not root.
void openUp(const std::filesystem::path& dir) {
    ::chmod(dir.c_str(), 0700);
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir, ec))
        if (e.is_directory(ec) && !e.is_symlink(ec)) openUp(e.path());
}

// A test killed at its time limit never runs its destructors: its folder, named with the
// process's id, goes when a later test finds that process gone. Only this user's folders
// of that exact form, and only for an id that no process has now.
void removeFoldersOfGoneTests(const std::string& base) {
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(base, ec)) {
        const std::string name = e.path().filename().string();
        if (name.rfind(folderPrefix, 0) != 0 || e.is_symlink(ec) || !e.is_directory(ec)) continue;
        const std::string rest = name.substr(folderPrefix.size());
        const size_t dash = rest.find('-');
        if (dash == 0 || dash == std::string::npos || dash > 9 || rest.find_first_not_of("0123456789") != dash)
            continue;
        const pid_t pid = pid_t(std::stol(rest.substr(0, dash)));
        struct stat st {};
        if (pid == ::getpid() || ::lstat(e.path().c_str(), &st) != 0 || st.st_uid != ::getuid()) continue;
        if (::kill(pid, 0) == 0 || errno != ESRCH) continue;
        openUp(e.path());
        std::filesystem::remove_all(e.path(), ec);
    }
}

} // namespace

// In $TMPDIR when it is set, as the system's own programs make theirs.
TempDir::TempDir() {
    const char* env = std::getenv("TMPDIR");
    const std::string base = env && *env ? env : "/tmp";
    removeFoldersOfGoneTests(base);
    std::string pattern = base + "/" + std::string(folderPrefix) + std::to_string(::getpid()) + "-XXXXXX";
    if (mkdtemp(pattern.data()))
        path = pattern;
    else
        ADD_FAILURE() << "no temporary folder in " << pattern;
}

TempDir::~TempDir() {
    if (path.empty()) return;
    openUp(path);
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
    if (ec) ADD_FAILURE() << "the temporary folder " << path << " stays: " << ec.message();
}

std::string egatorusProgram() {
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return "";
    const std::filesystem::path p = self.parent_path() / "egatorus";
    return std::filesystem::exists(p) ? p.string() : "";
}

std::string slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

Png readPng(const std::string& path) {
    Png p;
    png_image im{};
    im.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&im, path.c_str())) return p;
    im.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> bytes(PNG_IMAGE_SIZE(im));
    if (!png_image_finish_read(&im, nullptr, bytes.data(), 0, nullptr)) return p;
    p.width = int(im.width);
    p.height = int(im.height);
    for (size_t i = 0; i + 2 < bytes.size(); i += 3)
        p.rgb.push_back(uint32_t(bytes[i]) << 16 | uint32_t(bytes[i + 1]) << 8 | bytes[i + 2]);
    return p;
}

} // namespace host_test
