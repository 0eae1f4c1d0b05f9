// The floor under the window's CPU use: an SDL2 program that does nothing but upload a
// 320 x 200 texture and present it, at the window's size and the adapter's frame rate,
// paced by sleeping. egatorus's window costs this plus the machine; the difference is
// what the emulation and the host's own work add.
//
//   bare_present [--scale N] [--no-aspect] [--ega] [--seconds S]
//
// Prints the frames presented, the rate and the process's CPU use over the run. Without
// a display it says so and exits 0, so that a run of every benchmark passes.
#include <SDL.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "host/window/window.h"
#include "pc/clock.h"
#include "pc/vga/vga.h"

namespace {

double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    int scale = 3;
    bool aspect = true;
    double seconds = 10;
    pc::Timing timing = pc::vgaTiming;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--scale" && i + 1 < argc)
            scale = std::atoi(argv[++i]);
        else if (a == "--seconds" && i + 1 < argc)
            seconds = std::atof(argv[++i]);
        else if (a == "--no-aspect")
            aspect = false;
        else if (a == "--ega")
            timing = pc::egaTiming;
        else {
            std::fprintf(stderr, "usage: bare_present [--scale N] [--no-aspect] [--ega] [--seconds S]\n");
            return 2;
        }
    }
    if (scale < 1) scale = 1;
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
        std::printf("bare_present: no display; skipped\n");
        return 0;
    }
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::printf("bare_present: no display (%s); skipped\n", SDL_GetError());
        return 0;
    }
    const int w = 320 * scale, h = (aspect ? 240 : 200) * scale;
    SDL_Window* win =
        SDL_CreateWindow("bare_present", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, SDL_WINDOW_RESIZABLE);
    // The renderer egatorus's window would choose on this host.
    SDL_Renderer* ren = win ? host::createRenderer(win, false) : nullptr;
    SDL_Texture* tex =
        ren ? SDL_CreateTexture(ren, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, 320, 200) : nullptr;
    if (!tex) {
        std::printf("bare_present: cannot open a window (%s); skipped\n", SDL_GetError());
        SDL_Quit();
        return 0;
    }
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(ren, &info);

    // The picture's content does not change what an upload costs; one pixel moves so
    // that no layer can skip an unchanged frame.
    std::vector<uint32_t> pixels(320 * 200, 0x202040);
    using Clock = std::chrono::steady_clock;
    const auto period = std::chrono::nanoseconds(int64_t(timing.ticksPerFrame() * 1'000'000'000ull / pc::crystalHz));
    const double cpu0 = cpuSeconds();
    const auto t0 = Clock::now();
    auto next = t0;
    uint64_t frames = 0;
    double longest = 0;
    auto last = t0, first = t0;
    for (bool quit = false; !quit;) {
        pixels[frames % pixels.size()] ^= 0xFFFFFF;
        next += period;
        std::this_thread::sleep_until(next);
        SDL_Event e;
        while (SDL_PollEvent(&e))
            if (e.type == SDL_QUIT || e.type == SDL_KEYDOWN) quit = true;
        SDL_UpdateTexture(tex, nullptr, pixels.data(), 320 * 4);
        SDL_SetRenderDrawColor(ren, 0, 0, 0, 255);
        SDL_RenderClear(ren);
        int ow = 0, oh = 0;
        SDL_GetRendererOutputSize(ren, &ow, &oh);
        const int bw = 320, bh = aspect ? 240 : 200;
        int s = std::min(ow / bw, oh / bh);
        SDL_Rect dst{0, 0, s ? bw * s : ow, s ? bh * s : oh};
        dst.x = (ow - dst.w) / 2;
        dst.y = (oh - dst.h) / 2;
        SDL_RenderCopy(ren, tex, nullptr, &dst);
        SDL_RenderPresent(ren);
        auto now = Clock::now();
        if (!frames) first = now;
        if (frames) longest = std::max(longest, std::chrono::duration<double>(now - last).count());
        last = now;
        ++frames;
        if (std::chrono::duration<double>(now - t0).count() >= seconds) quit = true;
    }
    const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
    const double cpu = cpuSeconds() - cpu0;
    std::printf("bare_present: renderer %s, %dx%d window, %llu frames in %.3f s = %.2f frames/s, longest gap "
                "%.1f ms, CPU %.3f s = %.1f%% of one core\n",
                info.name, w, h, (unsigned long long)frames, wall,
                frames > 1 ? double(frames - 1) / std::chrono::duration<double>(last - first).count() : 0.0,
                longest * 1000, cpu, 100 * cpu / wall);
    SDL_DestroyTexture(tex);
    SDL_DestroyRenderer(ren);
    SDL_DestroyWindow(win);
    SDL_Quit();
    return 0;
}
