// What the rasterizer tests share: a machine in mode 0x0D drawing into page 1, the spans
// read back from its planes, random convex polygons, and the integer roundings that the
// references are written in.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "ega/ega.h"
#include "geometry/screen_vertex.h"
#include "pc/machine.h"
#include "support/machine_fixture.h"
#include "video/graphics.h"

namespace rastertest {

struct Span {
    int x, y, w;
    friend bool operator==(const Span&, const Span&) = default;
    friend std::ostream& operator<<(std::ostream& o, const Span& s) {
        return o << "(x " << s.x << ", row " << s.y << ", width " << s.w << ")";
    }
};
using Spans = std::vector<Span>;

inline constexpr uint16_t page = 0x1F40;

// floor and ceiling of n / d for d > 0.
inline int64_t floorDiv(int64_t n, int64_t d) { return n >= 0 ? n / d : -((-n + d - 1) / d); }
inline int64_t ceilDiv(int64_t n, int64_t d) { return -floorDiv(-n, d); }

// A machine drawing in write mode 2 with all planes into page 1.
struct Screen {
    testing_support::ScopedMachine m{pc::Adapter::VGA};

    Screen() {
        setVideoMode(0x0D);
        setWriteMode(2);
        enablePlanes(0x0F);
        buildExpandTable();
        pBackBuffer = Far<uint8_t>(0xA000, page);
    }
    // Clears both pages in every plane, straight in the adapter's memory (no bus time).
    void clear() { pc::chips(m).vga.fillPlanes(0, 2 * pageSize, 0); }
    int pixel(int x, int y) {
        uint16_t off = uint16_t(page + y * 40 + (x >> 3));
        int c = 0;
        for (int p = 0; p < 4; ++p) c |= ((pc::chips(m).vga.planeByte(p, off) >> (7 - (x & 7))) & 1) << p;
        return c;
    }
    // The runs of set pixels (any colour but 0) of page 1, row by row, left to right.
    Spans spans() {
        Spans out;
        for (int y = 0; y < 200; ++y) {
            uint8_t bits[41] = {}; // the four planes ORed; byte 40 ends the last run
            bool any = false;
            for (int b = 0; b < 40; ++b) {
                const uint32_t w = pc::chips(m).vga.planeMemory[uint16_t(page + y * 40 + b)];
                bits[b] = uint8_t(w | w >> 8 | w >> 16 | w >> 24);
                any |= bits[b] != 0;
            }
            if (!any) continue;
            int start = -1;
            for (int b = 0; b <= 40; ++b) {
                if (bits[b] == (start < 0 ? 0x00 : 0xFF)) continue; // no run starts or ends here
                for (int i = 0; i < 8; ++i) {
                    bool set = (bits[b] >> (7 - i)) & 1;
                    if (set && start < 0) start = 8 * b + i;
                    if (!set && start >= 0) {
                        out.push_back({start, y, 8 * b + i - start});
                        start = -1;
                    }
                }
            }
        }
        return out;
    }
    // Conventional memory above the BIOS data area (whose tick count the system timer
    // advances): the fillers must leave it alone, whatever their input.
    // Conventional memory from 0x500 up, with the program's stack read as zeros: the
    // interrupts taken while drawing leave their frames there.
    std::vector<uint8_t> conventional() {
        const uint8_t* ram = pc::chips(m).memory.bytes();
        std::vector<uint8_t> bytes(ram + 0x500, ram + 0xA0000);
        const uint32_t stack = pc::linear(pc::Cpu::stackSegment, 0) - 0x500;
        std::fill(bytes.begin() + stack, bytes.begin() + stack + pc::Cpu::stackBytes, 0);
        return bytes;
    }
    // Bytes of page 0 (the page not drawn into) that are not 0 in some plane.
    int strayBytes() {
        int n = 0;
        for (int p = 0; p < 4; ++p)
            for (int i = 0; i < pageSize; ++i) n += pc::chips(m).vga.planeByte(p, i) != 0;
        return n;
    }
};

// The spans a reference gives, with the empty ones dropped.
inline Spans nonEmpty(const Spans& s) {
    Spans out;
    for (const Span& x : s)
        if (x.w > 0) out.push_back(x);
    return out;
}

// Vertices and the pointer array that the fillers take.
struct Poly {
    std::vector<ScreenVertex> v;
    std::vector<ScreenVertex*> p;
    Poly() = default;
    Poly(std::initializer_list<std::pair<int, int>> xy) {
        for (auto [x, y] : xy) v.push_back({int16_t(x), int16_t(y), 0, 0});
        link();
    }
    explicit Poly(std::vector<ScreenVertex> vs) : v(std::move(vs)) { link(); }
    Poly(const Poly& o) : v(o.v) { link(); }
    Poly& operator=(const Poly& o) {
        v = o.v;
        link();
        return *this;
    }
    void link() {
        p.clear();
        for (auto& x : v) p.push_back(&x);
    }
    int16_t count() const { return int16_t(v.size()); }
    ScreenVertex* const* data() const { return p.data(); }
    std::string str() const {
        std::ostringstream o;
        for (auto& x : v) o << "(" << x.x << ", " << x.y << ") ";
        return o.str();
    }
};

// A random convex polygon inside [0, w] x [0, h]: the convex hull of a few random
// points, topmost first and counter-clockwise on the screen (rising indices down the left
// side). Each extent is the full one or `small`, at random; of a flat top, either end
// may come first.
inline Poly randomConvex(std::mt19937& rng, int w, int h, int small, int maxPoints = 7) {
    std::uniform_int_distribution<int> coin(0, 1);
    int sw = coin(rng) ? w : small;
    int sh = coin(rng) ? h : small;
    int ox = std::uniform_int_distribution<int>(0, w - sw)(rng);
    int oy = std::uniform_int_distribution<int>(0, h - sh)(rng);
    int n = std::uniform_int_distribution<int>(3, maxPoints)(rng);
    struct P {
        int64_t x, y;
    };
    std::vector<P> pts;
    for (int i = 0; i < n; ++i)
        pts.push_back(
            {ox + std::uniform_int_distribution<int>(0, sw)(rng), oy + std::uniform_int_distribution<int>(0, sh)(rng)});
    std::sort(pts.begin(), pts.end(), [](P a, P b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    pts.erase(std::unique(pts.begin(), pts.end(), [](P a, P b) { return a.x == b.x && a.y == b.y; }), pts.end());
    // Monotone chain; with y down, a positive cross product turns clockwise on the
    // screen, so keeping only negative turns gives the counter-clockwise order.
    auto cross = [](P o, P a, P b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); };
    std::vector<P> hull;
    if (pts.size() >= 3) {
        std::vector<P> hv(2 * pts.size());
        size_t k = 0;
        for (size_t i = 0; i < pts.size(); ++i) {
            while (k >= 2 && cross(hv[k - 2], hv[k - 1], pts[i]) >= 0) --k;
            hv[k++] = pts[i];
        }
        for (size_t i = pts.size() - 1, t = k + 1; i-- > 0;) {
            while (k >= t && cross(hv[k - 2], hv[k - 1], pts[i]) >= 0) --k;
            hv[k++] = pts[i];
        }
        hv.resize(k - 1);
        hull = hv;
    }
    if (hull.size() < 3) return randomConvex(rng, w, h, small, maxPoints);
    // Topmost first; with two topmost, either.
    size_t top = 0;
    for (size_t i = 1; i < hull.size(); ++i)
        if (hull[i].y < hull[top].y) top = i;
    size_t other = (top + 1) % hull.size(), before = (top + hull.size() - 1) % hull.size();
    if (hull[other].y == hull[top].y && coin(rng))
        top = other;
    else if (hull[before].y == hull[top].y && coin(rng))
        top = before;
    std::vector<ScreenVertex> vs;
    for (size_t i = 0; i < hull.size(); ++i) {
        P q = hull[(top + i) % hull.size()];
        vs.push_back({int16_t(q.x), int16_t(q.y), 0, 0});
    }
    return Poly(vs);
}

// The edges of a polygon in walk order: the left chain runs from vertex 0 upward in
// index, the right chain downward from the last, each while y does not decrease.
struct Edge {
    int x0, y0, x1, y1;
};
inline void chains(const Poly& poly, std::vector<Edge>& left, std::vector<Edge>& right) {
    int n = poly.count();
    left.clear();
    right.clear();
    for (int i = 0; i + 1 < n && poly.v[i + 1].y >= poly.v[i].y; ++i)
        left.push_back({poly.v[i].x, poly.v[i].y, poly.v[i + 1].x, poly.v[i + 1].y});
    for (int i = n; i > 1 && poly.v[(i - 1) % n].y >= poly.v[i % n].y; --i)
        right.push_back({poly.v[i % n].x, poly.v[i % n].y, poly.v[i - 1].x, poly.v[i - 1].y});
}

} // namespace rastertest
