#include "host/window/window.h"

#include <strings.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "host/outputs/blend.h"
#include "host/outputs/scale.h"
#include "host/window/keyboard.h"
#include "host/window/sdl.h"
#include "host/window/x11_present.h"

namespace host {

bool displayNamed() {
    auto named = [](const char* v) {
        const char* s = std::getenv(v);
        return s && *s;
    };
    return named("DISPLAY") || named("WAYLAND_DISPLAY");
}

bool invisibleDriver(const char* driver, const char* asked) {
    if (!driver) return true;
    if (std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0) return false;
    // SDL_VIDEODRIVER may list drivers, separated by commas, in any case.
    const std::string list = asked ? asked : "";
    for (size_t at = 0; at <= list.size();) {
        size_t end = list.find(',', at);
        if (end == std::string::npos) end = list.size();
        if (end - at == std::strlen(driver) && strncasecmp(list.c_str() + at, driver, end - at) == 0) return false;
        at = end + 1;
    }
    return true;
}

namespace {

bool softwareGl(SDL_Renderer* renderer) {
    SDL_RendererInfo info{};
    if (sdl().SDL_GetRendererInfo(renderer, &info) != 0 || !info.name) return false;
    if (std::strncmp(info.name, "opengl", 6) != 0) return false;
    using GetString = const unsigned char*(SDLCALL*)(unsigned);
    auto getString = reinterpret_cast<GetString>(sdl().SDL_GL_GetProcAddress("glGetString"));
    if (!getString) return false;
    constexpr unsigned glRenderer = 0x1F01;
    const char* name = reinterpret_cast<const char*>(getString(glRenderer));
    if (!name) return false;
    for (const char* soft : {"llvmpipe", "softpipe", "swrast", "Software Rasterizer"})
        if (std::strstr(name, soft)) return true;
    return false;
}

// Whether the host has a device through which OpenGL could reach a graphics processor:
// a DRM node or NVIDIA's own. Without one SDL's OpenGL renderer can only be a software
// rasterizer, and merely loading it (llvmpipe and the LLVM behind it) costs a tenth of a
// second of CPU before the first frame.
bool graphicsDevice() {
#ifdef __linux__
    std::error_code ec;
    return std::filesystem::exists("/dev/dri", ec) || std::filesystem::exists("/dev/nvidia0", ec);
#else
    return true;
#endif
}

int softwareDriverIndex() {
    for (int i = 0, n = sdl().SDL_GetNumRenderDrivers(); i < n; ++i) {
        SDL_RendererInfo info{};
        if (sdl().SDL_GetRenderDriverInfo(i, &info) == 0 && info.name && std::strcmp(info.name, "software") == 0)
            return i;
    }
    return -1;
}

} // namespace

SDL_Renderer* createRenderer(SDL_Window* window, bool vsync) {
    const Uint32 flags = vsync ? SDL_RENDERER_PRESENTVSYNC : 0;
    const char* asked = sdl().SDL_GetHint(SDL_HINT_RENDER_DRIVER);
    if (!(asked && *asked) && !graphicsDevice()) {
        if (const int software = softwareDriverIndex(); software >= 0) {
            sdl().SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0"); // as below
            if (SDL_Renderer* r = sdl().SDL_CreateRenderer(window, software, flags)) return r;
        }
    }
    SDL_Renderer* r = sdl().SDL_CreateRenderer(window, -1, flags);
    if (!r || (asked && *asked) || !softwareGl(r)) return r;
    const int software = softwareDriverIndex();
    if (software < 0) return r;
    sdl().SDL_DestroyRenderer(r);
    // The software renderer draws into the window's surface; that surface must be the
    // window system's own (MIT-SHM), not a texture of the same software GL.
    sdl().SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    r = sdl().SDL_CreateRenderer(window, software, flags);
    return r ? r : sdl().SDL_CreateRenderer(window, -1, flags);
}

TexturePicture::~TexturePicture() {
    if (band_) sdl().SDL_DestroyTexture(band_);
    if (tall_) sdl().SDL_DestroyTexture(tall_);
    if (frame_) sdl().SDL_DestroyTexture(frame_);
}

SDL_Texture* TexturePicture::texture(SDL_Texture*& t, int w, int h) {
    int tw = 0, th = 0;
    if (t && sdl().SDL_QueryTexture(t, nullptr, nullptr, &tw, &th) == 0 && tw == w && th == h) return t;
    if (t == held_) held_ = nullptr;
    if (t) sdl().SDL_DestroyTexture(t);
    t = sdl().SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, w, h);
    if (t) sdl().SDL_SetTextureScaleMode(t, SDL_ScaleModeNearest);
    return t;
}

// Sends the frame into t, which shows it at height rows: the source rows that differ
// from the frame t holds, or all of them when t holds another (or none).
bool TexturePicture::update(SDL_Texture* t, const uint32_t* rgb, int height, const uint64_t* stamps) {
    constexpr int W = pc::screenWidth, H = pc::screenHeight;
    const bool full = held_ != t || heldHeight_ != height;
    held_ = nullptr;
    last_.resize(size_t(W) * H);
    bool changed[H];
    for (int y = 0; y < H; ++y) {
        const size_t at = size_t(y) * W;
        if (full)
            drawn_.drawn(y, stamps, false);
        else if (drawn_.unchanged(
                     y, stamps, [&] { return std::memcmp(rgb + at, last_.data() + at, W * sizeof(uint32_t)) == 0; })) {
            changed[y] = false;
            continue;
        }
        changed[y] = true;
        if (rgb != last_.data()) std::memcpy(last_.data() + at, rgb + at, W * sizeof(uint32_t));
    }
    // The texture's rows that show a changed source row, in runs sent at once.
    auto touched = [&](int y) {
        if (height == H) return changed[y];
        const SourceRows s = sourceRows(H, height, y);
        for (int k = s.first; k <= s.last; ++k)
            if (changed[k]) return true;
        return false;
    };
    for (int y = 0; y < height;) {
        if (!touched(y)) {
            ++y;
            continue;
        }
        int end = y + 1;
        while (end < height && touched(end)) ++end;
        const SDL_Rect rows{0, y, W, end - y};
        const uint32_t* pixels = rgb + size_t(y) * W;
        if (height != H) {
            rows_.resize(size_t(W) * size_t(end - y));
            for (int k = y; k < end; ++k) {
                uint32_t* out = rows_.data() + size_t(k - y) * W;
                if (crt_.empty()) {
                    resampleRow(rgb, W, H, out, height, k);
                } else {
                    crtRow_.resize(W);
                    resampleRow(rgb, W, H, crtRow_.data(), height, k);
                    crtRow(crtRow_.data(), W, out, 0, W, crt_[size_t(k)]);
                }
            }
            pixels = rows_.data();
        }
        if (sdl().SDL_UpdateTexture(t, &rows, pixels, W * 4) != 0) return false;
        y = end;
    }
    held_ = t;
    heldHeight_ = height;
    return true;
}

bool TexturePicture::draw(const uint32_t* rgb, const std::string& overlay, const uint64_t* stamps) {
    int ow = 0, oh = 0;
    sdl().SDL_GetRendererOutputSize(renderer_, &ow, &oh);
    const Rect r = pictureRect(ow, oh, aspect_);
    if (r.w <= 0 || r.h <= 0) return false;
    const SDL_Rect dst{r.x, r.y, r.w, r.h};
    // Whole rows: the renderer's nearest sampling is exact, and the frame goes as it is;
    // with the monitor's look, every row of the picture is one of the texture's.
    const bool crt = crtLines_ > 0 && aspect_ && r.w % pc::screenWidth == 0 && r.w / pc::screenWidth >= crtMinScale;
    if (!crt)
        crt_.clear();
    else if (int(crt_.size()) != r.h)
        crt_ = crtWeights(crtLines_, r.h);
    const int height = r.h % pc::screenHeight == 0 && !crt ? pc::screenHeight : r.h;
    SDL_Texture* t =
        height == pc::screenHeight ? texture(frame_, pc::screenWidth, height) : texture(tall_, pc::screenWidth, height);
    if (!t || !update(t, rgb, height, stamps)) return false;
    sdl().SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    sdl().SDL_RenderClear(renderer_);
    sdl().SDL_RenderCopy(renderer_, t, nullptr, &dst);
    if (!overlay.empty()) {
        // The band drawn as the window surface's drawer draws it, into a texture of its own.
        const int bh = std::min(overlayHeight(r.w, overlay), r.h);
        bandPixels_.assign(size_t(r.w) * size_t(bh), 0);
        const PixelBuffer band{bandPixels_.data(), r.w, bh, r.w, false, 0};
        drawOverlay(band, Rect{0, 0, r.w, bh}, overlay);
        SDL_Texture* b = texture(band_, r.w, bh);
        if (b && sdl().SDL_UpdateTexture(b, nullptr, bandPixels_.data(), r.w * 4) == 0) {
            const SDL_Rect at{r.x, r.y + r.h - bh, r.w, bh};
            sdl().SDL_RenderCopy(renderer_, b, nullptr, &at);
        }
    }
    sdl().SDL_RenderPresent(renderer_);
    return true;
}

namespace {

// The window's display's refresh rate in whole hertz; 0 when SDL does not know it.
int refreshRate(SDL_Window* window) {
    SDL_DisplayMode mode{};
    const int display = sdl().SDL_GetWindowDisplayIndex(window);
    if (display >= 0 && sdl().SDL_GetCurrentDisplayMode(display, &mode) == 0 && mode.refresh_rate > 0)
        return mode.refresh_rate;
    if (sdl().SDL_GetWindowDisplayMode(window, &mode) == 0 && mode.refresh_rate > 0) return mode.refresh_rate;
    return 0;
}

bool isSoftware(SDL_Renderer* renderer) {
    SDL_RendererInfo info{};
    return sdl().SDL_GetRendererInfo(renderer, &info) == 0 && info.name && std::strcmp(info.name, "software") == 0;
}

// The colour layout of a window surface, when the drawer can write it: 32-bit pixels
// with 8-bit channels in the low three bytes, either order, alpha (if any) on top.
bool layoutOf(const SDL_Surface* s, PixelBuffer* out) {
    const SDL_PixelFormat* f = s ? s->format : nullptr;
    if (!f || f->BytesPerPixel != 4 || s->pitch % 4 != 0) return false;
    if (f->Gmask != 0x00FF00 || (f->Amask != 0 && f->Amask != 0xFF000000)) return false;
    if (f->Rmask == 0xFF0000 && f->Bmask == 0x0000FF)
        out->swapRedBlue = false;
    else if (f->Rmask == 0x0000FF && f->Bmask == 0xFF0000)
        out->swapRedBlue = true;
    else
        return false;
    out->alphaMask = f->Amask;
    out->pixels = static_cast<uint32_t*>(s->pixels);
    out->width = s->w;
    out->height = s->h;
    out->pitch = s->pitch / 4;
    return true;
}

} // namespace

// Two ways to the screen. Where the renderer would be SDL's software renderer, the
// picture is drawn straight into the window system's shared memory, only the rows that
// changed, and only those are sent: the software renderer would clear the whole window
// and stretch a texture into it on every frame, and it cannot wait for the display's
// refresh either (it presents by sending that same surface). On X11 that memory is the
// window's own (x11_present.h), sent without a round trip; elsewhere it is SDL's
// window surface. Elsewhere again a texture goes through the renderer, in step with the
// display with vsync.
struct Window::Impl {
    WindowOptions options;
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    std::unique_ptr<TexturePicture> texture;
    std::unique_ptr<PictureDrawer> drawer;
    std::unique_ptr<SharedPicture> shared; // the drawer's pixels, where they are the window's own
    SDL_Surface* surface = nullptr;        // else the window surface the drawer drew into last
    bool drawnOverlay = false;             // the surface shows the overlay's band
    std::vector<Rect> sent;                // what the drawer and the overlay drew, to go to the screen
    std::vector<SDL_Rect> rects;
    std::unique_ptr<FrameBlender> blender; // --blend, at a known refresh rate
    bool blendOn = false;
    std::string note;
    // The frame given to present last, when the picture drawn does not hold it (the
    // blend shows another, or it could not be drawn).
    std::vector<uint32_t> frame;
    bool frameKept = false;
    bool presented = false; // a frame came (the texture way starts from black)
    // The host's side: the state in the title, the overlay's line.
    std::string status;
    bool paused = false, held = false; // held: the host's modifier
    std::string overlay;               // as last drawn

    std::string overlayText() const {
        if (held) return hostKeysLine;
        if (paused) return "paused: Right Ctrl + P resumes, Right Ctrl + N steps one frame";
        return "";
    }
    void retitle() {
        std::string t = options.title;
        if (!status.empty()) t += " - " + status;
        if (held) t += std::string(" - ") + hostKeysLine;
        sdl().SDL_SetWindowTitle(window, t.c_str());
    }
    // The picture drawn last, as the window shows it.
    const uint32_t* shown() const { return drawer ? drawer->last() : texture ? texture->last() : nullptr; }
    // stamps: the frame's row stamps, null for a picture of the window's own.
    bool show(const uint32_t* rgb, const uint64_t* stamps = nullptr) {
        const std::string text = overlayText();
        if (text != overlay && drawer) drawer->invalidate();
        overlay = text;
        if (!drawer) return texture->draw(rgb, overlay, stamps);
        return presentSurface(rgb, stamps);
    }

    ~Impl() {
        texture.reset();
        shared.reset();
        if (renderer) sdl().SDL_DestroyRenderer(renderer);
        if (window) sdl().SDL_DestroyWindow(window);
        sdl().SDL_Quit(); // also ends what SDL started on the side (its D-Bus connection)
    }

    bool presentSurface(const uint32_t* rgb, const uint64_t* stamps) {
        PixelBuffer out;
        bool fresh = false;
        SDL_Surface* s = nullptr;
        if (shared && !shared->pixels(&out, &fresh)) {
            shared.reset(); // SDL's surface from now on
            surface = nullptr;
        }
        if (!shared) {
            s = sdl().SDL_GetWindowSurface(window);
            if (!layoutOf(s, &out)) return false;
            fresh = s != surface;
            surface = s;
        }
        const Rect r = pictureRect(out.width, out.height, options.aspect);
        if (r.w <= 0 || r.h <= 0) return false;
        if (fresh) {
            drawer->invalidate();
            drawnOverlay = false;
        }
        if (s && SDL_MUSTLOCK(s) && sdl().SDL_LockSurface(s) != 0) return false;
        const std::vector<Rect>& drawn = drawer->draw(rgb, out, stamps);
        sent.assign(drawn.begin(), drawn.end());
        // The overlay over what the drawer drew: the drawer redraws only rows whose
        // source changed, and those it drew over the band are drawn over again.
        if (!overlay.empty() && (!drawn.empty() || !drawnOverlay)) sent.push_back(drawOverlay(out, r, overlay));
        drawnOverlay = !overlay.empty();
        if (s && SDL_MUSTLOCK(s)) sdl().SDL_UnlockSurface(s);
        if (sent.empty()) return true; // the window shows this picture already
        if (!shared) {
            rects.clear();
            for (const Rect& d : sent) rects.push_back({d.x, d.y, d.w, d.h});
        }
        if (shared ? !shared->send(sent)
                   : sdl().SDL_UpdateWindowSurfaceRects(window, rects.data(), int(rects.size())) != 0) {
            drawer->invalidate();
            return false;
        }
        return true;
    }
};

std::unique_ptr<Window> Window::open(const WindowOptions& o, std::string* error) {
    auto fail = [&](const char* what) {
        if (error) *error = std::string(what) + ": " + sdl().SDL_GetError();
        return nullptr;
    };
    if (!loadedSdl(error)) return nullptr;
    {
        QuietStandardError quiet; // the window systems' client libraries' own lines
        if (sdl().SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return fail(("cannot reach " + namedDisplays()).c_str());
    }
    // With no server behind the display's name SDL falls back to a driver that shows
    // nothing: a window nobody sees, a run nobody can end. That is no display, unless
    // the user named the driver.
    const char* driver = sdl().SDL_GetCurrentVideoDriver();
    if (invisibleDriver(driver, std::getenv("SDL_VIDEODRIVER"))) {
        if (error) *error = "cannot reach " + namedDisplays();
        sdl().SDL_Quit(); // with what SDL started on the side (its D-Bus connection)
        return nullptr;
    }
    auto impl = std::make_unique<Impl>();
    impl->options = o;
    const int bh = o.aspect ? 240 : 200;
    int scale = o.scale;
    if (scale == 0) {
        // The largest whole scale that leaves a margin of the desktop free.
        SDL_Rect usable{0, 0, 1024, 768};
        sdl().SDL_GetDisplayUsableBounds(0, &usable);
        scale = std::max(1, std::min(usable.w * 9 / 10 / 320, usable.h * 9 / 10 / bh));
    }
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (o.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    impl->window = sdl().SDL_CreateWindow(o.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 320 * scale,
                                          bh * scale, flags);
    if (!impl->window) return fail("cannot open a window");
    sdl().SDL_SetWindowMinimumSize(impl->window, 320, bh);
    // The window's surface must be the window system's own memory, not a texture of
    // a renderer (on these hosts, a software GL): only the surface way uses it.
    if (!o.vsync) sdl().SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // Without a graphics processor the renderer would be SDL's software one: the
    // surface way is known without making it.
    const char* askedRenderer = sdl().SDL_GetHint(SDL_HINT_RENDER_DRIVER);
    const bool surfaceOnly = !(askedRenderer && *askedRenderer) && !graphicsDevice();
    if (surfaceOnly) {
        sdl().SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    } else {
        impl->renderer = createRenderer(impl->window, o.vsync);
        if (!impl->renderer) return fail("cannot draw in the window");
    }
    if (surfaceOnly || isSoftware(impl->renderer)) {
        // The software renderer draws into the window surface too; without it, the
        // surface is the drawer's alone.
        if (impl->renderer) sdl().SDL_DestroyRenderer(impl->renderer);
        impl->renderer = nullptr;
        // Black at once: the shared memory comes filled with zeros.
        PixelBuffer out;
        bool fresh = false;
        impl->shared = SharedPicture::open(impl->window);
        if (impl->shared &&
            (!impl->shared->pixels(&out, &fresh) || !impl->shared->send({Rect{0, 0, out.width, out.height}})))
            impl->shared.reset();
        SDL_Surface* s = impl->shared ? nullptr : sdl().SDL_GetWindowSurface(impl->window);
        if (impl->shared || layoutOf(s, &out)) {
            impl->drawer = std::make_unique<PictureDrawer>(o.aspect, o.crtLines);
            if (s) {
                sdl().SDL_FillRect(s, nullptr, sdl().SDL_MapRGB(s->format, 0, 0, 0));
                sdl().SDL_UpdateWindowSurface(impl->window);
            }
        } else {
            impl->renderer = createRenderer(impl->window, o.vsync); // a layout it cannot write
            if (!impl->renderer) return fail("cannot draw in the window");
        }
    }
    if (!impl->drawer) {
        impl->texture = std::make_unique<TexturePicture>(impl->renderer, o.aspect, o.crtLines);
        const std::vector<uint32_t> black(size_t(pc::screenWidth) * pc::screenHeight, 0);
        if (!impl->texture->draw(black.data())) return fail("cannot make the frame texture");
    }
    if (o.crtLines > 0 && scale < crtMinScale)
        impl->note = "--crt draws the monitor's look in a window of 960 x 720 (--scale 3) or more; this one shows "
                     "square pixels until it is that large";
    if (o.vsync && impl->drawer)
        impl->note += "SDL draws in software here and cannot wait for the display's refresh: --vsync shows each "
                      "picture as it is made";
    if (o.blend && o.vsync) {
        const int hz = o.refreshHz > 0 ? o.refreshHz : refreshRate(impl->window);
        if (hz > 0 && o.ticksPerFrame > 0) {
            const BlendPeriods p = blendPeriods(o.ticksPerFrame, uint64_t(hz));
            impl->blender = std::make_unique<FrameBlender>(p.in, p.out, pc::screenWidth * pc::screenHeight);
            impl->blendOn = true;
        } else {
            impl->note += std::string(impl->note.empty() ? "" : "; ") +
                          "the display's refresh rate is unknown (--refresh N gives it): --blend shows each frame "
                          "as the adapter finishes it";
        }
    }
    return std::unique_ptr<Window>(new Window(std::move(impl)));
}

Window::Window(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Window::~Window() = default;

std::string Window::rendererName() const {
    if (impl_->shared) return "X shared memory";
    if (impl_->drawer) return "window surface";
    SDL_RendererInfo info{};
    sdl().SDL_GetRendererInfo(impl_->renderer, &info);
    return info.name ? info.name : "?";
}

const std::string& Window::note() const { return impl_->note; }

bool Window::present(const pc::Frame& f) {
    Impl& w = *impl_;
    const uint32_t* rgb = f.rgb();
    bool shown = false;
    const bool blend = w.blender && w.blendOn;
    if (blend) {
        // The machine is paced to the host's clock, so a refresh interval is the same
        // span of machine time: the present that ends here stands for it, and the
        // vsync'd present puts it on the next refresh. None may end here (a display
        // slower than the adapter), or several (a faster one).
        w.blender->add(rgb, [&](const uint32_t* blended) {
            shown = w.show(blended) || shown;
            return true;
        });
    } else {
        shown = w.show(rgb, f.rowStamps());
    }
    // Drawn as it is, the picture holds the frame; else the window keeps a copy.
    w.presented = true;
    w.frameKept = blend || !shown;
    if (w.frameKept) w.frame.assign(rgb, rgb + size_t(pc::screenWidth) * pc::screenHeight);
    return shown;
}

const uint32_t* Window::lastFrame() const {
    if (!impl_->presented) return nullptr;
    return impl_->frameKept ? impl_->frame.data() : impl_->shown();
}

void Window::redraw() {
    if (const uint32_t* rgb = impl_->shown()) impl_->show(rgb);
}

void Window::setStatus(const std::string& status, bool paused) {
    Impl& w = *impl_;
    if (status == w.status && paused == w.paused) return;
    w.status = status;
    w.paused = paused;
    w.retitle();
    if (w.overlayText() != w.overlay) redraw();
}

void Window::toggleFullscreen() {
    const bool full = sdl().SDL_GetWindowFlags(impl_->window) & SDL_WINDOW_FULLSCREEN;
    sdl().SDL_SetWindowFullscreen(impl_->window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    if (impl_->drawer) impl_->drawer->invalidate();
}

bool Window::toggleBlend(std::string* why) {
    Impl& w = *impl_;
    if (!w.blender) {
        const int hz = w.options.refreshHz > 0 ? w.options.refreshHz : refreshRate(w.window);
        if (hz <= 0 || w.options.ticksPerFrame == 0) {
            if (why) *why = "the display's refresh rate is unknown (--refresh N gives it): no blend";
            return false;
        }
        const BlendPeriods p = blendPeriods(w.options.ticksPerFrame, uint64_t(hz));
        w.blender = std::make_unique<FrameBlender>(p.in, p.out, pc::screenWidth * pc::screenHeight);
        w.blendOn = false;
    }
    w.blendOn = !w.blendOn;
    return true;
}

bool Window::blending() const { return impl_->blender && impl_->blendOn; }

int Window::wholeScale() const {
    int ow = 0, oh = 0;
    if (impl_->renderer)
        sdl().SDL_GetRendererOutputSize(impl_->renderer, &ow, &oh);
    else
        sdl().SDL_GetWindowSize(impl_->window, &ow, &oh);
    const Rect r = pictureRect(ow, oh, impl_->options.aspect);
    return r.w / pc::screenWidth;
}

namespace {

// One event: keys under the host's modifier (and Alt+Enter) are the host's, every other
// key the demo's; the modifier's own presses show and hide the overlay.
void take(const SDL_Event& e, Window::Events& out, RunControl& run, bool& held, bool& changed) {
    switch (e.type) {
    case SDL_QUIT: run.requestStop(); break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        const SDL_Keysym& k = e.key.keysym;
        const bool nowHeld = k.scancode == SDL_SCANCODE_RCTRL ? e.type == SDL_KEYDOWN : hostModifier(k.mod);
        if (nowHeld != held) {
            held = nowHeld;
            changed = true;
        }
        if (e.type == SDL_KEYUP) break;
        if (const HostKey h = hostKey(k.scancode, k.mod); h != HostKey::None) {
            if (!e.key.repeat || h == HostKey::Step || h == HostKey::VolumeUp || h == HostKey::VolumeDown)
                out.keys.push_back(h);
        } else if (!hostModifier(k.mod)) {
            if (uint16_t key = biosKey(k.scancode, k.sym, k.mod)) {
                run.pressKey(key);
                out.toDemo = true;
            }
        }
        break;
    }
    default: break;
    }
}

} // namespace

Window::Events Window::poll(RunControl& run) { return wait(run, -1); }

Window::Events Window::wait(RunControl& run, int ms) {
    Impl& w = *impl_;
    Events out;
    bool changed = false;
    SDL_Event e;
    for (bool first = ms >= 0; first ? sdl().SDL_WaitEventTimeout(&e, ms) : sdl().SDL_PollEvent(&e); first = false) {
        switch (e.type) {
        case SDL_WINDOWEVENT:
            // Exposed, resized, shown again: what the window shows may be gone.
            if (w.drawer) w.drawer->invalidate();
            if (w.paused) changed = true; // no frame comes to show it again
            break;
        case SDL_RENDER_TARGETS_RESET:
        case SDL_RENDER_DEVICE_RESET:
            if (w.texture) w.texture->invalidate(); // the textures' contents with them
            break;
        default: take(e, out, run, w.held, changed); break;
        }
    }
    if (changed) {
        w.retitle();
        if (w.paused || w.overlayText() != w.overlay) redraw();
    }
    return out;
}

} // namespace host
