#include "host/gif.h"

#include <fcntl.h>
#include <gif_lib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unordered_map>

#include "pc/clock.h"

namespace host {

namespace {

// The end of recorded frame k, in hundredths of a second, rounded to the nearest.
uint64_t endHundredths(uint64_t k, uint64_t ticksPerFrame) {
    const uint64_t ticks = k * gifFrameStep * ticksPerFrame;
    return (ticks * 100 + pc::crystalHz / 2) / pc::crystalHz;
}

int colourBits(int colours) {
    int bits = 1;
    while ((1 << bits) < colours) ++bits;
    return bits;
}

GifFileType* gifOf(void* p) { return static_cast<GifFileType*>(p); }

// More than 255 colours in one changed rectangle (never in a 16-colour mode): each
// component to 6, 7 and 6 levels, 252 colours.
uint32_t reduce(uint32_t c) {
    auto level = [](uint32_t v, uint32_t levels) {
        uint32_t l = (v * (levels - 1) + 127) / 255;
        return l * 255 / (levels - 1);
    };
    return level(c >> 16 & 0xFF, 6) << 16 | level(c >> 8 & 0xFF, 7) << 8 | level(c & 0xFF, 6);
}

} // namespace

int gifDelay(uint64_t k, uint64_t ticksPerFrame) {
    return int(endHundredths(k + 1, ticksPerFrame) - endHundredths(k, ticksPerFrame));
}

GifRecorder::GifRecorder() = default;

GifRecorder::~GifRecorder() {
    if (gif_) EGifCloseFile(gifOf(gif_), nullptr);
}

bool GifRecorder::fail(const std::string& what, int code, std::string* error) {
    if (error) *error = path_ + ": " + what + (code ? std::string(": ") + GifErrorString(code) : "");
    if (gif_) EGifCloseFile(gifOf(gif_), nullptr);
    gif_ = nullptr;
    return false;
}

bool GifRecorder::open(const std::string& path, int width, int height, std::string* error) {
    path_ = path;
    width_ = width;
    height_ = height;
    frames_ = 0;
    previous_.assign(size_t(width) * height, 0);
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        if (error) *error = path + ": " + std::strerror(errno);
        return false;
    }
    int code = 0;
    GifFileType* g = EGifOpenFileHandle(fd, &code);
    if (!g) {
        ::close(fd);
        return fail("cannot start a GIF", code, error);
    }
    gif_ = g;
    EGifSetGifVersion(g, true);
    if (EGifPutScreenDesc(g, width, height, 8, 0, nullptr) == GIF_ERROR)
        return fail("cannot write", g->Error, error);
    // Loop for ever.
    static const unsigned char app[] = "NETSCAPE2.0";
    static const unsigned char loop[] = {1, 0, 0};
    if (EGifPutExtensionLeader(g, APPLICATION_EXT_FUNC_CODE) == GIF_ERROR ||
        EGifPutExtensionBlock(g, 11, app) == GIF_ERROR || EGifPutExtensionBlock(g, 3, loop) == GIF_ERROR ||
        EGifPutExtensionTrailer(g) == GIF_ERROR)
        return fail("cannot write", g->Error, error);
    return true;
}

bool GifRecorder::add(const uint32_t* rgb, int delay, std::string* error) {
    GifFileType* g = gifOf(gif_);
    if (!g) return false;
    // The rectangle that changed since the frame a player shows now; the first frame
    // is whole, an unchanged frame is one transparent pixel that carries the delay.
    int x0 = width_, y0 = height_, x1 = -1, y1 = -1;
    if (frames_ == 0) {
        x0 = y0 = 0;
        x1 = width_ - 1;
        y1 = height_ - 1;
    } else {
        for (int y = 0; y < height_; ++y) {
            const uint32_t* a = rgb + size_t(y) * width_;
            const uint32_t* b = previous_.data() + size_t(y) * width_;
            if (std::memcmp(a, b, size_t(width_) * 4) == 0) continue;
            y0 = std::min(y0, y);
            y1 = y;
            for (int x = 0; x < width_; ++x)
                if (a[x] != b[x]) {
                    x0 = std::min(x0, x);
                    x1 = std::max(x1, x);
                }
        }
    }
    const bool unchanged = x1 < 0;
    if (unchanged) x0 = y0 = x1 = y1 = 0;
    const int w = x1 - x0 + 1, h = y1 - y0 + 1;
    const bool whole = frames_ == 0;

    // Colours of the changed pixels; the index after them is the transparent one.
    auto changed = [&](int x, int y) {
        size_t i = size_t(y) * width_ + x;
        return whole || rgb[i] != previous_[i];
    };
    std::vector<uint32_t> colours;
    std::unordered_map<uint32_t, uint8_t> index;
    bool reduced = false;
    for (int pass = 0; pass < 2; ++pass) {
        colours.clear();
        index.clear();
        bool overflow = false;
        for (int y = y0; y <= y1 && !overflow && !unchanged; ++y)
            for (int x = x0; x <= x1; ++x) {
                if (!changed(x, y)) continue;
                uint32_t c = rgb[size_t(y) * width_ + x];
                if (reduced) c = reduce(c);
                if (index.count(c)) continue;
                if (colours.size() == 255) {
                    overflow = true;
                    break;
                }
                index.emplace(c, uint8_t(colours.size()));
                colours.push_back(c);
            }
        if (!overflow) break;
        reduced = true;
    }
    const int transparent = int(colours.size());
    const int bits = colourBits(transparent + 1);
    ColorMapObject* map = GifMakeMapObject(1 << bits, nullptr);
    if (!map) return fail("out of memory", 0, error);
    for (size_t i = 0; i < colours.size(); ++i)
        map->Colors[i] = GifColorType{uint8_t(colours[i] >> 16), uint8_t(colours[i] >> 8), uint8_t(colours[i])};

    GraphicsControlBlock gcb{};
    gcb.DisposalMode = DISPOSE_DO_NOT;
    gcb.UserInputFlag = false;
    gcb.DelayTime = delay;
    gcb.TransparentColor = transparent;
    GifByteType ext[4];
    EGifGCBToExtension(&gcb, ext);
    bool ok = EGifPutExtension(g, GRAPHICS_EXT_FUNC_CODE, 4, ext) != GIF_ERROR &&
              EGifPutImageDesc(g, x0, y0, w, h, false, map) != GIF_ERROR;
    GifFreeMapObject(map);
    if (!ok) return fail("cannot write", g->Error, error);

    std::vector<GifPixelType> line(static_cast<size_t>(w));
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
            size_t i = size_t(y) * width_ + x;
            if (unchanged || !changed(x, y)) {
                line[size_t(x - x0)] = GifPixelType(transparent);
                continue;
            }
            uint32_t c = reduced ? reduce(rgb[i]) : rgb[i];
            line[size_t(x - x0)] = index[c];
            previous_[i] = c;
        }
        if (EGifPutLine(g, line.data(), w) == GIF_ERROR) return fail("cannot write", g->Error, error);
    }
    ++frames_;
    return true;
}

bool GifRecorder::close(std::string* error) {
    GifFileType* g = gifOf(gif_);
    if (!g) return true;
    gif_ = nullptr;
    int code = 0;
    if (EGifCloseFile(g, &code) == GIF_ERROR) {
        if (error) *error = path_ + ": cannot finish the GIF: " + GifErrorString(code);
        return false;
    }
    return true;
}

} // namespace host
