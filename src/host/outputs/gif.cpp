#include "host/outputs/gif.h"

#include <fcntl.h>
#include <gif_lib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>

#include "pc/pc.h"

namespace host {

namespace {

// The end of recorded frame k, in hundredths of a second, rounded to the nearest.
uint64_t endHundredths(uint64_t k, uint64_t ticksPerFrame) {
    const uint64_t ticks = k * gifFrameStep * ticksPerFrame;
    return (ticks * 100 + pc::masterClockHz / 2) / pc::masterClockHz;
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
    const int err = errno;
    const bool written = code == E_GIF_ERR_WRITE_FAILED && err; // the system says why
    if (error)
        *error = path_ + ": " + what +
                 (written ? std::string(": ") + std::strerror(err)
                  : code  ? std::string(": ") + GifErrorString(code)
                          : "");
    if (gif_) EGifCloseFile(gifOf(gif_), nullptr);
    gif_ = nullptr;
    return false;
}

bool GifRecorder::open(const std::string& path, int width, int height, std::string* error) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        if (error) *error = path + ": " + std::strerror(errno);
        return false;
    }
    return open(fd, path, width, height, error);
}

bool GifRecorder::open(int fd, const std::string& name, int width, int height, std::string* error) {
    if (gif_) EGifCloseFile(gifOf(gif_), nullptr);
    gif_ = nullptr;
    path_ = name;
    width_ = width;
    height_ = height;
    frames_ = 0;
    previous_.assign(size_t(width) * height, 0);
    int code = 0;
    GifFileType* g = EGifOpenFileHandle(fd, &code);
    if (!g) {
        ::close(fd);
        return fail("cannot start a GIF", code, error);
    }
    gif_ = g;
    EGifSetGifVersion(g, true);
    if (EGifPutScreenDesc(g, width, height, 8, 0, nullptr) == GIF_ERROR) return fail("cannot write", g->Error, error);
    // Loop for ever.
    static const unsigned char app[] = "NETSCAPE2.0";
    static const unsigned char loop[] = {1, 0, 0};
    if (EGifPutExtensionLeader(g, APPLICATION_EXT_FUNC_CODE) == GIF_ERROR ||
        EGifPutExtensionBlock(g, 11, app) == GIF_ERROR || EGifPutExtensionBlock(g, 3, loop) == GIF_ERROR ||
        EGifPutExtensionTrailer(g) == GIF_ERROR)
        return fail("cannot write", g->Error, error);
    return true;
}

namespace {

// The colours of one recorded frame: at most 255 (the 256th index is the transparent
// one), found through a small open-addressed table.
class Palette {
  public:
    static constexpr uint32_t empty = 0xFFFFFFFF; // no 0x00RRGGBB colour has a top byte
    static constexpr int limit = 255;

    Palette() { std::fill(std::begin(key_), std::end(key_), empty); }
    // The colour's index, or -1 when the table is full.
    int indexOf(uint32_t c) {
        if (c == lastColour_) return lastIndex_;
        uint32_t slot = (c * 2654435761u) >> (32 - bits);
        while (key_[slot] != empty && key_[slot] != c) slot = (slot + 1) & (size - 1);
        if (key_[slot] == empty) {
            if (int(colours.size()) == limit) return -1;
            key_[slot] = c;
            value_[slot] = uint8_t(colours.size());
            colours.push_back(c);
        }
        lastColour_ = c;
        lastIndex_ = value_[slot];
        return lastIndex_;
    }
    std::vector<uint32_t> colours;

  private:
    static constexpr int bits = 10, size = 1 << bits;
    uint32_t key_[size];
    uint8_t value_[size];
    uint32_t lastColour_ = empty;
    int lastIndex_ = 0;
};

} // namespace

bool GifRecorder::add(const uint32_t* rgb, int delay, std::string* error) {
    GifFileType* g = gifOf(gif_);
    if (!g) return false;
    // The rectangle that changed since the frame a player shows now; the first frame
    // is whole, an unchanged frame is one transparent pixel that carries the delay.
    int x0 = width_, y0 = height_, x1 = -1, y1 = -1;
    const bool whole = frames_ == 0;
    if (whole) {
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
            int x = 0;
            while (a[x] == b[x]) ++x;
            x0 = std::min(x0, x);
            x = width_ - 1;
            while (a[x] == b[x]) --x;
            x1 = std::max(x1, x);
        }
    }
    const bool unchanged = x1 < 0;
    if (unchanged) x0 = y0 = x1 = y1 = 0;
    const int w = x1 - x0 + 1, h = y1 - y0 + 1;

    // Each pixel of the rectangle: the index of its colour, or the transparent index
    // where a player already shows that colour. The pixels are kept as written.
    std::vector<GifPixelType> pixels(size_t(w) * size_t(h));
    std::vector<uint32_t> written(pixels.size());
    const int transparent = Palette::limit;
    auto index = [&](bool reduced, Palette& palette) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const size_t i = size_t(y0 + y) * width_ + size_t(x0 + x), o = size_t(y) * w + size_t(x);
                if (unchanged || (!whole && rgb[i] == previous_[i])) {
                    pixels[o] = GifPixelType(transparent);
                    written[o] = previous_[i];
                    continue;
                }
                const uint32_t c = reduced ? reduce(rgb[i]) : rgb[i];
                const int k = palette.indexOf(c);
                if (k < 0) return false;
                pixels[o] = GifPixelType(k);
                written[o] = c;
            }
        return true;
    };
    Palette exact;
    Palette* palette = &exact;
    std::unique_ptr<Palette> reducedPalette;
    if (!index(false, exact)) {
        reducedPalette = std::make_unique<Palette>();
        palette = reducedPalette.get();
        index(true, *palette);
    }
    // The table: the frame's colours, then the transparent index as the last entry of
    // the smallest power of two that holds them all.
    const int used = int(palette->colours.size());
    const int bits = colourBits(used + 1);
    const int tableTransparent = (1 << bits) - 1;
    ColorMapObject* map = GifMakeMapObject(1 << bits, nullptr);
    if (!map) return fail("out of memory", 0, error);
    for (int i = 0; i < used; ++i) {
        const uint32_t c = palette->colours[size_t(i)];
        map->Colors[i] = GifColorType{uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)};
    }
    if (tableTransparent != transparent)
        for (auto& px : pixels)
            if (px == transparent) px = GifPixelType(tableTransparent);

    GraphicsControlBlock gcb{};
    gcb.DisposalMode = DISPOSE_DO_NOT;
    gcb.UserInputFlag = false;
    gcb.DelayTime = delay;
    gcb.TransparentColor = tableTransparent;
    GifByteType ext[4];
    EGifGCBToExtension(&gcb, ext);
    bool ok = EGifPutExtension(g, GRAPHICS_EXT_FUNC_CODE, 4, ext) != GIF_ERROR &&
              EGifPutImageDesc(g, x0, y0, w, h, false, map) != GIF_ERROR;
    GifFreeMapObject(map);
    if (!ok) return fail("cannot write", g->Error, error);
    for (int y = 0; y < h; ++y)
        if (EGifPutLine(g, pixels.data() + size_t(y) * w, w) == GIF_ERROR) return fail("cannot write", g->Error, error);
    for (int y = 0; y < h; ++y)
        std::memcpy(previous_.data() + size_t(y0 + y) * width_ + x0, written.data() + size_t(y) * w,
                    size_t(w) * sizeof(uint32_t));
    ++frames_;
    return true;
}

bool GifRecorder::close(std::string* error) {
    GifFileType* g = gifOf(gif_);
    if (!g) return true;
    gif_ = nullptr;
    int code = 0;
    errno = 0;
    if (EGifCloseFile(g, &code) == GIF_ERROR) {
        // A write or a close that failed says why in errno; the library only that it failed.
        const int err = errno;
        if (error)
            *error = path_ + ": cannot finish the GIF: " +
                     (err && (code == E_GIF_ERR_WRITE_FAILED || code == E_GIF_ERR_CLOSE_FAILED) ? std::strerror(err)
                                                                                                : GifErrorString(code));
        return false;
    }
    return true;
}

} // namespace host
