#include "host/outputs/png.h"

#include <png.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "host/outputs/output_file.h"
#include "host/outputs/scale.h"

namespace host {

namespace {

// libpng's own words go into our one line, not to standard error: the error handler
// keeps the first message and returns to the setjmp; warnings change nothing that is
// written and are dropped.
void onPngError(png_structp png, png_const_charp message) {
    auto* text = static_cast<std::string*>(png_get_error_ptr(png));
    if (text && text->empty()) *text = message ? message : "";
    png_longjmp(png, 1);
}
void onPngWarning(png_structp, png_const_charp) {}

} // namespace

bool writePng(std::FILE* f, const std::string& name, const uint32_t* rgb, int w, int h, std::string* error) {
    std::string libraryError;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &libraryError, onPngError, onPngWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // Made before the setjmp: the longjmp back skips no destructor.
    std::vector<png_byte> row(size_t(w) * 3);
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        if (error) {
            // A failed write through stdio says why in errno; libpng only that it failed.
            const int err = errno;
            *error = name + ": cannot write PNG";
            if (std::ferror(f) && err)
                *error += std::string(": ") + std::strerror(err);
            else if (!libraryError.empty())
                *error += ": " + libraryError;
        }
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, png_uint_32(w), png_uint_32(h), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            uint32_t c = rgb[size_t(y) * w + x];
            row[size_t(x) * 3] = png_byte(c >> 16);
            row[size_t(x) * 3 + 1] = png_byte(c >> 8);
            row[size_t(x) * 3 + 2] = png_byte(c);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    if (std::fflush(f) != 0 || std::ferror(f)) {
        if (error) *error = name + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

bool writePng(const std::string& path, const uint32_t* rgb, int w, int h, std::string* error) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        if (error) *error = path + ": " + std::strerror(errno);
        return false;
    }
    bool ok = writePng(f, path, rgb, w, h, error);
    if (std::fclose(f) != 0 && ok) {
        if (error) *error = path + ": " + std::strerror(errno);
        ok = false;
    }
    return ok;
}

bool writePngFile(OutputFile& file, const Image& image, const std::string& missing, std::string* error) {
    if (image.rgb.empty()) {
        if (error) *error = missing;
        return false;
    }
    if (!file.stream()) {
        if (error) *error = file.path() + ": " + std::strerror(errno);
        return false;
    }
    return writePng(file.stream(), file.path(), image.rgb.data(), image.width, image.height, error);
}

} // namespace host
