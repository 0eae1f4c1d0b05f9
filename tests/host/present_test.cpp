// The picture drawn into the window's own pixels: the same pixels as the texture way
// and as the enlarged screenshot, and after a change only the rows it covers redrawn.
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

#include "host/outputs/crt.h"
#include "host/outputs/scale.h"
#include "host/window/present.h"

#ifdef EGATORUS_WINDOW
#include <SDL.h>

#include "host/window/window.h"
#endif

namespace {

constexpr int W = 320, H = 200;
constexpr uint32_t poison = 0x00C0FFEE;

// Every pixel different from its neighbours, so that a wrong row or column shows.
std::vector<uint32_t> noise(uint32_t seed) {
    std::vector<uint32_t> p(size_t(W) * H);
    for (size_t i = 0; i < p.size(); ++i) p[i] = uint32_t((i + seed) * 2654435761u >> 5) & 0xFFFFFF;
    return p;
}

// An output of w x h pixels with pitch pixels per row, full of a colour the picture
// never has.
struct Output {
    int width, height, pitch;
    std::vector<uint32_t> pixels;
    Output(int w, int h, int extra = 0)
        : width(w), height(h), pitch(w + extra), pixels(size_t(w + extra) * h, poison) {}
    host::PixelBuffer buffer() { return {pixels.data(), width, height, pitch}; }
    uint32_t at(int x, int y) const { return pixels[size_t(y) * pitch + x]; }
};

std::string where(int w, int h, bool aspect, int x, int y) {
    return std::to_string(w) + "x" + std::to_string(h) + (aspect ? " 4:3" : " square") + " at (" + std::to_string(x) +
           ", " + std::to_string(y) + ")";
}

// A picture compared with what is expected inside its rectangle, black around it.
void expectPicture(const Output& o, bool aspect, const std::vector<uint32_t>& want, int wantPitch) {
    const host::Rect r = host::pictureRect(o.width, o.height, aspect);
    for (int y = 0; y < o.height; ++y)
        for (int x = 0; x < o.width; ++x) {
            const bool inside = x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h;
            const uint32_t expected = inside ? want[size_t(y - r.y) * wantPitch + (x - r.x)] : 0;
            ASSERT_EQ(o.at(x, y), expected) << where(o.width, o.height, aspect, x, y);
        }
}

TEST(PictureDrawer, AtAWholeScaleIsTheEnlargedScreenshot) {
    const auto frame = noise(1);
    const struct {
        int w, h;
        bool aspect;
        int scale;
    } cases[] = {
        {960, 720, true, 3},    // 3.6 rows per row: blended boundaries
        {1280, 1024, true, 4},  // letterboxed
        {1600, 1200, true, 5},  // six rows per row, no blend
        {1920, 1080, false, 5}, // margins on all sides
        {640, 400, false, 2},
    };
    for (const auto& c : cases) {
        Output o(c.w, c.h, 3);
        host::PictureDrawer d(c.aspect);
        d.draw(frame.data(), o.buffer());
        const host::Image big = host::enlarge(frame.data(), W, H, c.scale, c.aspect);
        expectPicture(o, c.aspect, big.rgb, big.width);
    }
}

#ifdef EGATORUS_WINDOW
// What the texture way shows in an output of w x h: SDL's software renderer drawing
// into a surface in memory, as it draws into a window.
// The frames are drawn one after another; what shows is what the last one left.
std::vector<uint32_t> throughTexture(std::initializer_list<const std::vector<uint32_t>*> frames, int w, int h,
                                     bool aspect, int crtLines = 0) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGB888);
    EXPECT_NE(s, nullptr) << SDL_GetError();
    if (!s) return {};
    SDL_FillRect(s, nullptr, poison);
    std::vector<uint32_t> out;
    if (SDL_Renderer* r = SDL_CreateSoftwareRenderer(s)) {
        {
            host::TexturePicture picture(r, aspect, crtLines);
            for (const std::vector<uint32_t>* frame : frames) EXPECT_TRUE(picture.draw(frame->data()));
        }
        SDL_DestroyRenderer(r);
        for (int y = 0; y < h; ++y) {
            const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(s->pixels) + y * s->pitch);
            for (int x = 0; x < w; ++x) out.push_back(row[x] & 0xFFFFFF);
        }
    } else {
        ADD_FAILURE() << SDL_GetError();
    }
    SDL_FreeSurface(s);
    return out;
}

TEST(PictureDrawer, ShowsWhatTheTextureWayShows) {
    const auto frame = noise(2);
    const struct {
        int w, h;
        bool aspect;
    } cases[] = {
        {960, 720, true},                      // whole scale, blended boundaries
        {1000, 700, true},                     // 640 x 480 in the middle: 2.4 rows per row
        {1600, 1200, true}, {960, 600, false}, // square pixels: the renderer repeats rows too
        {1024, 768, false}, {300, 200, true},  // smaller than one step: rows averaged, columns left out
        {200, 300, true},   {250, 100, false},
    };
    for (const auto& c : cases) {
        Output o(c.w, c.h, 1);
        host::PictureDrawer d(c.aspect);
        d.draw(frame.data(), o.buffer());
        const auto want = throughTexture({&frame}, c.w, c.h, c.aspect);
        ASSERT_EQ(want.size(), size_t(c.w) * c.h);
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x)
                ASSERT_EQ(o.at(x, y), want[size_t(y) * c.w + x]) << where(c.w, c.h, c.aspect, x, y);
    }
}

// The texture way sends only the rows that changed: after a frame, the next one shows
// as it does drawn alone, the same frame again too, and a frame whose rows are those of
// the one before in another order.
TEST(TexturePicture, ShowsAfterAChangeWhatItShowsDrawnAlone) {
    const auto before = noise(7);
    auto after = before;
    for (int y : {0, 57, 58, 120, 199})
        for (int x = (y * 7) % 300; x < 320; x += 3) after[size_t(y) * W + x] ^= 0x808080;
    auto swapped = after;
    std::swap_ranges(swapped.begin() + 10 * W, swapped.begin() + 11 * W, swapped.begin() + 150 * W);
    const struct {
        int w, h;
        bool aspect;
    } cases[] = {{960, 720, true}, {1000, 700, true}, {960, 600, false}, {300, 200, true}};
    for (const auto& c : cases) {
        EXPECT_EQ(throughTexture({&before, &after}, c.w, c.h, c.aspect), throughTexture({&after}, c.w, c.h, c.aspect))
            << c.w << "x" << c.h;
        EXPECT_EQ(throughTexture({&after, &after}, c.w, c.h, c.aspect), throughTexture({&after}, c.w, c.h, c.aspect))
            << c.w << "x" << c.h;
        EXPECT_EQ(throughTexture({&before, &after, &swapped}, c.w, c.h, c.aspect),
                  throughTexture({&swapped}, c.w, c.h, c.aspect))
            << c.w << "x" << c.h;
    }
}
#endif

// With the monitor's look, the window shows what the screenshot and the MP4 are made of,
// by either way to the screen and after a change as drawn whole; below a scale of 3 the
// picture is the plain one.
TEST(PictureDrawer, WithTheCrtLookIsTheCrtScreenshotEitherWay) {
    const auto before = noise(8);
    auto after = before;
    for (int y : {0, 57, 58, 120, 199})
        for (int x = (y * 7) % 300; x < 320; x += 5) after[size_t(y) * W + x] ^= 0x808080;
    const struct {
        int w, h, scale, lines;
    } cases[] = {
        {960, 720, 3, 400},   {960, 720, 3, 200}, {1280, 1024, 4, 400},
        {1600, 1200, 5, 200}, {640, 480, 2, 400}, // too small: plain
    };
    for (const auto& c : cases) {
        const host::Image want = c.scale >= host::crtMinScale ? host::enlargeCrt(after.data(), c.scale, c.lines)
                                                              : host::enlarge(after.data(), W, H, c.scale, true);
        Output o(c.w, c.h, 1);
        host::PictureDrawer d(true, c.lines);
        d.draw(before.data(), o.buffer());
        d.draw(after.data(), o.buffer());
        expectPicture(o, true, want.rgb, want.width);
#ifdef EGATORUS_WINDOW
        Output whole(c.w, c.h);
        host::PictureDrawer(true, c.lines).draw(after.data(), whole.buffer());
        EXPECT_EQ(throughTexture({&before, &after}, c.w, c.h, true, c.lines), whole.pixels)
            << c.w << "x" << c.h << " " << c.lines;
#endif
    }
}

// A flat grey field shows the monitor's scan lines: one dark line between every two of
// them, 400 on a VGA and 200 on an EGA, the EGA's darker; a lone bright pixel glows into
// its neighbours and no further.
TEST(CrtLook, ScanLinesOfTheAdaptersMonitorAndALittleBloom) {
    const std::vector<uint32_t> grey(size_t(W) * H, 0xC0C0C0);
    uint8_t darkest[2] = {};
    for (int i = 0; const int lines : {400, 200}) {
        const host::Image im = host::enlargeCrt(grey.data(), 5, lines); // 1200 rows: 3 (6) to a line
        ASSERT_EQ(im.width, 1600);
        ASSERT_EQ(im.height, 1200);
        int dips = 0;
        uint8_t low = 255;
        for (int y = 0; y < im.height; ++y) {
            const auto v = [&](int row) { return uint8_t(im.rgb[size_t(std::clamp(row, 0, im.height - 1)) * 1600]); };
            EXPECT_LE(v(y), 0xC0);
            if (v(y) < v(y - 1) && v(y) <= v(y + 1)) ++dips;
            low = std::min(low, v(y));
        }
        EXPECT_NEAR(dips, lines, 1) << lines;
        darkest[i++] = low;
    }
    EXPECT_LT(darkest[1], darkest[0]);

    std::vector<uint32_t> dot(size_t(W) * H, 0);
    dot[100 * W + 160] = 0xFFFFFF;
    const host::Image im = host::crtRows(dot.data(), 3, 400);
    const int y = 100 * 720 / 200 + 1; // a row of the pixel's
    const auto at = [&](int x) { return im.rgb[size_t(y) * W + size_t(x)] & 0xFF; };
    EXPECT_GT(at(160), at(159));
    EXPECT_GT(at(159), 0u);
    EXPECT_EQ(at(159), at(161));
    EXPECT_EQ(at(158), 0u);
    EXPECT_EQ(at(162), 0u);
}

TEST(PictureDrawer, WritesTheSurfaceLayoutsWithRedAndBlueInEitherOrder) {
    const auto frame = noise(3);
    const host::Image big = host::enlarge(frame.data(), W, H, 1, true);
    for (bool swap : {false, true})
        for (uint32_t alpha : {0u, 0xFF000000u}) {
            Output o(320, 240);
            host::PixelBuffer b = o.buffer();
            b.swapRedBlue = swap;
            b.alphaMask = alpha;
            host::PictureDrawer d(true);
            d.draw(frame.data(), b);
            for (size_t i = 0; i < big.rgb.size(); ++i) {
                const uint32_t p = big.rgb[i];
                const uint32_t want = (swap ? (p & 0x00FF00) | (p >> 16 & 0xFF) | (p & 0xFF) << 16 : p) | alpha;
                ASSERT_EQ(o.pixels[i], want) << "swap " << swap << " alpha " << alpha << " pixel " << i;
            }
        }
}

TEST(PictureDrawer, RedrawsOnlyWhatAChangeCoversAndEndsAsAFullDraw) {
    const auto before = noise(4);
    // Rows changed in spans of columns: alone, side by side (a blended boundary between
    // them), at both edges of the frame, and one pixel; two rows side by side with a
    // change in every other block of eight columns, the blocks of one between those of
    // the other (an output row that shows both has forty spans).
    auto after = before;
    auto change = [&](int y, int x0, int x1) {
        for (int x = x0; x < x1; ++x) after[size_t(y) * W + x] ^= 0x808080;
    };
    change(0, 0, 320);
    change(57, 100, 140);
    change(58, 130, 200);
    change(120, 319, 320);
    change(199, 0, 5);
    for (int k = 0; k < 40; k += 2) {
        change(100, 8 * k + 1, 8 * k + 3);
        change(101, 8 * k + 13, 8 * k + 14);
    }
    const struct {
        int w, h;
        bool aspect;
    } cases[] = {{960, 720, true}, {1000, 700, true}, {1600, 1200, true}, {640, 400, false}, {300, 200, true}};
    for (const auto& c : cases) {
        // The pictures of both frames drawn whole.
        Output a(c.w, c.h), b(c.w, c.h);
        host::PictureDrawer(c.aspect).draw(before.data(), a.buffer());
        host::PictureDrawer(c.aspect).draw(after.data(), b.buffer());

        // The first frame, then every pixel outside the span of each output row where
        // the two pictures differ poisoned: drawing the second frame must make those
        // spans what a full draw makes, and touch nothing else but the rest of the
        // groups of four source columns they begin and end in (written whole), with what
        // a full draw writes there.
        const host::Rect pic = host::pictureRect(c.w, c.h, c.aspect);
        const int slack = (4 * pic.w + W - 1) / W + 1;
        Output o(c.w, c.h);
        host::PictureDrawer d(c.aspect);
        d.draw(before.data(), o.buffer());
        std::vector<std::pair<int, int>> span(size_t(c.h), {0, 0});
        for (int y = 0; y < c.h; ++y) {
            int lo = c.w, hi = 0;
            for (int x = 0; x < c.w; ++x)
                if (a.at(x, y) != b.at(x, y)) lo = std::min(lo, x), hi = x + 1;
            span[size_t(y)] = {lo, hi};
            for (int x = 0; x < c.w; ++x)
                if (x < lo || x >= hi) o.pixels[size_t(y) * o.pitch + x] = poison;
        }
        const std::vector<host::Rect> rects = d.draw(after.data(), o.buffer());
        for (int y = 0; y < c.h; ++y) {
            const auto [lo, hi] = span[size_t(y)];
            for (int x = 0; x < c.w; ++x) {
                const uint32_t p = o.at(x, y);
                if (x >= lo && x < hi)
                    ASSERT_EQ(p, b.at(x, y)) << where(c.w, c.h, c.aspect, x, y);
                else if (lo < hi && x >= lo - slack && x < hi + slack)
                    ASSERT_TRUE(p == poison || p == b.at(x, y)) << where(c.w, c.h, c.aspect, x, y);
                else
                    ASSERT_EQ(p, poison) << where(c.w, c.h, c.aspect, x, y);
            }
            // The rectangles sent to the screen cover what changed, and no other row.
            bool covered = lo >= hi, sent = false;
            for (const host::Rect& r : rects)
                if (y >= r.y && y < r.y + r.h) {
                    sent = true;
                    covered |= r.x <= lo && hi <= r.x + r.w;
                }
            EXPECT_TRUE(covered) << where(c.w, c.h, c.aspect, lo, y);
            EXPECT_EQ(sent, lo < hi) << where(c.w, c.h, c.aspect, lo, y);
        }

        // The same frame again changes nothing and sends nothing.
        const auto kept = o.pixels;
        EXPECT_TRUE(d.draw(after.data(), o.buffer()).empty());
        EXPECT_EQ(o.pixels, kept);
    }
}

TEST(PictureDrawer, DrawsEverythingAgainAfterInvalidateOrOnAnotherOutput) {
    const auto frame = noise(5);
    Output want(960, 720);
    host::PictureDrawer(true).draw(frame.data(), want.buffer());

    host::PictureDrawer d(true);
    Output o(960, 720);
    d.draw(frame.data(), o.buffer());
    std::fill(o.pixels.begin(), o.pixels.end(), poison); // the window was exposed
    d.invalidate();
    const auto rects = d.draw(frame.data(), o.buffer());
    EXPECT_EQ(o.pixels, want.pixels);
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_EQ(rects[0].w * rects[0].h, 960 * 720);

    // The same frame into a new window surface (resized, or made anew): all of it.
    Output bigger(1280, 1024, 8);
    d.draw(frame.data(), bigger.buffer());
    const host::Image big = host::enlarge(frame.data(), W, H, 4, true);
    expectPicture(bigger, true, big.rgb, big.width);
}

// A row that comes with a stamp the drawer drew it from, or found it the same with,
// is taken on trust and not read: here such rows carry other pixels, which must not
// appear. Rows with other stamps, or none, are compared as ever; a full draw reads all.
TEST(PictureDrawer, LeavesUnreadTheRowsWhoseStampsItKnows) {
    const auto a = noise(7), b = noise(8);
    auto stamps = [](uint64_t base) {
        std::vector<uint64_t> s(H);
        for (int y = 0; y < H; ++y) s[size_t(y)] = y % 10 == 9 ? 0 : base + uint64_t(y);
        return s;
    };
    const auto sa = stamps(1000), sb = stamps(2000);
    // Whether the output rows that show source row y alone (3.6 a row at 960 x 720) are
    // as in want.
    auto rowIs = [](const Output& o, int y, const Output& want) {
        for (int oy = (y * 720 + H - 1) / H; oy < (y + 1) * 720 / H; ++oy)
            for (int x = 0; x < 960; ++x)
                if (o.at(x, oy) != want.at(x, oy)) return false;
        return true;
    };
    Output wantA(960, 720), wantB(960, 720);
    host::PictureDrawer(true).draw(a.data(), wantA.buffer());
    host::PictureDrawer(true).draw(b.data(), wantB.buffer());

    host::PictureDrawer d(true);
    Output o(960, 720);
    d.draw(a.data(), o.buffer(), sa.data());
    // The same pixels again under other stamps: compared, found the same, nothing sent;
    // both stamps are then known for the rows.
    EXPECT_TRUE(d.draw(a.data(), o.buffer(), sb.data()).empty());
    for (const auto* known : {&sa, &sb}) {
        d.draw(b.data(), o.buffer(), known->data());
        for (int y = 0; y < H; ++y) ASSERT_TRUE(rowIs(o, y, y % 10 == 9 ? wantB : wantA)) << "row " << y;
        d.draw(a.data(), o.buffer(), nullptr); // back to a's pixels, by comparing
    }
    // New stamps: every row compared, and b drawn.
    d.draw(b.data(), o.buffer(), stamps(3000).data());
    for (int y = 0; y < H; ++y) ASSERT_TRUE(rowIs(o, y, wantB)) << "row " << y;
    // After invalidate, everything is read and drawn whatever the stamps.
    d.draw(b.data(), o.buffer(), stamps(4000).data());
    d.invalidate();
    d.draw(a.data(), o.buffer(), stamps(4000).data());
    EXPECT_EQ(o.pixels, wantA.pixels);
}

TEST(PictureDrawer, AnOutputTooSmallForAnyPictureIsLeftAlone) {
    const auto frame = noise(6);
    for (auto [w, h] : {std::pair{0, 0}, std::pair{1, 0}, std::pair{0, 50}}) {
        Output o(std::max(w, 1), std::max(h, 1));
        host::PixelBuffer b = o.buffer();
        b.width = w;
        b.height = h;
        host::PictureDrawer d(true);
        EXPECT_TRUE(d.draw(frame.data(), b).empty());
        EXPECT_EQ(o.pixels[0], poison);
    }
}

} // namespace
