// The window on a real X server of the test's own (Xvfb): the picture goes through the
// window's own shared memory, and the server shows, frame after frame, exactly what the
// drawer draws.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#if defined(EGATORUS_WINDOW) && __has_include(<X11/Xlib.h>)
#include <dlfcn.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "host/window/present.h"
#include "host/window/window.h"
#include "pc/frame.h"
// After the project's: the X11 headers define None, Bool and the like as macros.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

constexpr int W = 320, H = 200;

// Xvfb on a display number it picks itself, reachable only through its local socket,
// for as long as this lives; display is empty when none could be started.
struct OwnXServer {
    pid_t pid = -1;
    std::string display;
    OwnXServer(int width, int height) {
        int fds[2];
        if (::pipe(fds) != 0) return;
        const std::string fd = std::to_string(fds[1]), screen = std::to_string(width) + "x" + std::to_string(height);
        pid = ::fork();
        if (pid == 0) {
            ::close(fds[0]);
            if (FILE* nowhere = std::fopen("/dev/null", "w")) {
                ::dup2(::fileno(nowhere), 1);
                ::dup2(::fileno(nowhere), 2);
            }
            ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", (screen + "x24").c_str(), "-nolisten",
                     "tcp", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        char c = 0;
        while (pid > 0 && ::poll(&p, 1, 10000) == 1 && ::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        ::close(fds[0]);
        if (!number.empty() && c == '\n') display = ":" + number;
    }
    ~OwnXServer() {
        if (pid <= 0) return;
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
    }
};

// The screen's pixels as the server holds them, through a connection of the test's own.
struct ScreenReader {
    void* lib = ::dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    template <typename F> F* fn(const char* name) { return reinterpret_cast<F*>(lib ? ::dlsym(lib, name) : nullptr); }
    Display* display = nullptr;
    explicit ScreenReader(const std::string& name) {
        if (auto open = fn<decltype(::XOpenDisplay)>("XOpenDisplay")) display = open(name.c_str());
    }
    ~ScreenReader() {
        if (display) fn<decltype(::XCloseDisplay)>("XCloseDisplay")(display);
    }
    std::vector<uint32_t> read(int w, int h) {
        std::vector<uint32_t> out;
        XImage* image = fn<decltype(::XGetImage)>("XGetImage")(
            display, fn<decltype(::XDefaultRootWindow)>("XDefaultRootWindow")(display), 0, 0, unsigned(w), unsigned(h),
            AllPlanes, ZPixmap);
        if (!image) return out;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) out.push_back(uint32_t(XGetPixel(image, x, y)) & 0xFFFFFF);
        XDestroyImage(image);
        return out;
    }
};

// An environment variable set for as long as this lives, then as it was.
struct SetEnv {
    std::string name;
    bool had;
    std::string was;
    SetEnv(const char* n, const std::string& value) : name(n), had(std::getenv(n) != nullptr) {
        if (had) was = std::getenv(n);
        setenv(n, value.c_str(), 1);
    }
    ~SetEnv() {
        if (had)
            setenv(name.c_str(), was.c_str(), 1);
        else
            unsetenv(name.c_str());
    }
};

struct Still final : pc::FrameImage {
    std::vector<uint32_t> pixels;
    explicit Still(std::vector<uint32_t> p) : FrameImage(pc::vgaTiming), pixels(std::move(p)) {}
    const uint32_t* rgb() const override { return pixels.data(); }
    const uint32_t* lines() const override { return pixels.data(); }
};

std::vector<uint32_t> noise(uint32_t seed) {
    std::vector<uint32_t> p(size_t(W) * H);
    for (size_t i = 0; i < p.size(); ++i) p[i] = uint32_t((i + seed) * 2654435761u >> 5) & 0xFFFFFF;
    return p;
}

TEST(SharedPicture, TheServerShowsWhatTheDrawerDrawsFrameAfterFrame) {
    // A screen the window's size, with no window manager: the window covers it.
    constexpr int sw = 960, sh = 720;
    OwnXServer server(sw, sh);
    if (server.display.empty()) GTEST_SKIP() << "no Xvfb to run an X server with";
    ScreenReader screen(server.display);
    ASSERT_NE(screen.display, nullptr);
    const SetEnv display("DISPLAY", server.display), driver("SDL_VIDEODRIVER", "x11");
    {
        host::WindowOptions o;
        o.scale = 3;
        std::string error;
        auto window = host::Window::open(o, &error);
        ASSERT_TRUE(window) << error;
        EXPECT_EQ(window->rendererName(), "X shared memory");

        // A frame, a change in a few rows, the same again, and another whole frame: each
        // time the screen is what a drawer shows drawing the same frames in memory.
        const auto first = noise(1);
        auto changed = first;
        for (int y : {0, 57, 58, 120, 199})
            for (int x = (y * 7) % 300; x < W; x += 3) changed[size_t(y) * W + x] ^= 0x808080;
        const auto other = noise(9);
        std::vector<uint32_t> want(size_t(sw) * sh);
        host::PictureDrawer drawer(true);
        const host::PixelBuffer memory{want.data(), sw, sh, sw};
        uint64_t n = 0;
        const std::vector<uint32_t>* frames[] = {&first, &changed, &changed, &other};
        for (const std::vector<uint32_t>* f : frames) {
            const pc::Frame frame = pc::Frame::of(std::make_shared<Still>(*f), pc::vgaTiming, n, 0, true);
            window->present(frame);
            drawer.draw(f->data(), memory);
            // The window's requests and the test's reach the server on two connections:
            // the picture may come a moment after the present.
            std::vector<uint32_t> shown;
            for (int tries = 0; tries < 200 && (shown = screen.read(sw, sh)) != want; ++tries)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            ASSERT_EQ(shown.size(), want.size()) << "frame " << n;
            for (size_t i = 0; i < want.size(); ++i)
                ASSERT_EQ(shown[i], want[i]) << "frame " << n << " at (" << i % sw << ", " << i / sw << ")";
            ++n;
        }
    }
}

} // namespace
#endif
