// The pages view: both display pages as the planes hold them at a frame's end, and the
// four planes of the back page one by one, each bit of a colour on its own.
#include <algorithm>
#include <array>
#include <cstdio>

#include "host/views/study.h"

namespace host {

namespace {

constexpr uint32_t background = 0x14141C, ink = 0xE8E8E8, dim = 0x9090A0;
constexpr uint16_t pageBytes = 0x1F40;

// The colours an EGA shows for indices 0-15 after a mode set, for an index that the
// frame did not show.
constexpr uint32_t egaDefault[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
                                     0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
constexpr uint32_t planeTint[4] = {0x4A7BFF, 0x4ADF6A, 0xFF5A4A, 0xF0F0F0};

std::string format(const char* f, auto... args) {
    char b[256];
    std::snprintf(b, sizeof b, f, args...);
    return b;
}

} // namespace

uint8_t pixelIndex(const std::vector<uint8_t>& planes, uint16_t page, int x, int y) {
    const size_t offset = size_t(uint16_t(page + y * 40 + (x >> 3)));
    const int bit = 7 - (x & 7);
    uint8_t index = 0;
    for (int p = 0; p < 4; ++p) index = uint8_t(index | ((planes[(size_t(p) << 16) + offset] >> bit) & 1) << p);
    return index;
}

Image drawPages(const pc::Frame& f, const std::vector<uint8_t>& planes, const pc::TimingFacts& t, int64_t displayed,
                int flippedTo) {
    const uint16_t shown = f.startAddress ? f.startAddress[t.firstShownLine] : 0;
    const uint16_t back = shown == 0 ? pageBytes : 0;
    const int W = pc::screenWidth, H = pc::screenHeight;

    // Each band of rows shows its own 16 colours (the Colour Select in force on its
    // lines): learn them from the frame, index by index, where the shown page has them.
    auto bandOf = [&](int y) { return f.colourSelect ? f.colourSelect[t.firstShownLine + y * t.rowRepeat] & 0x0F : 0; };
    std::array<std::array<uint32_t, 16>, 16> colour{};
    std::array<std::array<bool, 16>, 16> known{};
    const uint32_t* rgb = f.rgb();
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const uint8_t i = pixelIndex(planes, shown, x, y);
            const int b = bandOf(y);
            colour[size_t(b)][i] = rgb[size_t(y) * W + x];
            known[size_t(b)][i] = true;
        }
    auto colourOf = [&](int y, uint8_t i) {
        const int b = bandOf(y);
        return known[size_t(b)][i] ? colour[size_t(b)][i] : egaDefault[i];
    };

    const int gap = 24, pageScale = 2, top = 76;
    const int pageW = W * pageScale, pageH = H * pageScale;
    const int width = std::max(2 * pageW + gap, 4 * W + 3 * 16) + 16;
    const int planesY = top + pageH + 40;
    const int height = planesY + H + 64;
    Canvas c(width, height, background);
    c.text(8, 8, format("Displayed frame %lld: the two pages and the back page's planes", (long long)displayed), ink,
           2);
    c.text(
        8, 32,
        "Video memory at the frame's end, as the next retrace begins. Colours as the frame shows them, band by band;",
        dim);
    c.text(8, 44, "an index the frame did not show takes the EGA's default colour.", dim);

    for (int p = 0; p < 2; ++p) {
        const uint16_t page = p ? pageBytes : 0;
        const int x0 = 8 + p * (pageW + gap);
        const char* role = page == shown       ? "on the screen in this frame"
                           : flippedTo == page ? "the back page, finished: shown from the next retrace"
                                               : "the back page, where the frame loop draws";
        c.text(x0, top - 12, format("page %d, offset %04X: %s", p, page, role), page == shown ? 0xFFFFFF : 0xFFE030);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                c.fill(x0 + x * pageScale, top + y * pageScale, pageScale, pageScale,
                       colourOf(y, pixelIndex(planes, page, x, y)));
    }
    for (int p = 0; p < 4; ++p) {
        const int x0 = 8 + p * (W + 16);
        c.text(x0, planesY - 12, format("back page, plane %d: colour bit %d", p, p), planeTint[p]);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                if (pixelIndex(planes, back, x, y) >> p & 1) c.pixel(x0 + x, planesY + y, planeTint[p]);
        c.fill(x0 - 1, planesY - 1, W + 2, 1, 0x404050);
        c.fill(x0 - 1, planesY + H, W + 2, 1, 0x404050);
    }
    c.text(8, planesY + H + 12,
           "A pixel's colour index is one bit from each plane at the same address: plane 0 gives 1, plane 1 gives 2,",
           dim);
    c.text(8, planesY + H + 24,
           "plane 2 gives 4, plane 3 gives 8. Both pages live in the same planes, 8000 bytes apart.", dim);
    return c.image;
}

} // namespace host
