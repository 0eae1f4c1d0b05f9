#include "host/window/x11_present.h"

#include <bit>
#include <string>

#include "host/outputs/library.h"
#include "host/window/sdl.h"

#if __has_include(<X11/extensions/XShm.h>) && __has_include(<SDL_syswm.h>)
#define EGATORUS_SHARED_PICTURE 1
#include <sys/ipc.h>
#include <sys/shm.h>

#include <SDL_syswm.h>
// After SDL's: the X11 headers define None, Bool, Status and the like as macros.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#endif

namespace host {

#ifdef EGATORUS_SHARED_PICTURE

namespace {

// The functions of Xlib and its MIT-SHM extension used here: 0 libX11, 1 libXext. SDL
// has opened both already when its X11 driver runs, so opening them costs nothing.
#define EGATORUS_X_FUNCTIONS(X)                                                                                        \
    X(0, XCreateGC)                                                                                                    \
    X(0, XEventsQueued)                                                                                                \
    X(0, XFlush)                                                                                                       \
    X(0, XFreeGC)                                                                                                      \
    X(0, XGetWindowAttributes)                                                                                         \
    X(0, XLastKnownRequestProcessed)                                                                                   \
    X(0, XNextRequest)                                                                                                 \
    X(0, XSetErrorHandler)                                                                                             \
    X(0, XSync)                                                                                                        \
    X(1, XShmAttach)                                                                                                   \
    X(1, XShmCreateImage)                                                                                              \
    X(1, XShmDetach)                                                                                                   \
    X(1, XShmPutImage)                                                                                                 \
    X(1, XShmQueryExtension)

struct Xlib {
#define EGATORUS_X_POINTER(lib, name) decltype(&::name) name = nullptr;
    EGATORUS_X_FUNCTIONS(EGATORUS_X_POINTER)
#undef EGATORUS_X_POINTER
    decltype(&::SDL_GetWindowWMInfo) SDL_GetWindowWMInfo = nullptr;
};

const Xlib* loadedXlib() {
    return loadedOnce<Xlib>(
        [](Xlib* table, std::string* why) {
#define EGATORUS_X_NAME(lib, name) {lib, #name},
            const std::vector<LibraryFunction> functions = {
                EGATORUS_X_FUNCTIONS(EGATORUS_X_NAME){2, "SDL_GetWindowWMInfo"}};
#undef EGATORUS_X_NAME
            std::vector<void*> at;
            if (!loadLibraries({"libX11.so.6", "libXext.so.6", compiledSdlSoname()}, functions, {"", "", " has no "},
                               &at, why))
                return false;
            std::size_t i = 0;
#define EGATORUS_X_ADDRESS(lib, name) table->name = reinterpret_cast<decltype(table->name)>(at[i++]);
            EGATORUS_X_FUNCTIONS(EGATORUS_X_ADDRESS)
#undef EGATORUS_X_ADDRESS
            table->SDL_GetWindowWMInfo = reinterpret_cast<decltype(table->SDL_GetWindowWMInfo)>(at[i]);
            return true;
        },
        nullptr);
}

// An error the server sent while the segment was being attached (a server that cannot
// reach this program's memory); Xlib's own handler would end the program.
bool attachFailed = false;
int onAttachError(Display*, XErrorEvent*) {
    attachFailed = true;
    return 0;
}

} // namespace

struct SharedPicture::X {
    const Xlib& x;
    Display* display = nullptr;
    ::Window window = 0;
    Visual* visual = nullptr;
    int depth = 0;
    GC gc = nullptr;
    XShmSegmentInfo segment{};
    XImage* image = nullptr;
    int width = 0, height = 0;
    bool swapRedBlue = false;
    bool sending = false;   // a picture went out that the server may not have taken yet
    unsigned long last = 0; // the request whose completion says it has
};

std::unique_ptr<SharedPicture> SharedPicture::open(SDL_Window* window) {
    const Xlib* x = loadedXlib();
    if (!x) return nullptr;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!x->SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return nullptr;
    auto s = std::make_unique<X>(X{*x});
    s->display = info.info.x11.display;
    s->window = info.info.x11.window;
    if (!x->XShmQueryExtension(s->display)) return nullptr;
    XWindowAttributes a{};
    if (!x->XGetWindowAttributes(s->display, s->window, &a) || !a.visual) return nullptr;
    // Pixels of 32 bits as the drawer writes them: red, green and blue a byte each, in
    // either order, nothing in the top byte.
    const Visual& v = *a.visual;
    if (a.depth != 24 || v.green_mask != 0x00FF00) return nullptr;
    if (v.red_mask == 0xFF0000 && v.blue_mask == 0x0000FF)
        s->swapRedBlue = false;
    else if (v.red_mask == 0x0000FF && v.blue_mask == 0xFF0000)
        s->swapRedBlue = true;
    else
        return nullptr;
    s->visual = a.visual;
    s->depth = a.depth;
    s->gc = x->XCreateGC(s->display, s->window, 0, nullptr);
    if (!s->gc) return nullptr;
    std::unique_ptr<SharedPicture> p(new SharedPicture(std::move(s)));
    p->window_ = window;
    int w = 0, h = 0;
    sdl().SDL_GetWindowSize(window, &w, &h);
    if (!p->make(w, h)) return nullptr;
    return p;
}

SharedPicture::SharedPicture(std::unique_ptr<X> x) : x_(std::move(x)) {}

SharedPicture::~SharedPicture() {
    release();
    if (x_->gc) x_->x.XFreeGC(x_->display, x_->gc);
}

// The server is done with the memory once it has handled the last picture's request,
// which it says with an event; Xlib counts the requests handled as their events and
// replies come in. They have come, a frame later, with the window's other events, or
// they are read here; only when the server is behind does the program wait for it,
// with a round trip.
void SharedPicture::finishSending() {
    X& s = *x_;
    if (!s.sending) return;
    auto taken = [&] { return long(s.x.XLastKnownRequestProcessed(s.display) - s.last) >= 0; };
    if (!taken()) s.x.XEventsQueued(s.display, QueuedAfterReading);
    if (!taken()) s.x.XSync(s.display, False);
    s.sending = false;
}

bool SharedPicture::make(int width, int height) {
    X& s = *x_;
    release();
    if (width <= 0 || height <= 0) return false;
    XImage* image = s.x.XShmCreateImage(s.display, s.visual, unsigned(s.depth), ZPixmap, nullptr, &s.segment,
                                        unsigned(width), unsigned(height));
    if (!image) return false;
    const int order = std::endian::native == std::endian::little ? LSBFirst : MSBFirst;
    if (image->bits_per_pixel != 32 || image->byte_order != order || image->bytes_per_line % 4 != 0) {
        XDestroyImage(image);
        return false;
    }
    // Readable and writable by this user alone; a server that runs as another cannot
    // attach it, and SDL's surface is the way then.
    s.segment.shmid = shmget(IPC_PRIVATE, size_t(image->bytes_per_line) * size_t(height), IPC_CREAT | 0600);
    if (s.segment.shmid < 0) {
        XDestroyImage(image);
        return false;
    }
    void* at = shmat(s.segment.shmid, nullptr, 0);
    if (at == reinterpret_cast<void*>(-1)) {
        shmctl(s.segment.shmid, IPC_RMID, nullptr);
        XDestroyImage(image);
        return false;
    }
    s.segment.shmaddr = image->data = static_cast<char*>(at);
    s.segment.readOnly = False;
    attachFailed = false;
    auto* before = s.x.XSetErrorHandler(onAttachError);
    const bool attached = s.x.XShmAttach(s.display, &s.segment);
    s.x.XSync(s.display, False); // the server's answer, while the handler listens for it
    s.x.XSetErrorHandler(before);
    // Gone as soon as both sides have let go of it, however the program ends.
    shmctl(s.segment.shmid, IPC_RMID, nullptr);
    if (!attached || attachFailed) {
        shmdt(at);
        image->data = nullptr;
        XDestroyImage(image);
        return false;
    }
    s.image = image;
    s.width = width;
    s.height = height;
    return true;
}

void SharedPicture::release() {
    X& s = *x_;
    if (!s.image) return;
    finishSending();
    s.x.XShmDetach(s.display, &s.segment);
    s.x.XSync(s.display, False); // detached before the memory goes
    shmdt(s.segment.shmaddr);
    s.image->data = nullptr;
    XDestroyImage(s.image);
    s.image = nullptr;
}

bool SharedPicture::pixels(PixelBuffer* out, bool* fresh) {
    X& s = *x_;
    int w = 0, h = 0;
    sdl().SDL_GetWindowSize(window_, &w, &h);
    *fresh = false;
    if (!s.image || w != s.width || h != s.height) {
        if (!make(w, h)) return false;
        *fresh = true;
    } else {
        finishSending();
    }
    out->pixels = reinterpret_cast<uint32_t*>(s.image->data);
    out->width = s.width;
    out->height = s.height;
    out->pitch = s.image->bytes_per_line / 4;
    out->swapRedBlue = s.swapRedBlue;
    out->alphaMask = 0;
    return true;
}

bool SharedPicture::send(const std::vector<Rect>& rects) {
    X& s = *x_;
    if (!s.image) return false;
    for (size_t i = 0; i < rects.size(); ++i) {
        const Rect& r = rects[i];
        const bool last = i + 1 == rects.size();
        if (last) s.last = s.x.XNextRequest(s.display);
        // Only the last asks for the event: the server handles requests in order.
        s.x.XShmPutImage(s.display, s.window, s.gc, s.image, r.x, r.y, r.x, r.y, unsigned(r.w), unsigned(r.h),
                         last ? True : False);
    }
    s.x.XFlush(s.display);
    s.sending = !rects.empty();
    return true;
}

#else

struct SharedPicture::X {};
std::unique_ptr<SharedPicture> SharedPicture::open(SDL_Window*) { return nullptr; }
SharedPicture::SharedPicture(std::unique_ptr<X> x) : x_(std::move(x)) {}
SharedPicture::~SharedPicture() = default;
bool SharedPicture::pixels(PixelBuffer*, bool*) { return false; }
bool SharedPicture::send(const std::vector<Rect>&) { return false; }

#endif

} // namespace host
