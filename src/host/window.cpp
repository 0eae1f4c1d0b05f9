#include "host/window.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "host/runner.h"
#include "host/scale.h"

namespace host {

bool displayNamed() {
    auto named = [](const char* v) {
        const char* s = std::getenv(v);
        return s && *s;
    };
    return named("DISPLAY") || named("WAYLAND_DISPLAY");
}

namespace {

// PC keyboard scan codes (set 1, as int 16h reports them) by USB usage, which is what
// an SDL scancode is. 0: nothing reaches the BIOS buffer.
uint8_t scanCode(int sc) {
    static const uint8_t letters[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                        0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                        0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
    if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) return letters[sc - SDL_SCANCODE_A];
    if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_0) return uint8_t(0x02 + sc - SDL_SCANCODE_1);
    if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F10) return uint8_t(0x3B + sc - SDL_SCANCODE_F1);
    switch (sc) {
    case SDL_SCANCODE_RETURN: return 0x1C;
    case SDL_SCANCODE_ESCAPE: return 0x01;
    case SDL_SCANCODE_BACKSPACE: return 0x0E;
    case SDL_SCANCODE_TAB: return 0x0F;
    case SDL_SCANCODE_SPACE: return 0x39;
    case SDL_SCANCODE_MINUS: return 0x0C;
    case SDL_SCANCODE_EQUALS: return 0x0D;
    case SDL_SCANCODE_LEFTBRACKET: return 0x1A;
    case SDL_SCANCODE_RIGHTBRACKET: return 0x1B;
    case SDL_SCANCODE_BACKSLASH: return 0x2B;
    case SDL_SCANCODE_NONUSHASH: return 0x2B;
    case SDL_SCANCODE_SEMICOLON: return 0x27;
    case SDL_SCANCODE_APOSTROPHE: return 0x28;
    case SDL_SCANCODE_GRAVE: return 0x29;
    case SDL_SCANCODE_COMMA: return 0x33;
    case SDL_SCANCODE_PERIOD: return 0x34;
    case SDL_SCANCODE_SLASH: return 0x35;
    case SDL_SCANCODE_NONUSBACKSLASH: return 0x56;
    case SDL_SCANCODE_F11: return 0x85;
    case SDL_SCANCODE_F12: return 0x86;
    case SDL_SCANCODE_INSERT: case SDL_SCANCODE_KP_0: return 0x52;
    case SDL_SCANCODE_DELETE: case SDL_SCANCODE_KP_PERIOD: return 0x53;
    case SDL_SCANCODE_HOME: case SDL_SCANCODE_KP_7: return 0x47;
    case SDL_SCANCODE_END: case SDL_SCANCODE_KP_1: return 0x4F;
    case SDL_SCANCODE_PAGEUP: case SDL_SCANCODE_KP_9: return 0x49;
    case SDL_SCANCODE_PAGEDOWN: case SDL_SCANCODE_KP_3: return 0x51;
    case SDL_SCANCODE_UP: case SDL_SCANCODE_KP_8: return 0x48;
    case SDL_SCANCODE_DOWN: case SDL_SCANCODE_KP_2: return 0x50;
    case SDL_SCANCODE_LEFT: case SDL_SCANCODE_KP_4: return 0x4B;
    case SDL_SCANCODE_RIGHT: case SDL_SCANCODE_KP_6: return 0x4D;
    case SDL_SCANCODE_KP_5: return 0x4C;
    case SDL_SCANCODE_KP_DIVIDE: return 0x35;
    case SDL_SCANCODE_KP_MULTIPLY: return 0x37;
    case SDL_SCANCODE_KP_MINUS: return 0x4A;
    case SDL_SCANCODE_KP_PLUS: return 0x4E;
    case SDL_SCANCODE_KP_ENTER: return 0x1C;
    default: return 0;
    }
}

// The character a US keyboard gives for a printable key, shifted or not.
char shifted(char c) {
    static const char from[] = "1234567890-=[]\\;',./`";
    static const char to[] = "!@#$%^&*()_+{}|:\"<>?~";
    if (c >= 'a' && c <= 'z') return char(c - 'a' + 'A');
    for (int i = 0; from[i]; ++i)
        if (from[i] == c) return to[i];
    return c;
}

} // namespace

uint16_t biosKey(int sc, int sym, unsigned mod) {
    const uint8_t scan = scanCode(sc);
    if (!scan) return 0;
    const bool shift = mod & KMOD_SHIFT, ctrl = mod & KMOD_CTRL, alt = mod & KMOD_ALT;
    const bool caps = mod & KMOD_CAPS, num = mod & KMOD_NUM;
    uint8_t ascii = 0;
    if (sc >= SDL_SCANCODE_KP_1 && sc <= SDL_SCANCODE_KP_PERIOD) {
        // The keypad's digits when Num Lock is on (and Shift does not undo it).
        static const char keypad[] = "1234567890.";
        if (num != shift) ascii = uint8_t(keypad[sc - SDL_SCANCODE_KP_1]);
    } else {
        switch (sc) {
        case SDL_SCANCODE_RETURN: case SDL_SCANCODE_KP_ENTER: ascii = ctrl ? 0x0A : 0x0D; break;
        case SDL_SCANCODE_ESCAPE: ascii = 0x1B; break;
        case SDL_SCANCODE_BACKSPACE: ascii = ctrl ? 0x7F : 0x08; break;
        case SDL_SCANCODE_TAB: ascii = shift ? 0 : 0x09; break;
        case SDL_SCANCODE_KP_DIVIDE: ascii = '/'; break;
        case SDL_SCANCODE_KP_MULTIPLY: ascii = '*'; break;
        case SDL_SCANCODE_KP_MINUS: ascii = '-'; break;
        case SDL_SCANCODE_KP_PLUS: ascii = '+'; break;
        default:
            if (sym >= 0x20 && sym < 0x7F) {
                char c = char(sym);
                const bool letter = c >= 'a' && c <= 'z';
                if (ctrl && letter) c = char(c - 'a' + 1);
                else if (letter ? shift != caps : shift) c = shifted(c);
                ascii = uint8_t(c);
            }
        }
    }
    if (alt) ascii = 0; // Alt combinations carry the scan code alone
    return uint16_t(scan << 8 | ascii);
}

namespace {

bool softwareGl(SDL_Renderer* renderer) {
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer, &info) != 0 || !info.name) return false;
    if (std::strncmp(info.name, "opengl", 6) != 0) return false;
    using GetString = const unsigned char* (SDLCALL*)(unsigned);
    auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    if (!getString) return false;
    constexpr unsigned glRenderer = 0x1F01;
    const char* name = reinterpret_cast<const char*>(getString(glRenderer));
    if (!name) return false;
    for (const char* soft : {"llvmpipe", "softpipe", "swrast", "Software Rasterizer"})
        if (std::strstr(name, soft)) return true;
    return false;
}

int softwareDriverIndex() {
    for (int i = 0, n = SDL_GetNumRenderDrivers(); i < n; ++i) {
        SDL_RendererInfo info{};
        if (SDL_GetRenderDriverInfo(i, &info) == 0 && info.name && std::strcmp(info.name, "software") == 0)
            return i;
    }
    return -1;
}

} // namespace

SDL_Renderer* createRenderer(SDL_Window* window, bool vsync) {
    const Uint32 flags = vsync ? SDL_RENDERER_PRESENTVSYNC : 0;
    const char* asked = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
    SDL_Renderer* r = SDL_CreateRenderer(window, -1, flags);
    if (!r || (asked && *asked) || !softwareGl(r)) return r;
    const int software = softwareDriverIndex();
    if (software < 0) return r;
    SDL_DestroyRenderer(r);
    // The software renderer draws into the window's surface; that surface must be the
    // window system's own (MIT-SHM), not a texture of the same software GL.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    r = SDL_CreateRenderer(window, software, flags);
    return r ? r : SDL_CreateRenderer(window, -1, flags);
}

TexturePicture::~TexturePicture() {
    if (tall_) SDL_DestroyTexture(tall_);
    if (frame_) SDL_DestroyTexture(frame_);
}

SDL_Texture* TexturePicture::texture(SDL_Texture*& t, int w, int h) {
    int tw = 0, th = 0;
    if (t && SDL_QueryTexture(t, nullptr, nullptr, &tw, &th) == 0 && tw == w && th == h) return t;
    if (t) SDL_DestroyTexture(t);
    t = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, w, h);
    if (t) SDL_SetTextureScaleMode(t, SDL_ScaleModeNearest);
    return t;
}

bool TexturePicture::draw(const uint32_t* rgb) {
    int ow = 0, oh = 0;
    SDL_GetRendererOutputSize(renderer_, &ow, &oh);
    const Rect r = pictureRect(ow, oh, aspect_);
    if (r.w <= 0 || r.h <= 0) return false;
    const SDL_Rect dst{r.x, r.y, r.w, r.h};
    SDL_Texture* source = nullptr;
    if (r.h % pc::screenHeight == 0) {
        // Whole rows: the renderer's nearest sampling is exact.
        SDL_Texture* t = texture(frame_, pc::screenWidth, pc::screenHeight);
        if (t && SDL_UpdateTexture(t, nullptr, rgb, pc::screenWidth * 4) == 0) source = t;
    } else if (SDL_Texture* t = texture(tall_, pc::screenWidth, r.h)) {
        void* pixels = nullptr;
        int pitch = 0;
        if (SDL_LockTexture(t, nullptr, &pixels, &pitch) == 0) {
            resampleRows(rgb, pc::screenWidth, pc::screenHeight, static_cast<uint32_t*>(pixels), r.h, pitch / 4);
            SDL_UnlockTexture(t);
            source = t;
        }
    }
    if (!source) return false;
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, source, nullptr, &dst);
    SDL_RenderPresent(renderer_);
    return true;
}

namespace {

bool isSoftware(SDL_Renderer* renderer) {
    SDL_RendererInfo info{};
    return SDL_GetRendererInfo(renderer, &info) == 0 && info.name && std::strcmp(info.name, "software") == 0;
}

// The colour layout of a window surface, when the drawer can write it: 32-bit pixels
// with 8-bit channels in the low three bytes, either order, alpha (if any) on top.
bool layoutOf(const SDL_Surface* s, PixelBuffer* out) {
    const SDL_PixelFormat* f = s ? s->format : nullptr;
    if (!f || f->BytesPerPixel != 4 || s->pitch % 4 != 0) return false;
    if (f->Gmask != 0x00FF00 || (f->Amask != 0 && f->Amask != 0xFF000000)) return false;
    if (f->Rmask == 0xFF0000 && f->Bmask == 0x0000FF) out->swapRedBlue = false;
    else if (f->Rmask == 0x0000FF && f->Bmask == 0xFF0000) out->swapRedBlue = true;
    else return false;
    out->alphaMask = f->Amask;
    out->pixels = static_cast<uint32_t*>(s->pixels);
    out->width = s->w;
    out->height = s->h;
    out->pitch = s->pitch / 4;
    return true;
}

} // namespace

// Two ways to the screen. Where the renderer would be SDL's software renderer, the
// picture is drawn straight into the window's surface (the window system's shared
// memory), only the rows that changed, and only those are sent: the software renderer
// would clear the whole window and stretch a texture into it on every frame. Elsewhere,
// and with vsync (which only a renderer gives), a texture goes through the renderer.
struct Window::Impl {
    WindowOptions options;
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    std::unique_ptr<TexturePicture> texture;
    std::unique_ptr<PictureDrawer> drawer;
    SDL_Surface* surface = nullptr; // the window surface the drawer drew into last
    std::vector<SDL_Rect> rects;

    ~Impl() {
        texture.reset();
        if (renderer) SDL_DestroyRenderer(renderer);
        if (window) SDL_DestroyWindow(window);
        SDL_Quit(); // also ends what SDL started on the side (its D-Bus connection)
    }

    bool presentSurface(const pc::Frame& f) {
        SDL_Surface* s = SDL_GetWindowSurface(window);
        PixelBuffer out;
        if (!layoutOf(s, &out)) return false;
        const Rect r = pictureRect(out.width, out.height, options.aspect);
        if (r.w <= 0 || r.h <= 0) return false;
        if (s != surface) drawer->invalidate();
        surface = s;
        if (SDL_MUSTLOCK(s) && SDL_LockSurface(s) != 0) return false;
        const std::vector<Rect>& drawn = drawer->draw(f.rgb(), out);
        if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
        if (drawn.empty()) return true; // the window shows this picture already
        rects.clear();
        for (const Rect& d : drawn) rects.push_back({d.x, d.y, d.w, d.h});
        if (SDL_UpdateWindowSurfaceRects(window, rects.data(), int(rects.size())) != 0) {
            drawer->invalidate();
            return false;
        }
        return true;
    }
};

std::unique_ptr<Window> Window::open(const WindowOptions& o, std::string* error) {
    auto fail = [&](const char* what) {
        if (error) *error = std::string(what) + ": " + SDL_GetError();
        return nullptr;
    };
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return fail("cannot open the display");
    auto impl = std::make_unique<Impl>();
    impl->options = o;
    const int bh = o.aspect ? 240 : 200;
    int scale = o.scale;
    if (scale == 0) {
        // The largest whole scale that leaves a margin of the desktop free.
        SDL_Rect usable{0, 0, 1024, 768};
        SDL_GetDisplayUsableBounds(0, &usable);
        scale = std::max(1, std::min(usable.w * 9 / 10 / 320, usable.h * 9 / 10 / bh));
    }
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (o.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    impl->window = SDL_CreateWindow(o.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 320 * scale,
                                    bh * scale, flags);
    if (!impl->window) return fail("cannot open a window");
    SDL_SetWindowMinimumSize(impl->window, 320, bh);
    // The window's surface must be the window system's own memory, not a texture of
    // a renderer (on these hosts, a software GL): only the surface way uses it.
    if (!o.vsync) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    impl->renderer = createRenderer(impl->window, o.vsync);
    if (!impl->renderer) return fail("cannot draw in the window");
    if (!o.vsync && isSoftware(impl->renderer)) {
        // The software renderer draws into the window surface too; without it, the
        // surface is the drawer's alone.
        SDL_DestroyRenderer(impl->renderer);
        impl->renderer = nullptr;
        SDL_Surface* s = SDL_GetWindowSurface(impl->window);
        PixelBuffer out;
        if (layoutOf(s, &out)) {
            impl->drawer = std::make_unique<PictureDrawer>(o.aspect);
            SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, 0, 0, 0));
            SDL_UpdateWindowSurface(impl->window);
        } else {
            impl->renderer = createRenderer(impl->window, o.vsync); // a layout it cannot write
            if (!impl->renderer) return fail("cannot draw in the window");
        }
    }
    if (!impl->drawer) {
        impl->texture = std::make_unique<TexturePicture>(impl->renderer, o.aspect);
        const std::vector<uint32_t> black(size_t(pc::screenWidth) * pc::screenHeight, 0);
        if (!impl->texture->draw(black.data())) return fail("cannot make the frame texture");
    }
    return std::unique_ptr<Window>(new Window(std::move(impl)));
}

Window::Window(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Window::~Window() = default;

std::string Window::rendererName() const {
    if (impl_->drawer) return "window surface";
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(impl_->renderer, &info);
    return info.name ? info.name : "?";
}

bool Window::present(const pc::Frame& f) {
    Impl& w = *impl_;
    return w.drawer ? w.presentSurface(f) : w.texture->draw(f.rgb());
}

void Window::poll(Runner& runner) {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
        case SDL_QUIT: runner.requestStop(); break;
        case SDL_KEYDOWN:
            if (uint16_t key = biosKey(e.key.keysym.scancode, e.key.keysym.sym, e.key.keysym.mod)) runner.pressKey(key);
            break;
        case SDL_WINDOWEVENT:
            // Exposed, resized, shown again: what the window shows may be gone.
            if (impl_->drawer) impl_->drawer->invalidate();
            break;
        default: break;
        }
    }
}

} // namespace host
