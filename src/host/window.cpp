#include "host/window.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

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

Rect pictureRect(int ow, int oh, bool aspect) {
    const int bw = 320, bh = aspect ? 240 : 200;
    const int s = std::min(ow / bw, oh / bh);
    Rect r{0, 0, bw * s, bh * s};
    if (s == 0) {
        // Smaller than one step: the largest rectangle of the picture's shape.
        if (int64_t(ow) * bh <= int64_t(oh) * bw) {
            r.w = ow;
            r.h = int(int64_t(ow) * bh / bw);
        } else {
            r.h = oh;
            r.w = int(int64_t(oh) * bw / bh);
        }
    }
    r.x = (ow - r.w) / 2;
    r.y = (oh - r.h) / 2;
    return r;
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

struct Window::Impl {
    WindowOptions options;
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* frame = nullptr;  // 320 x 200, the adapter's pixels
    SDL_Texture* tall = nullptr;   // 320 x the picture's height, for 4:3
    int tallHeight = 0;

    ~Impl() {
        if (tall) SDL_DestroyTexture(tall);
        if (frame) SDL_DestroyTexture(frame);
        if (renderer) SDL_DestroyRenderer(renderer);
        if (window) SDL_DestroyWindow(window);
        SDL_Quit(); // also ends what SDL started on the side (its D-Bus connection)
    }

    // With aspect, the frame's rows resampled to the picture's height (host/scale.h);
    // the renderer then only repeats columns, a whole number of times.
    SDL_Texture* tallFor(int height) {
        if (tall && tallHeight == height) return tall;
        if (tall) SDL_DestroyTexture(tall);
        tall = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, pc::screenWidth,
                                 height);
        if (tall) SDL_SetTextureScaleMode(tall, SDL_ScaleModeNearest);
        tallHeight = height;
        return tall;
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
    impl->renderer = createRenderer(impl->window, o.vsync);
    if (!impl->renderer) return fail("cannot draw in the window");
    impl->frame = SDL_CreateTexture(impl->renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                    pc::screenWidth, pc::screenHeight);
    if (!impl->frame) return fail("cannot make the frame texture");
    SDL_SetTextureScaleMode(impl->frame, SDL_ScaleModeNearest);
    SDL_SetRenderDrawColor(impl->renderer, 0, 0, 0, 255);
    SDL_RenderClear(impl->renderer);
    SDL_RenderPresent(impl->renderer);
    return std::unique_ptr<Window>(new Window(std::move(impl)));
}

Window::Window(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Window::~Window() = default;

std::string Window::rendererName() const {
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(impl_->renderer, &info);
    return info.name ? info.name : "?";
}

bool Window::present(const pc::Frame& f) {
    Impl& w = *impl_;
    int ow = 0, oh = 0;
    SDL_GetRendererOutputSize(w.renderer, &ow, &oh);
    const Rect r = pictureRect(ow, oh, w.options.aspect);
    if (r.w <= 0 || r.h <= 0) return false;
    const SDL_Rect dst{r.x, r.y, r.w, r.h};
    SDL_Texture* source = nullptr;
    if (r.h % pc::screenHeight == 0) {
        // Whole rows: the renderer's nearest sampling is exact.
        if (SDL_UpdateTexture(w.frame, nullptr, f.rgb(), pc::screenWidth * 4) == 0) source = w.frame;
    } else if (SDL_Texture* tall = w.tallFor(r.h)) {
        void* pixels = nullptr;
        int pitch = 0;
        if (SDL_LockTexture(tall, nullptr, &pixels, &pitch) == 0) {
            resampleRows(f.rgb(), pc::screenWidth, pc::screenHeight, static_cast<uint32_t*>(pixels), r.h, pitch / 4);
            SDL_UnlockTexture(tall);
            source = tall;
        }
    }
    if (!source) return false;
    SDL_RenderClear(w.renderer);
    SDL_RenderCopy(w.renderer, source, nullptr, &dst);
    SDL_RenderPresent(w.renderer);
    return true;
}

void Window::poll(Runner& runner) {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
        case SDL_QUIT: runner.requestStop(); break;
        case SDL_KEYDOWN:
            if (uint16_t key = biosKey(e.key.keysym.scancode, e.key.keysym.sym, e.key.keysym.mod)) runner.pressKey(key);
            break;
        default: break;
        }
    }
}

} // namespace host
