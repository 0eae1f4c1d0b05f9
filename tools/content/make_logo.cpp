// Draws the demo's logo, 320 x 50 pixels in the 16 logo colours, and writes it as an
// ordinary RGB picture (assets/logo.png by default). The picture is the source of the
// logo: edit it in any paint program that keeps the 16 colours exact, or change this
// generator, then turn it into plane data with logo_planes.
//
// The lettering is built from signed distance fields: each letter is a union of rounded
// boxes (with counters cut out), the fill is a chrome horizon in warm colours, the rim a
// bevel lit from the top left, and the letters cast a hard shadow to the lower right.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "demo/content.h"
#include "host/outputs/png.h"
#include "tools/usage.h"

namespace {

constexpr int W = logoWidth, H = logoHeight;

// Colour indices of the logo palette, by role.
enum : uint8_t {
    Black = 0,
    Grey127 = 1,
    Grey92 = 2,
    Grey46 = 3,
    Grey40 = 4,
    Grey175 = 5,
    Grey107 = 6,
    Gold = 7,
    Cream = 8,
    White = 9,
    Brown = 10,
    Orange = 11,
    Soot = 12,
    Red = 13,
    DarkRed = 14,
    Grey70 = 15,
};

// ---- distance fields (negative inside) ----

using Field = std::function<double(double, double)>;

// A box from (x0, y0) to (x1, y1) with its own radius at each corner: top left, top
// right, bottom right, bottom left (y grows downwards).
Field box(double x0, double y0, double x1, double y1, std::array<double, 4> r) {
    return [=](double x, double y) {
        const double cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
        const double hx = (x1 - x0) / 2, hy = (y1 - y0) / 2;
        const double px = x - cx, py = y - cy;
        const double rr = px < 0 ? (py < 0 ? r[0] : r[3]) : (py < 0 ? r[1] : r[2]);
        const double qx = std::abs(px) - hx + rr, qy = std::abs(py) - hy + rr;
        return std::min(std::max(qx, qy), 0.0) + std::hypot(std::max(qx, 0.0), std::max(qy, 0.0)) - rr;
    };
}
Field box(double x0, double y0, double x1, double y1, double r = 1.5) { return box(x0, y0, x1, y1, {r, r, r, r}); }
// A stroke of radius r along the segment (ax, ay)-(bx, by).
Field stroke(double ax, double ay, double bx, double by, double r) {
    return [=](double x, double y) {
        const double dx = bx - ax, dy = by - ay;
        const double t = std::clamp(((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
        return std::hypot(x - ax - t * dx, y - ay - t * dy) - r;
    };
}
Field join(std::vector<Field> parts) {
    return [=](double x, double y) {
        double d = 1e9;
        for (const Field& f : parts) d = std::min(d, f(x, y));
        return d;
    };
}
Field cut(Field from, std::vector<Field> holes) {
    return [=](double x, double y) {
        double d = from(x, y);
        for (const Field& h : holes) d = std::max(d, -h(x, y));
        return d;
    };
}

// Letters in a 32 x 38 cell, strokes 7 wide.
constexpr double LW = 32, LH = 38, S = 7;

Field letter(char c) {
    switch (c) {
    case 'E':
        return join({box(0, 0, S, LH, {5, 1.5, 1.5, 5}), box(0, 0, LW, S, {5, 2, 2, 1.5}), box(0, 15.5, LW - 6, 22.5),
                     box(0, LH - S, LW, LH, {1.5, 2, 2, 5})});
    case 'G':
        return join({cut(box(0, 0, LW, LH, 12), {box(S, S, LW - S, LH - S, 5), box(LW - S, S, LW + 1, 17, 0)}),
                     box(16, 16.5, LW, 23.5, {1.5, 1.5, 1.5, 1.5})});
    case 'A':
        return cut(box(0, 0, LW, LH, {14, 14, 2, 2}),
                   {box(S, S, LW - S, 16, {5, 5, 1, 1}), box(S, 23, LW - S, LH + 2, {1, 1, 0, 0})});
    case 'T': return join({box(0, 0, LW, S, 2), box(12.5, 0, 19.5, LH, 2)});
    case 'O': return cut(box(0, 0, LW, LH, 12), {box(S, S, LW - S, LH - S, 5)});
    case 'R':
        return join({cut(box(0, 0, LW, 24, {2, 11, 11, 2}), {box(S, S, LW - S, 17, {1, 4, 4, 1})}),
                     box(0, 0, S, LH, {2, 2, 2, 2}),
                     cut(stroke(16, 20, 28.5, 34.5, 3.6), {box(-10, LH, 50, LH + 10, 0)})});
    case 'U': return cut(box(0, 0, LW, LH, {2, 2, 12, 12}), {box(S, -10, LW - S, LH - S, {0, 0, 5, 5})});
    case 'S':
        return join(
            {cut(box(0, 0, LW, 22.5, {10, 10, 3, 10}), {box(S, S, LW - S, 15.5, 3), box(LW - S, S, LW + 1, 15.5, 0)}),
             cut(box(0, 15.5, LW, LH, {3, 10, 10, 10}),
                 {box(S, 22.5, LW - S, LH - S, 3), box(-1, 22.5, S, LH - S, 0)})});
    }
    return [](double, double) { return 1e9; };
}

// ---- the picture ----

constexpr int Top = 5;    // first row of the lettering
constexpr double Gap = 6; // between letters
const std::string name = "EGATORUS";

Field lettering() {
    std::vector<Field> parts;
    const double width = name.size() * LW + (name.size() - 1) * Gap;
    const double left = std::floor((W - width) / 2);
    for (size_t i = 0; i < name.size(); ++i) {
        const double x0 = left + i * (LW + Gap);
        Field f = letter(name[i]);
        parts.push_back([=](double x, double y) { return f(x - x0, y - Top); });
    }
    return join(parts);
}

// 4 x 4 ordered dither threshold in (0, 1).
double bayer(int x, int y) {
    static const int m[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    return (m[y & 3][x & 3] + 0.5) / 16.0;
}

// A position t in 0-1 along a ramp of colours, dithered between neighbouring entries.
uint8_t ramp(const std::vector<uint8_t>& colours, double t, int x, int y) {
    const double f = std::clamp(t, 0.0, 1.0) * (colours.size() - 1);
    const int i = std::min(int(f), int(colours.size()) - 2);
    return (f - i) > bayer(x, y) ? colours[i + 1] : colours[i];
}

// The warm chrome of the letters: a bright sky above the horizon line, dark ground
// below it that brightens again towards the foot.
uint8_t fill(double t, int x, int y) {
    if (t < 0.47) return ramp({White, Cream, Gold, Gold, Orange}, t / 0.47, x, y);
    if (t < 0.53) return Brown;
    return ramp({DarkRed, Red, Red, Orange, Gold}, (t - 0.53) / 0.47, x, y);
}

// The bevel: outward normal against the light from the top left.
uint8_t rim(double light, bool outer) {
    static const uint8_t outerRim[4] = {White, Grey175, Grey107, Grey70};
    static const uint8_t innerRim[4] = {Grey175, Grey127, Grey92, Grey46};
    const int k = light > 0.45 ? 0 : light > 0 ? 1 : light > -0.45 ? 2 : 3;
    return outer ? outerRim[k] : innerRim[k];
}

// A thin chrome rule from column 3 to 317, brightest in the middle.
uint8_t rule(int x, int y, bool lit) {
    const double t = std::abs(x - 160.0) / 157.0;
    return lit ? ramp({White, Grey175, Grey127, Grey107, Grey92, Grey70, Grey46, Grey40}, t, x, y)
               : ramp({Grey92, Grey70, Grey46, Grey40}, t, x, y);
}

// A four-pointed glint centred on (cx, cy).
void glint(std::vector<uint8_t>& img, int cx, int cy) {
    auto put = [&](int x, int y, uint8_t c) {
        if (x >= 0 && x < W && y >= 0 && y < H) img[y * W + x] = c;
    };
    for (int d = -3; d <= 3; ++d) {
        const uint8_t c = d == 0 ? White : std::abs(d) == 1 ? Grey175 : Grey127;
        put(cx + d, cy, c);
        put(cx, cy + d, c);
    }
}

std::vector<uint8_t> draw() {
    std::vector<uint8_t> img(W * H, Black);
    const Field f = lettering();
    const double shadow = 3;
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            const double px = x + 0.5, py = y + 0.5;
            const double d = f(px, py);
            uint8_t c = Black;
            if (d < 0) {
                if (d > -2.2) {
                    const double e = 0.5;
                    double gx = f(px + e, py) - f(px - e, py), gy = f(px, py + e) - f(px, py - e);
                    const double len = std::hypot(gx, gy);
                    if (len > 0) gx /= len, gy /= len;
                    c = rim(-0.6 * gx - 0.8 * gy, d > -1.1);
                } else {
                    c = fill((py - Top) / LH, x, y);
                }
            } else if (f(px - shadow, py - shadow) < 0) {
                // Half-tone shadow, darker where it leaves the letter.
                c = f(px - 1.5, py - 1.5) < 0 ? Soot : ((x + y) & 1 ? Grey40 : Soot);
            }
            img[y * W + x] = c;
        }
    }
    for (int x = 3; x <= 317; ++x) {
        img[0 * W + x] = rule(x, 0, true);
        img[1 * W + x] = rule(x, 1, false);
        img[48 * W + x] = rule(x, 48, false);
        img[49 * W + x] = rule(x, 49, true);
    }
    glint(img, 13, 7);
    glint(img, 190, 8);
    return img;
}

} // namespace

int main(int argc, char** argv) {
    if (const int end =
            tools::helpOrUnknownOption(argc, argv, "usage: make_logo [picture.png]  (default assets/logo.png)");
        end >= 0)
        return end;
    const std::string path = argc > 1 ? argv[1] : "assets/logo.png";
    const std::vector<uint8_t> img = draw();
    std::vector<uint32_t> rgb(img.size());
    for (size_t i = 0; i < img.size(); ++i) {
        const uint8_t* c = logoPal[img[i]];
        rgb[i] = uint32_t(c[0]) << 16 | uint32_t(c[1]) << 8 | c[2];
    }
    std::string error;
    if (!host::writePng(path, rgb.data(), W, H, &error)) {
        std::fprintf(stderr, "make_logo: %s\n", error.c_str());
        return 1;
    }
    std::printf("make_logo: wrote %s (%dx%d)\n", path.c_str(), W, H);
    return 0;
}
