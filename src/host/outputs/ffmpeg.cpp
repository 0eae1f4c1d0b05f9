#include "host/outputs/ffmpeg.h"

#include "host/outputs/library.h"

#include <vector>

namespace host {

FfmpegSonames compiledFfmpegSonames() {
    auto so = [](const char* library, int major) { return std::string(library) + ".so." + std::to_string(major); };
    return {so("libavutil", LIBAVUTIL_VERSION_MAJOR), so("libswresample", LIBSWRESAMPLE_VERSION_MAJOR),
            so("libavcodec", LIBAVCODEC_VERSION_MAJOR), so("libavformat", LIBAVFORMAT_VERSION_MAJOR)};
}

bool loadFfmpeg(const FfmpegSonames& names, Ffmpeg* table, std::string* error) {
    enum { avutil, swresample, avcodec, avformat };
#define EGATORUS_FFMPEG_NAME(library, name) {library, #name},
    static const std::vector<LibraryFunction> functions = {EGATORUS_FFMPEG_FUNCTIONS(EGATORUS_FFMPEG_NAME)};
#undef EGATORUS_FFMPEG_NAME
    std::vector<void*> addresses;
    if (!loadLibraries({names.avutil, names.swresample, names.avcodec, names.avformat}, functions,
                       {"video files need FFmpeg: ", "video files need FFmpeg's ", ", which has no "}, &addresses,
                       error))
        return false;
    Ffmpeg t;
    std::size_t i = 0;
#define EGATORUS_FFMPEG_ADDRESS(library, name) t.name = reinterpret_cast<decltype(t.name)>(addresses[i++]);
    EGATORUS_FFMPEG_FUNCTIONS(EGATORUS_FFMPEG_ADDRESS)
#undef EGATORUS_FFMPEG_ADDRESS
    *table = t;
    return true;
}

const Ffmpeg* ffmpeg(std::string* error) {
    return loadedOnce<Ffmpeg>(
        [](Ffmpeg* table, std::string* why) { return loadFfmpeg(compiledFfmpegSonames(), table, why); }, error);
}

} // namespace host
