#include "host/outputs/crt.h"

#include <algorithm>
#include <cmath>

namespace host {

namespace {

// The beam's brightness across its scan line, f from 0 (one edge) to 1 (the other): full
// over the middle, down to `floor` where two lines meet. The VGA's lines are narrow gaps
// in a bright field; the EGA's are bands with darker gaps between them.
struct Monitor {
    double floor, edge; // the gap's brightness; how sharply the line's edge falls
    double halo;        // the glow's share on the line itself
    double bloom;       // the glow's share in the gap
};
Monitor monitorFor(int shownLines) {
    if (shownLines >= 400) return {0.55, 6, 0.08, 0.45};
    return {0.25, 2, 0.1, 0.55};
}

double profile(const Monitor& m, double f) {
    const double d = std::abs(2 * f - 1); // 0 at the line's centre, 1 at its edges
    return m.floor + (1 - m.floor) * (1 - std::pow(d, m.edge));
}

// Per channel of two packed pixels, their sum (rb: red and blue, g: green).
constexpr uint32_t rbMask = 0xFF00FF, gMask = 0x00FF00;

} // namespace

std::vector<CrtWeights> crtWeights(int shownLines, int height) {
    const Monitor m = monitorFor(shownLines);
    std::vector<CrtWeights> w(size_t(std::max(height, 0)));
    const double linesPerRow = double(shownLines) / double(height);
    constexpr int samples = 16;
    for (int y = 0; y < height; ++y) {
        double g = 0;
        for (int i = 0; i < samples; ++i) {
            const double t = (y + (i + 0.5) / samples) * linesPerRow;
            g += profile(m, t - std::floor(t));
        }
        g /= samples;
        const double beam = g * (1 - m.halo), glow = g * m.halo + (1 - g) * m.bloom;
        const auto b = uint16_t(std::lround(beam * 256));
        w[size_t(y)] = {b, uint16_t(std::min<long>(256 - b, std::lround(glow * 256)))};
    }
    return w;
}

void crtRow(const uint32_t* __restrict row, int width, uint32_t* __restrict out, int from, int to, CrtWeights w) {
    const uint32_t a = w.beam, b = w.glow; // a + b <= 256: no lane overflows
    for (int x = from; x < to; ++x) {
        const uint32_t l = row[x > 0 ? x - 1 : x], c = row[x], r = row[x + 1 < width ? x + 1 : x];
        // The glow: 1 2 1 across the pixel and its neighbours, per channel.
        const uint32_t grb = ((l & rbMask) + 2 * (c & rbMask) + (r & rbMask)) >> 2 & rbMask;
        const uint32_t gg = ((l & gMask) + 2 * (c & gMask) + (r & gMask)) >> 2 & gMask;
        const uint32_t rb = ((c & rbMask) * a + grb * b) >> 8 & rbMask;
        const uint32_t g = ((c & gMask) * a + gg * b) >> 8 & gMask;
        out[x] = rb | g;
    }
}

Image crtRows(const uint32_t* rgb, int n, int shownLines) {
    constexpr int W = pc::screenWidth, H = pc::screenHeight;
    Image out;
    out.width = W;
    out.height = H * 6 / 5 * n;
    out.rgb.resize(size_t(W) * size_t(out.height));
    const std::vector<CrtWeights> weights = crtWeights(shownLines, out.height);
    std::vector<uint32_t> row(W);
    for (int y = 0; y < out.height; ++y) {
        resampleRow(rgb, W, H, row.data(), out.height, y);
        crtRow(row.data(), W, out.rgb.data() + size_t(y) * W, 0, W, weights[size_t(y)]);
    }
    return out;
}

Image enlargeCrt(const uint32_t* rgb, int n, int shownLines) {
    const Image rows = crtRows(rgb, n, shownLines);
    Image out;
    out.width = rows.width * n;
    out.height = rows.height;
    out.rgb.resize(size_t(out.width) * size_t(out.height));
    for (size_t i = 0; i < rows.rgb.size(); ++i) std::fill_n(out.rgb.begin() + ptrdiff_t(i) * n, n, rows.rgb[i]);
    return out;
}

} // namespace host
