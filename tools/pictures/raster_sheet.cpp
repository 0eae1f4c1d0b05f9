// Draws one sheet per rasterizer family on the machine and writes them as PNG: the same
// polygons, triangles and lines through each filler, side by side, enlarged with a pixel
// grid and the exact outline on top, so that the rounding rules can be compared.
//
//   raster_sheet [DIR]   writes DIR/raster-integer.png, raster-floor.png,
//                        raster-lines.png and raster-textured.png (DIR defaults to docs)
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "ega/ega.h"
#include "host/outputs/png.h"
#include "pc/machine.h"
#include "polygon/raster.h"
#include "timer/scroller.h"
#include "tools/usage.h"
#include "video/graphics.h"

namespace {

// Also the factor from page units to canvas units in segment() and dot(): a vertex at 2.5 page
// pixels lands 2.5 * 12 = 30 canvas pixels into its cell.
constexpr int zoom = 12;            // screen pixels per pixel of the page
// Room for pixels that a filler sets just left of or above the exact outline; without it they
// would fall outside the captured area.
constexpr int margin = 2;           // pixels of the page around each shape
// clearPage() points the fillers at this offset and pixel() reads back from it, so both must use
// the same value.
constexpr uint16_t page = pageSize; // page 1
constexpr uint32_t paper = 0xF4F1E8, ink = 0x2F5FA8, grid = 0xC9C4B8, outline = 0xD03020;
constexpr uint32_t textInk = 0x202020;

// An RGB canvas.
struct Canvas {
    int w, h;
    std::vector<uint32_t> px;
    Canvas(int w_, int h_, uint32_t fill = 0xFFFFFF) : w(w_), h(h_), px(size_t(w_) * h_, fill) {}
    // Points off the canvas are dropped, so the drawing methods below, which all end up here, need
    // no clipping of their own.
    void set(int x, int y, uint32_t c) {
        if (x >= 0 && y >= 0 && x < w && y < h) px[size_t(y) * w + x] = c;
    }
    void rect(int x, int y, int rw, int rh, uint32_t c) {
        for (int j = 0; j < rh; ++j)
            for (int i = 0; i < rw; ++i) set(x + i, y + j, c);
    }
    // Text in the scroller's 8x8 font, each font pixel scale x scale.
    void text(int x, int y, const std::string& s, int scale = 2, uint32_t c = textInk) {
        // A glyph is 8 bytes, one per row, with bit 7 at the left. The mask keeps the index within
        // 128 glyphs even where char is signed. The advance of 8 * scale is what render() counts
        // on when it reserves 24 pixels per title character (scale 3) and 16 per note character
        // (scale 2).
        for (char ch : s) {
            int code = ch & 0x7F;
            for (int r = 0; r < 8; ++r)
                for (int b = 0; b < 8; ++b)
                    if ((donutfont[size_t(code) * 8 + r] >> (7 - b)) & 1)
                        rect(x + b * scale, y + r * scale, scale, scale, c);
            x += 8 * scale;
        }
    }
    // A segment in page pixels (fractions allowed), as a thin line over the enlargement.
    void segment(int ox, int oy, double x0, double y0, double x1, double y1, uint32_t c) {
        double len = std::hypot(x1 - x0, y1 - y0) * zoom;
        // Two samples per canvas pixel of length leave no gaps in the line. The minimum of one
        // step keeps i / steps defined when both ends coincide.
        int steps = std::max(1, int(len * 2));
        for (int i = 0; i <= steps; ++i) {
            double t = double(i) / steps;
            int x = ox + int(std::lround((x0 + (x1 - x0) * t) * zoom));
            int y = oy + int(std::lround((y0 + (y1 - y0) * t) * zoom));
            rect(x - 1, y - 1, 2, 2, c);
        }
    }
    void dot(int ox, int oy, double x, double y, uint32_t c) {
        rect(ox + int(std::lround(x * zoom)) - 3, oy + int(std::lround(y * zoom)) - 3, 6, 6, c);
    }
};

// One cell: a picture of w x h page pixels, each a colour (or -1 for paper), and the
// exact shape to draw over it, in page pixels.
struct Cell {
    // A width of 0 marks a filler that cannot take the shape; render() then writes a remark in
    // place of the picture.
    int w, h;
    std::vector<int32_t> colour; // 0x00RRGGBB or -1
    std::vector<std::array<double, 4>> lines;
    std::vector<std::array<double, 2>> points;
};

// Needs one entry in cells for each entry in rows, because render() walks rows and uses the same
// index into cells.
struct Sheet {
    std::string title;
    std::vector<std::string> columns;
    std::vector<std::string> rows;
    std::vector<std::vector<Cell>> cells; // [row][column]
    std::string note;
};

// ---- drawing on the machine ---------------------------------------------------------------

struct Bench {
    // Members are built in the order of declaration and scope takes m, so m has to stay first.
    // Both exist by the time the constructor body calls the video functions.
    pc::Machine m{pc::Adapter::VGA};
    pc::MachineScope scope{m};
    Bench() {
        setVideoMode(0x0D);
        setWriteMode(2);
        enablePlanes(0x0F);
        buildExpandTable();
    }
    // Wipes page 0 and page 1, so that nothing of the previous shape shows up in the next cell,
    // and aims pBackBuffer at page 1 whatever it pointed to before.
    void clearPage() {
        pc::chips(m).vga.fillPlanes(0, 2 * pageSize, 0);
        pBackBuffer = Far<uint8_t>(0xA000, page);
    }
    // Collects the colour from the four planes, plane p giving bit p. A row is 40 bytes of 8
    // pixels, leftmost in bit 7: for x = 10, y = 3 the byte is 3 * 40 + 1 = 121 into the page and
    // the bit is 7 - 2 = 5.
    int pixel(int x, int y) {
        uint16_t off = uint16_t(page + y * 40 + (x >> 3));
        int c = 0;
        for (int p = 0; p < 4; ++p) c |= ((pc::chips(m).vga.planeByte(p, off) >> (7 - (x & 7))) & 1) << p;
        return c;
    }
    // Runs draw() into a cleared page 1 and returns the w x h pixels at the top left.
    Cell capture(int w, int h, const std::function<void()>& draw) {
        clearPage();
        draw();
        // Starts as paper throughout; each pixel whose colour is not 0 then turns to ink, so the
        // colour a filler draws with does not matter as long as it is not 0. Pixels drawn beyond w
        // x h are not recorded.
        Cell c{w, h, std::vector<int32_t>(size_t(w) * h, -1), {}, {}};
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (pixel(x, y)) c.colour[size_t(y) * w + x] = int32_t(ink);
        return c;
    }
};

// A shape given in some unit (1 for whole pixels, 16 for 1/16 pixel), moved in by the
// margin; its vertices as the fillers take them.
struct Shape {
    // p points into v, so v must be complete before the first address is taken: a later push_back
    // could move the vertices. For the same reason a copied Shape would still point at the
    // vertices of the first one.
    std::vector<ScreenVertex> v;
    std::vector<ScreenVertex*> p;
    Shape(std::initializer_list<std::pair<int, int>> xy, int unit) {
        for (auto [x, y] : xy) v.push_back({int16_t(x + margin * unit), int16_t(y + margin * unit), 0, 0});
        for (auto& x : v) p.push_back(&x);
    }
    int16_t n() const { return int16_t(v.size()); }
    // The outline, closed, in page pixels.
    void outline(Cell& c, int unit) const {
        // The modulo joins the last vertex to the first. Dividing by unit brings both kinds of
        // shape to page pixels: x = 40 in sixteenths becomes 2.5.
        for (size_t i = 0; i < v.size(); ++i) {
            const ScreenVertex &a = v[i], &b = v[(i + 1) % v.size()];
            c.lines.push_back({double(a.x) / unit, double(a.y) / unit, double(b.x) / unit, double(b.y) / unit});
            c.points.push_back({double(a.x) / unit, double(a.y) / unit});
        }
    }
};

// ---- laying out a sheet ---------------------------------------------------------------------

Canvas render(const Sheet& s) {
    // All cells get the size of the largest one, so columns line up and an empty cell still takes
    // its full place.
    int cw = 0, ch = 0;
    for (auto& row : s.cells)
        for (auto& c : row) cw = std::max(cw, c.w), ch = std::max(ch, c.h);
    const int gap = 24, labelW = 240, head = 80, noteH = s.note.empty() ? 0 : 40;
    int cellW = cw * zoom, cellH = ch * zoom;
    int width = labelW + int(s.columns.size()) * (cellW + gap) + gap;
    // Long text can need more room than the cells. On the floor-division sheet three columns take
    // 240 + 3 * (336 + 24) + 24 = 1344 pixels, but its note of 92 characters needs 92 * 16 + 48 =
    // 1520, which becomes the width.
    width = std::max({width, int(s.title.size()) * 24 + 2 * gap, int(s.note.size()) * 16 + 2 * gap});
    int height = head + int(s.rows.size()) * (cellH + gap) + gap + noteH;
    Canvas out(width, height, 0xFFFFFF);
    out.text(gap, 16, s.title, 3);
    for (size_t j = 0; j < s.columns.size(); ++j) out.text(labelW + int(j) * (cellW + gap), head - 26, s.columns[j], 2);
    for (size_t i = 0; i < s.rows.size(); ++i) {
        int oy = head + int(i) * (cellH + gap);
        out.text(gap, oy + cellH / 2 - 8, s.rows[i], 2);
        for (size_t j = 0; j < s.cells[i].size(); ++j) {
            const Cell& c = s.cells[i][j];
            int ox = labelW + int(j) * (cellW + gap);
            if (c.w == 0) {
                out.text(ox + 16, oy + cellH / 2 - 8, "(three vertices)", 2, 0x909090);
                continue;
            }
            for (int y = 0; y < c.h; ++y)
                for (int x = 0; x < c.w; ++x) {
                    int32_t col = c.colour[size_t(y) * c.w + x];
                    out.rect(ox + x * zoom, oy + y * zoom, zoom, zoom, col < 0 ? paper : uint32_t(col));
                }
            // One line more than there are pixels, and one canvas pixel longer than the cell,
            // closes the grid at the right and bottom. The grid comes after the coloured squares,
            // which would cover it, and before the outline, which must stay on top.
            for (int x = 0; x <= c.w; ++x) out.rect(ox + x * zoom, oy, 1, c.h * zoom + 1, grid);
            for (int y = 0; y <= c.h; ++y) out.rect(ox, oy + y * zoom, c.w * zoom + 1, 1, grid);
            for (auto& l : c.lines) out.segment(ox, oy, l[0], l[1], l[2], l[3], outline);
            for (auto& p : c.points) out.dot(ox, oy, p[0], p[1], outline);
        }
    }
    if (noteH) out.text(gap, height - noteH, s.note, 2, 0x606060);
    return out;
}

// A failure is reported here and returned, so the caller can go on with the remaining sheets.
bool write(const std::string& path, const Sheet& s) {
    Canvas c = render(s);
    std::string error;
    if (!host::writePng(path, c.px.data(), c.w, c.h, &error)) {
        std::fprintf(stderr, "raster_sheet: %s: %s\n", path.c_str(), error.c_str());
        return false;
    }
    std::printf("%s (%d x %d)\n", path.c_str(), c.w, c.h);
    return true;
}

// ---- the sheets -------------------------------------------------------------------------------

using Filler = void (*)(ScreenVertex* const*, int16_t, uint8_t);

// Gives renderTriangle the signature of the polygon fillers. The count is ignored and exactly p[0]
// to p[2] are used, so the caller has to keep other shapes away.
void triangleFiller(ScreenVertex* const* p, int16_t, uint8_t colour) { renderTriangle(p[0], p[1], p[2], colour); }

// The outline is added after the capture and only to the cell, so it never mixes with the pixels
// read from the machine.
Cell fill(Bench& b, Filler f, const Shape& s, int unit, int w, int h) {
    Cell c = b.capture(w, h, [&] { f(s.p.data(), s.n(), 9); });
    s.outline(c, unit);
    return c;
}

Sheet integerSheet(Bench& b) {
    Sheet s{"Whole-pixel fillers: 16.16 position, quotient, error term",
            {"renderPolygon4", "renderPolygon2", "renderPolygon", "renderTriangle"},
            {},
            {},
            "Rows y_top..y_bottom-1, x at the row's top line; columns left..right-1."};
    // Each shape starts at a topmost vertex and goes down its left side first; new shapes should
    // keep that order. With the margin the rightmost vertex, x = 23, comes to 25 and still fits
    // the cell width of 26.
    struct Row {
        const char* name;
        std::initializer_list<std::pair<int, int>> xy;
    } rows[] = {
        {"apex (10,0)", {{10, 0}, {0, 10}, {20, 10}}}, {"2.5 per row", {{0, 0}, {0, 4}, {10, 4}}},
        {"2.5 each way", {{10, 0}, {0, 4}, {20, 4}}},  {"hexagon", {{9, 0}, {1, 3}, {0, 8}, {7, 11}, {22, 9}, {20, 2}}},
        {"wedge", {{1, 0}, {0, 11}, {23, 5}}},
    };
    Filler fillers[] = {renderPolygon4, renderPolygon2, renderPolygon, triangleFiller};
    for (auto& r : rows) {
        Shape shape(r.xy, 1);
        s.rows.push_back(r.name);
        std::vector<Cell> cells;
        for (int j = 0; j < 4; ++j) {
            // Column 3 is the triangle filler, which would draw only the first three corners of
            // the hexagon.
            if (j == 3 && shape.n() != 3) {
                cells.push_back(Cell{0, 0, {}, {}, {}});
                continue;
            }
            cells.push_back(fill(b, fillers[j], shape, 1, 26, 15));
        }
        s.cells.push_back(cells);
    }
    return s;
}

Sheet floorSheet(Bench& b) {
    Sheet s{"Floor-division fillers",
            {"renderPolygon3", "renderPolygonSub", "renderPolygonSub2"},
            {},
            {},
            "Vertices in 1/16 pixel, rows sampled at y = 16r + 15; renderPolygon3 gets them rounded down."};
    // "half steps" has its ends at y = 15 and 143 = 16 * 8 + 15, exactly on sampled lines, and its
    // left edge moves 64 / 128 of a unit per unit, half a pixel per row. "they part" spans y = 16
    // to 46, so only the sampled line y = 31 lies within it.
    struct Row {
        const char* name;
        std::initializer_list<std::pair<int, int>> xy; // 1/16 pixel
    } rows[] = {
        {"2.5 each way", {{160, 0}, {0, 64}, {320, 64}}},
        {"half steps", {{0, 15}, {64, 143}, {400, 143}, {400, 15}}},
        {"they part", {{160, 16}, {128, 46}, {320, 46}}},
        {"hexagon", {{150, 3}, {20, 50}, {5, 130}, {115, 180}, {350, 150}, {322, 30}}},
        {"wedge", {{22, 4}, {9, 178}, {372, 90}}},
    };
    for (auto& r : rows) {
        s.rows.push_back(r.name);
        Shape sub(r.xy, 16);
        std::vector<std::pair<int, int>> whole;
        // The shift rounds towards minus infinity: (64, 143) becomes (4, 8). The margin is added
        // afterwards in whole pixels, which gives the same place as adding margin * 16 before the
        // shift.
        for (auto [x, y] : r.xy) whole.push_back({x >> 4, y >> 4});
        Shape pixels({}, 1);
        for (auto [x, y] : whole) pixels.v.push_back({int16_t(x + margin), int16_t(y + margin), 0, 0});
        // A separate loop, because the addresses are good only once the last vertex is in place.
        for (auto& v : pixels.v) pixels.p.push_back(&v);
        s.cells.push_back({fill(b, renderPolygon3, pixels, 1, 28, 15), fill(b, renderPolygonSub, sub, 16, 28, 15),
                           fill(b, renderPolygonSub2, sub, 16, 28, 15)});
    }
    return s;
}

Sheet lineSheet(Bench& b) {
    Sheet s{"Line drawers",
            {"renderLineDirect", "renderLineDirectSub"},
            {},
            {},
            "Whole-pixel ends are shown at pixel centres, 1/16-pixel ends where they lie."};
    // "(8,8)-(168,72)" shows what the shift loses: the whole-pixel drawer gets (0,0)-(10,4), the
    // same line as in the first row, while the other one gets ends half a pixel further in.
    struct Row {
        const char* name;
        int x1, y1, x2, y2; // 1/16 pixel; the whole-pixel drawer gets them >> 4
    } rows[] = {
        {"(0,0)-(10,4)", 0, 0, 160, 64},   {"(5,0)-(0,3)", 80, 0, 0, 48},  {"(0,0)-(3,10)", 0, 0, 48, 160},
        {"(8,8)-(168,72)", 8, 8, 168, 72}, {"45 degrees", 0, 0, 176, 176}, {"long flat", 0, 0, 352, 92},
    };
    for (auto& r : rows) {
        s.rows.push_back(r.name);
        int16_t m = margin, m16 = margin * 16;
        Cell direct = b.capture(27, 15, [&] {
            renderLineDirect(int16_t((r.x1 >> 4) + m), int16_t((r.y1 >> 4) + m), int16_t((r.x2 >> 4) + m),
                             int16_t((r.y2 >> 4) + m), 9);
        });
        // The half pixel puts the drawn ends in the middle of their squares; without it the line
        // would run along the corners of the pixels it names.
        direct.lines.push_back(
            {(r.x1 >> 4) + m + 0.5, (r.y1 >> 4) + m + 0.5, (r.x2 >> 4) + m + 0.5, (r.y2 >> 4) + m + 0.5});
        Cell sub = b.capture(27, 15, [&] {
            renderLineDirectSub(int16_t(r.x1 + m16), int16_t(r.y1 + m16), int16_t(r.x2 + m16), int16_t(r.y2 + m16), 9);
        });
        sub.lines.push_back({r.x1 / 16.0 + m, r.y1 / 16.0 + m, r.x2 / 16.0 + m, r.y2 / 16.0 + m});
        // Takes the end points from the lines stored above, so it has to follow both push_back
        // calls.
        for (Cell* c : {&direct, &sub})
            for (auto& l : c->lines) c->points.push_back({l[0], l[1]}), c->points.push_back({l[2], l[3]});
        s.cells.push_back({direct, sub});
    }
    return s;
}

Sheet texturedSheet(Bench& b) {
    Sheet s{"Textured triangle and fan",
            {"one texel per pixel", "u wraps at 256*512", "fan of 4", "2 pixels per texel"},
            {"texels"},
            {},
            "A colour per texel column (8 in turn, column 0 black), lighter and darker rows."};
    // A 64 KiB texture and a 64 KiB linear buffer at pBackBuffer.
    Far<uint8_t> texture(farmalloc(65536)), buffer(farmalloc(65536));
    // The emulated memory is written and read directly, with each block taken to begin at offset 0
    // of its segment.
    uint8_t* mem = pc::chips(b.m).memory.bytes();
    uint8_t* tex = mem + pc::linear(texture.seg, 0);
    // Values 0 to 7 are the light colours, 8 to 15 the dark ones on odd rows, and 16 the
    // near-black of column 0, which makes the texture's edge visible. Row 3, column 10 gives 2 | 8
    // = 10.
    for (int r = 0; r < 256; ++r)
        for (int c = 0; c < 256; ++c) tex[r * 256 + c] = uint8_t(c == 0 ? 16 : (c & 7) | (r & 1) << 3);
    static const uint32_t colours[17] = {0xE05050, 0xE09A40, 0xD8C840, 0x60B050, 0x40A8B0, 0x4070D0,
                                         0x8050C0, 0xC050A0, 0xA02828, 0xA06A20, 0x989020, 0x308030,
                                         0x207880, 0x2048A0, 0x583090, 0x902878, 0x101010};
    // Stands in for Bench::capture(), which reads planes: here the result is one byte per pixel,
    // 320 to a row. The buffer is filled with 0xFF to mark untouched pixels, because 0 is a valid
    // texel.
    auto draw = [&](const std::function<void()>& f) {
        std::memset(mem + pc::linear(buffer.seg, 0), 0xFF, 65536);
        pBackBuffer = buffer;
        f();
        Cell c{28, 15, std::vector<int32_t>(28 * 15, -1), {}, {}};
        for (int y = 0; y < 15; ++y)
            for (int x = 0; x < 28; ++x) {
                uint8_t t = mem[pc::linear(buffer.seg, 0) + y * 320 + x];
                if (t != 0xFF) c.colour[size_t(y) * 28 + x] = int32_t(colours[t & 31]);
            }
        return c;
    };
    // x and y are in 1/16 pixel and get the margin; u and v are in 1/512 texel and do not, so
    // texel 0 stays at the shape's own corner.
    auto corner = [](int x, int y, int32_t u, int32_t v) {
        return ScreenVertex{int16_t(x + margin * 16), int16_t(y + margin * 16), u, v};
    };
    // Call it after draw(), which returns a cell without lines. It hides the colour constant of
    // the same name within this function.
    auto outline = [](Cell& c, std::initializer_list<const ScreenVertex*> vs) {
        std::vector<const ScreenVertex*> v(vs);
        for (size_t i = 0; i < v.size(); ++i) {
            const ScreenVertex *a = v[i], *b = v[(i + 1) % v.size()];
            c.lines.push_back({a->x / 16.0, a->y / 16.0, b->x / 16.0, b->y / 16.0});
            c.points.push_back({a->x / 16.0, a->y / 16.0});
        }
    };
    std::vector<Cell> cells;
    {
        // 160 sixteenths are 10 pixels and 5120 / 512 is 10 texels, hence one texel per pixel in
        // both directions.
        ScreenVertex a = corner(0, 0, 0, 0), b2 = corner(0, 160, 0, 5120), c = corner(160, 160, 5120, 5120);
        Cell cell = draw([&] { RenderTriangleSub(&a, &b2, &c, texture); });
        outline(cell, {&a, &b2, &c});
        cells.push_back(cell);
    }
    {
        // u runs from texel 250 over 5632 / 512 = 11 texels to 261, so it passes 256 six pixels
        // from the left, where the black column 0 should appear.
        int32_t base = 250 * 512;
        ScreenVertex a = corner(0, 0, base, 0), b2 = corner(0, 176, base, 5632),
                     c = corner(176, 176, base + 5632, 5632);
        Cell cell = draw([&] { RenderTriangleSub(&a, &b2, &c, texture); });
        outline(cell, {&a, &b2, &c});
        cells.push_back(cell);
    }
    {
        // u and v are 32 times the distance from the shape's origin at every corner (60 * 32 =
        // 1920), one texel per pixel throughout. The texture should therefore run on unbroken from
        // one triangle of the fan to the next.
        ScreenVertex v[4] = {corner(60, 0, 1920, 0), corner(0, 120, 0, 3840), corner(200, 190, 6400, 6080),
                             corner(380, 40, 12160, 1280)};
        ScreenVertex* poly[4] = {&v[0], &v[1], &v[2], &v[3]};
        Cell cell = draw([&] { RenderTexPolySub(poly, 4, texture); });
        outline(cell, {&v[0], &v[1], &v[2], &v[3]});
        // The diagonal shared by the triangles 0-1-2 and 0-2-3, where a seam would show.
        cell.lines.push_back({v[0].x / 16.0, v[0].y / 16.0, v[2].x / 16.0, v[2].y / 16.0});
        cells.push_back(cell);
    }
    {
        // u and v grow by 16 per 1/16 pixel from the first corner, 256 per pixel or half a texel.
        // The second corner lies left of it, so u goes negative there: (10 - 100) * 16 = -1440.
        ScreenVertex a = corner(100, 5, 0, 0), b2 = corner(10, 150, -1440, 2320), c = corner(390, 120, 4640, 1840);
        Cell cell = draw([&] { RenderTriangleSub(&a, &b2, &c, texture); });
        outline(cell, {&a, &b2, &c});
        cells.push_back(cell);
    }
    s.cells.push_back(cells);
    // The fillers would otherwise go on drawing into the linear buffer.
    pBackBuffer = Far<uint8_t>(0xA000, page);
    return s;
}

} // namespace

// One machine serves all sheets in turn. Each write() stands before "&& ok", so a failed sheet
// does not keep the later ones from being drawn, yet still makes the exit code 1.
int main(int argc, char** argv) {
    if (const int end = tools::helpOrUnknownOption(argc, argv, "usage: raster_sheet [directory]  (default docs)");
        end >= 0)
        return end;
    std::string dir = argc > 1 ? argv[1] : "docs";
    Bench b;
    bool ok = write(dir + "/raster-integer.png", integerSheet(b));
    ok = write(dir + "/raster-floor.png", floorSheet(b)) && ok;
    ok = write(dir + "/raster-lines.png", lineSheet(b)) && ok;
    ok = write(dir + "/raster-textured.png", texturedSheet(b)) && ok;
    return ok ? 0 : 1;
}
