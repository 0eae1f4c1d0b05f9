#include "host/outputs/ffmpeg.h"

#include <dlfcn.h>

#include <mutex>

namespace host {

FfmpegSonames compiledFfmpegSonames() {
    auto so = [](const char* library, int major) { return std::string(library) + ".so." + std::to_string(major); };
    return {so("libavutil", LIBAVUTIL_VERSION_MAJOR), so("libswresample", LIBSWRESAMPLE_VERSION_MAJOR),
            so("libavcodec", LIBAVCODEC_VERSION_MAJOR), so("libavformat", LIBAVFORMAT_VERSION_MAJOR)};
}

bool loadFfmpeg(const FfmpegSonames& names, Ffmpeg* table, std::string* error) {
    struct Library {
        const std::string& soname;
        void* handle = nullptr;
    };
    Library avutil{names.avutil}, swresample{names.swresample}, avcodec{names.avcodec}, avformat{names.avformat};
    for (Library* l : {&avutil, &swresample, &avcodec, &avformat}) {
        l->handle = ::dlopen(l->soname.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!l->handle) {
            // dlerror names the file and the reason on one line.
            const char* why = ::dlerror();
            if (error)
                *error = std::string("video files need FFmpeg: ") + (why ? why : l->soname + " cannot be opened");
            return false;
        }
    }
    Ffmpeg t;
#define EGATORUS_FFMPEG_LOOKUP(library, name)                                                                          \
    t.name = reinterpret_cast<decltype(t.name)>(::dlsym(library.handle, #name));                                       \
    if (!t.name) {                                                                                                     \
        if (error) *error = "video files need FFmpeg's " + library.soname + ", which has no " #name;                   \
        return false;                                                                                                  \
    }
    EGATORUS_FFMPEG_FUNCTIONS(EGATORUS_FFMPEG_LOOKUP)
#undef EGATORUS_FFMPEG_LOOKUP
    *table = t;
    return true;
}

const Ffmpeg* ffmpeg(std::string* error) {
    static std::once_flag once;
    static Ffmpeg table;
    static bool loaded = false;
    static std::string why;
    std::call_once(once, [] { loaded = loadFfmpeg(compiledFfmpegSonames(), &table, &why); });
    if (!loaded && error) *error = why;
    return loaded ? &table : nullptr;
}

} // namespace host
