// The libraries a run loads: FFmpeg's are opened only when a video file is asked for,
// SDL2 only when the window or its sound is, so the executable must not name them, and
// a missing one must be a clear line.
#include <elf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "host/outputs/ffmpeg.h"
#include "host_fixture.h"
#if EGATORUS_WINDOW
#include "host/window/sdl.h"
#endif

namespace {

std::string egatorus() { return host_test::egatorusProgram(); }

// The DT_NEEDED entries of a 64-bit ELF file's dynamic section: the shared objects
// the loader opens before main. Empty when the file is not one.
std::vector<std::string> neededLibraries(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> file{std::istreambuf_iterator<char>(in), {}};
    std::vector<std::string> needed;
    auto fits = [&](uint64_t offset, uint64_t size) { return offset <= file.size() && size <= file.size() - offset; };
    if (!fits(0, sizeof(Elf64_Ehdr))) return needed;
    Elf64_Ehdr header;
    std::memcpy(&header, file.data(), sizeof header);
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64) return needed;
    auto section = [&](unsigned i) {
        Elf64_Shdr s{};
        const uint64_t at = header.e_shoff + uint64_t(i) * header.e_shentsize;
        if (i < header.e_shnum && fits(at, sizeof s)) std::memcpy(&s, file.data() + at, sizeof s);
        return s;
    };
    for (unsigned i = 0; i < header.e_shnum; ++i) {
        const Elf64_Shdr dynamic = section(i);
        if (dynamic.sh_type != SHT_DYNAMIC || !fits(dynamic.sh_offset, dynamic.sh_size)) continue;
        const Elf64_Shdr strings = section(dynamic.sh_link);
        if (!fits(strings.sh_offset, strings.sh_size)) continue;
        for (uint64_t at = 0; at + sizeof(Elf64_Dyn) <= dynamic.sh_size; at += sizeof(Elf64_Dyn)) {
            Elf64_Dyn entry;
            std::memcpy(&entry, file.data() + dynamic.sh_offset + at, sizeof entry);
            if (entry.d_tag == DT_NULL) break;
            if (entry.d_tag != DT_NEEDED || entry.d_un.d_val >= strings.sh_size) continue;
            const char* name = file.data() + strings.sh_offset + entry.d_un.d_val;
            needed.emplace_back(name, strnlen(name, strings.sh_size - entry.d_un.d_val));
        }
    }
    return needed;
}

TEST(Libraries, TheExecutableNamesNeitherFfmpegNorSdl) {
    const std::string path = egatorus();
    if (path.empty()) GTEST_SKIP() << "egatorus is not built next to this test";
    const std::vector<std::string> needed = neededLibraries(path);
    // The C library is always there: the section was read.
    EXPECT_NE(std::find_if(needed.begin(), needed.end(), [](auto& n) { return n.rfind("libc.so.", 0) == 0; }),
              needed.end());
    for (const std::string& name : needed)
        for (const char* ffmpeg : {"libavcodec", "libavformat", "libavutil", "libswscale", "libswresample", "libSDL2"})
            EXPECT_NE(name.rfind(ffmpeg, 0), 0u) << path << " needs " << name << " at load time";
}

TEST(Libraries, TheCompiledVersionsLoadWithEveryFunction) {
    std::string error;
    const host::Ffmpeg* av = host::ffmpeg(&error);
    ASSERT_NE(av, nullptr) << error;
#define EXPECT_FOUND(library, name) EXPECT_NE(av->name, nullptr) << #name;
    EGATORUS_FFMPEG_FUNCTIONS(EXPECT_FOUND)
#undef EXPECT_FOUND
    // The versions the headers describe.
    EXPECT_EQ(int(AV_VERSION_MAJOR(avcodec_version())), LIBAVCODEC_VERSION_MAJOR);
}

TEST(Libraries, AMissingLibraryIsOneLineNamingIt) {
    const host::FfmpegSonames good = host::compiledFfmpegSonames();
    std::string host::FfmpegSonames::*const each[] = {&host::FfmpegSonames::avutil, &host::FfmpegSonames::swresample,
                                                      &host::FfmpegSonames::avcodec, &host::FfmpegSonames::avformat};
    for (auto member : each) {
        host::FfmpegSonames names = good;
        names.*member = "libegatorus-missing.so.0";
        host::Ffmpeg table;
        std::string error;
        EXPECT_FALSE(host::loadFfmpeg(names, &table, &error));
        EXPECT_NE(error.find("libegatorus-missing.so.0"), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
        EXPECT_EQ(table.avcodec_open2, nullptr); // nothing half filled
    }
}

#if EGATORUS_WINDOW
TEST(Libraries, SdlLoadsWithEveryFunctionOrSaysInOneLineWhatIsMissing) {
    std::string error;
    const host::Sdl* sdl = host::loadedSdl(&error);
    ASSERT_NE(sdl, nullptr) << error;
#define EXPECT_FOUND(name) EXPECT_NE(sdl->name, nullptr) << #name;
    EGATORUS_SDL_FUNCTIONS(EXPECT_FOUND)
#undef EXPECT_FOUND

    host::Sdl table;
    EXPECT_FALSE(host::loadSdl("libegatorus-missing.so.0", &table, &error));
    EXPECT_NE(error.find("libegatorus-missing.so.0"), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    EXPECT_EQ(table.SDL_CreateWindow, nullptr);
}
#endif

} // namespace
