// The window's arithmetic and key translation (no display needed).
#include <gtest/gtest.h>

#ifdef EGATORUS_WINDOW
#include <SDL.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "host/cli/options.h"
#include "host/outputs/crt.h"
#include "host/outputs/scale.h"
#include "host/run/runner.h"
#include "host/run/tap.h"
#include "host/window/keyboard.h"
#include "host/window/window.h"
#include "host_fixture.h"
#include "pc/machine.h"

namespace {

TEST(PictureRect, IsTheLargestWholeScaleCentred) {
    const struct {
        int w, h;
        bool aspect;
        host::Rect want;
    } cases[] = {
        {960, 720, true, {0, 0, 960, 720}},     // exactly three steps of 320 x 240
        {1280, 1024, true, {0, 32, 1280, 960}}, // four steps, letterboxed
        {1920, 1080, true, {320, 60, 1280, 960}},
        {1920, 1080, false, {160, 40, 1600, 1000}},
        {700, 2000, true, {30, 760, 640, 480}}, // tall: width decides
        {640, 400, false, {0, 0, 640, 400}},
        {200, 300, true, {0, 75, 200, 150}}, // below one step: the shape, scaled down
        {400, 100, false, {120, 0, 160, 100}},
    };
    for (const auto& c : cases) {
        host::Rect r = host::pictureRect(c.w, c.h, c.aspect);
        EXPECT_EQ(r.x, c.want.x) << c.w << "x" << c.h;
        EXPECT_EQ(r.y, c.want.y) << c.w << "x" << c.h;
        EXPECT_EQ(r.w, c.want.w) << c.w << "x" << c.h;
        EXPECT_EQ(r.h, c.want.h) << c.w << "x" << c.h;
    }
}

// SDL falls back to a driver that shows nothing when the display's name leads nowhere;
// only a driver the user named by SDL_VIDEODRIVER is taken as it is.
TEST(InvisibleDriver, IsNoDisplayUnlessAskedForByName) {
    const struct {
        const char* driver;
        const char* asked;
        bool invisible;
    } cases[] = {
        {"x11", nullptr, false},       {"wayland", "x11", false},  {"offscreen", nullptr, true},
        {"dummy", nullptr, true},      {"offscreen", "x11", true}, {"offscreen", "offscreen", false},
        {"dummy", "x11,DUMMY", false}, {"dummy", "dummyx", true},  {nullptr, nullptr, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(host::invisibleDriver(c.driver, c.asked), c.invisible)
            << (c.driver ? c.driver : "none") << " asked " << (c.asked ? c.asked : "none");
}

TEST(BiosKey, IsWhatInt16hGivesOnAUsKeyboard) {
    const struct {
        SDL_Scancode sc;
        SDL_Keycode sym;
        unsigned mod;
        uint16_t want;
    } cases[] = {
        {SDL_SCANCODE_A, SDLK_a, KMOD_NONE, 0x1E61},
        {SDL_SCANCODE_A, SDLK_a, KMOD_LSHIFT, 0x1E41},
        {SDL_SCANCODE_A, SDLK_a, KMOD_CAPS, 0x1E41},
        {SDL_SCANCODE_A, SDLK_a, KMOD_CAPS | KMOD_RSHIFT, 0x1E61},
        {SDL_SCANCODE_C, SDLK_c, KMOD_LCTRL, 0x2E03},
        {SDL_SCANCODE_X, SDLK_x, KMOD_LALT, 0x2D00},
        {SDL_SCANCODE_1, SDLK_1, KMOD_NONE, 0x0231},
        {SDL_SCANCODE_1, SDLK_1, KMOD_LSHIFT, 0x0221},
        {SDL_SCANCODE_SLASH, SDLK_SLASH, KMOD_RSHIFT, 0x353F},
        {SDL_SCANCODE_SPACE, SDLK_SPACE, KMOD_NONE, 0x3920},
        {SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_NONE, 0x1C0D},
        {SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, KMOD_NONE, 0x1C0D},
        {SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, KMOD_NONE, 0x011B},
        {SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, KMOD_NONE, 0x0E08},
        {SDL_SCANCODE_TAB, SDLK_TAB, KMOD_NONE, 0x0F09},
        {SDL_SCANCODE_UP, SDLK_UP, KMOD_NONE, 0x4800},
        {SDL_SCANCODE_F1, SDLK_F1, KMOD_NONE, 0x3B00},
        {SDL_SCANCODE_F12, SDLK_F12, KMOD_NONE, 0x8600},
        {SDL_SCANCODE_KP_7, SDLK_KP_7, KMOD_NUM, 0x4737},
        {SDL_SCANCODE_KP_7, SDLK_KP_7, KMOD_NONE, 0x4700},
        {SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, KMOD_LSHIFT, 0}, // Shift alone: nothing
        {SDL_SCANCODE_LCTRL, SDLK_LCTRL, KMOD_LCTRL, 0},
        {SDL_SCANCODE_CAPSLOCK, SDLK_CAPSLOCK, KMOD_NONE, 0},
        {SDL_SCANCODE_AUDIONEXT, SDLK_AUDIONEXT, KMOD_NONE, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(host::biosKey(c.sc, c.sym, c.mod), c.want) << SDL_GetScancodeName(c.sc) << " mod " << c.mod;
}

// The window as an output of the run, on SDL's dummy driver (named, so taken as it is):
// it presents every displayed frame and the run's figures count them, and what happens
// in it reaches the run through the run's controls: a key into the BIOS buffer, closing
// it the run's one key.
TEST(WindowOutput, PresentsEveryFrameAndTakesItsEventsToTheRun) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("DISPLAY", ":0", 0); // the driver needs no server, but a display must be named
    SDL_Event quit{}, key{};
    quit.type = SDL_QUIT;
    key.type = SDL_KEYDOWN;
    key.key.keysym.scancode = SDL_SCANCODE_A;
    key.key.keysym.sym = SDLK_a;
    const struct {
        const char* name;
        SDL_Event event;
        uint16_t key;
    } cases[] = {{"closed", quit, host::escapeKey}, {"a key", key, 0x1E61}};
    for (const auto& c : cases) {
        host::ParseResult p = host::parseOptions({"--window", "--frames", "200"});
        ASSERT_TRUE(p.ok()) << p.error;
        p.line.setup.program = {host_test::barProgram};
        host::Runner runner(p.line.setup);
        auto events = std::make_unique<host::Tap>();
        uint64_t shown = 0;
        events->onFrame = [&](const host::Displayed&) {
            if (++shown == 12) SDL_PushEvent(const_cast<SDL_Event*>(&c.event));
        };
        runner.add(std::move(events));
        std::string error;
        ASSERT_TRUE(runner.prepare(&error)) << error;
        const host::RunResult r = runner.run();
        ASSERT_TRUE(r.ok()) << c.name << ": " << r.error;
        EXPECT_EQ(r.exitCode, 3) << c.name; // the program ended on the key
        EXPECT_TRUE(r.stats.window);
        EXPECT_GE(r.stats.displayed, 12u) << c.name;
        EXPECT_LE(r.stats.displayed, 14u) << c.name;
        EXPECT_EQ(r.stats.presented, r.stats.displayed) << c.name;
        EXPECT_EQ(pc::chips(pc::machineOf(runner.pc())).bios.peekKey(), c.key) << c.name;
    }
    unsetenv("SDL_VIDEODRIVER");
}

TEST(HostKey, IsTakenUnderRightCtrlAndAltEnterOnly) {
    const struct {
        SDL_Scancode sc;
        unsigned mod;
        host::HostKey want;
    } cases[] = {
        {SDL_SCANCODE_F, KMOD_RCTRL, host::HostKey::Fullscreen},
        {SDL_SCANCODE_RETURN, KMOD_LALT, host::HostKey::Fullscreen},
        {SDL_SCANCODE_RETURN, KMOD_RCTRL, host::HostKey::Fullscreen},
        {SDL_SCANCODE_P, KMOD_RCTRL, host::HostKey::Pause},
        {SDL_SCANCODE_PAUSE, KMOD_RCTRL, host::HostKey::Pause},
        {SDL_SCANCODE_N, KMOD_RCTRL, host::HostKey::Step},
        {SDL_SCANCODE_S, KMOD_RCTRL | KMOD_LSHIFT, host::HostKey::Screenshot},
        {SDL_SCANCODE_R, KMOD_RCTRL, host::HostKey::RasterBars},
        {SDL_SCANCODE_B, KMOD_RCTRL, host::HostKey::Blend},
        {SDL_SCANCODE_M, KMOD_RCTRL, host::HostKey::Mute},
        {SDL_SCANCODE_EQUALS, KMOD_RCTRL, host::HostKey::VolumeUp},
        {SDL_SCANCODE_KP_MINUS, KMOD_RCTRL, host::HostKey::VolumeDown},
        {SDL_SCANCODE_Q, KMOD_RCTRL, host::HostKey::Quit},
        // The demo's: the same letters without the modifier, or under the left Ctrl.
        {SDL_SCANCODE_P, KMOD_NONE, host::HostKey::None},
        {SDL_SCANCODE_Q, KMOD_LCTRL, host::HostKey::None},
        {SDL_SCANCODE_F11, KMOD_NONE, host::HostKey::None},
        {SDL_SCANCODE_RETURN, KMOD_NONE, host::HostKey::None},
        // Under the modifier but naming nothing: no host key (and nothing for the demo).
        {SDL_SCANCODE_X, KMOD_RCTRL, host::HostKey::None},
    };
    for (const auto& c : cases)
        EXPECT_EQ(host::hostKey(c.sc, c.mod), c.want) << SDL_GetScancodeName(c.sc) << " mod " << c.mod;
}

SDL_Event keyEvent(SDL_Scancode sc, SDL_Keycode sym, unsigned mod, bool down = true) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.keysym.scancode = sc;
    e.key.keysym.sym = sym;
    e.key.keysym.mod = Uint16(mod);
    return e;
}
void push(SDL_Event e) { SDL_PushEvent(&e); }
void hostPress(SDL_Scancode sc, SDL_Keycode sym) {
    push(keyEvent(SDL_SCANCODE_RCTRL, SDLK_RCTRL, KMOD_RCTRL));
    push(keyEvent(sc, sym, KMOD_RCTRL));
    push(keyEvent(SDL_SCANCODE_RCTRL, SDLK_RCTRL, KMOD_NONE, false));
}

// The window's own title, where the host keys' state shows.
std::string windowTitle() {
    for (Uint32 id = 1; id < 256; ++id)
        if (SDL_Window* w = SDL_GetWindowFromID(id)) return SDL_GetWindowTitle(w);
    return "";
}

// A window run of the demo on SDL's dummy driver, the run's frames seen by a tap.
struct WindowRun {
    WindowRun() {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("DISPLAY", ":0", 0);
    }
    ~WindowRun() { unsetenv("SDL_VIDEODRIVER"); }
    struct Seen {
        uint64_t index;
        std::chrono::steady_clock::time_point at;
        bool stripped; // the picture differs from the adapter's frame (the raster bars)
    };
    std::vector<Seen> seen;
    host::RunResult run(std::vector<std::string> args, std::function<void(uint64_t)> onFrame) {
        host::ParseResult p = host::parseOptions(args);
        EXPECT_TRUE(p.ok()) << p.error;
        p.line.setup.program = host_test::theDemo();
        host::Runner runner(p.line.setup);
        auto tap = std::make_unique<host::Tap>();
        tap->picture = true;
        tap->onFrame = [&](const host::Displayed& d) {
            const bool stripped =
                std::memcmp(d.picture.rgb(), d.frame.rgb(), pc::screenWidth * pc::screenHeight * 4) != 0;
            seen.push_back({d.index, std::chrono::steady_clock::now(), stripped});
            if (d.index == keep) kept.assign(d.picture.rgb(), d.picture.rgb() + pc::screenWidth * pc::screenHeight);
            onFrame(d.index);
        };
        runner.add(std::move(tap));
        std::string error;
        EXPECT_TRUE(runner.prepare(&error)) << error;
        host::RunResult r = runner.run();
        peeked = pc::chips(pc::machineOf(runner.pc())).bios.keyWaiting();
        return r;
    }
    bool peeked = false;
    uint64_t keep = ~uint64_t(0); // the displayed frame whose picture is kept
    std::vector<uint32_t> kept;
};

// Keys under Right Ctrl never reach the demo; an ordinary key, or the host's quit, ends
// it as a key does on the PC, with its status 0.
TEST(WindowKeys, OnlyKeysWithoutTheModifierReachTheDemo) {
    const struct {
        const char* name;
        std::vector<SDL_Event> events;
        bool ends; // before the frame limit
    } cases[] = {
        {"an ordinary key", {keyEvent(SDL_SCANCODE_A, SDLK_a, KMOD_NONE)}, true},
        {"F12", {keyEvent(SDL_SCANCODE_F12, SDLK_F12, KMOD_NONE)}, true},
        {"Right Ctrl + Q", {keyEvent(SDL_SCANCODE_Q, SDLK_q, KMOD_RCTRL)}, true},
        {"Right Ctrl + X, which names nothing", {keyEvent(SDL_SCANCODE_X, SDLK_x, KMOD_RCTRL)}, false},
        {"Right Ctrl alone",
         {keyEvent(SDL_SCANCODE_RCTRL, SDLK_RCTRL, KMOD_RCTRL),
          keyEvent(SDL_SCANCODE_RCTRL, SDLK_RCTRL, KMOD_NONE, false)},
         false},
        {"Alt+Enter", {keyEvent(SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LALT)}, false},
        {"Right Ctrl + M, + and -",
         {keyEvent(SDL_SCANCODE_M, SDLK_m, KMOD_RCTRL), keyEvent(SDL_SCANCODE_EQUALS, SDLK_EQUALS, KMOD_RCTRL),
          keyEvent(SDL_SCANCODE_MINUS, SDLK_MINUS, KMOD_RCTRL)},
         false},
    };
    for (const auto& c : cases) {
        WindowRun w;
        const host::RunResult r = w.run({"--window", "--frames", "40"}, [&](uint64_t i) {
            if (i == 10)
                for (SDL_Event e : c.events) push(e);
        });
        ASSERT_TRUE(r.ok()) << c.name << ": " << r.error;
        EXPECT_EQ(r.exitCode, 0) << c.name;
        if (c.ends)
            EXPECT_LT(r.stats.displayed, 20u) << c.name;
        else
            EXPECT_EQ(r.stats.displayed, 40u) << c.name;
    }
}

// Alt+Enter and Right Ctrl + F turn fullscreen on and off again.
TEST(WindowKeys, FullscreenComesAndGoes) {
    WindowRun w;
    const auto fullscreen = [] {
        for (Uint32 id = 1; id < 256; ++id)
            if (SDL_Window* win = SDL_GetWindowFromID(id))
                return (SDL_GetWindowFlags(win) & SDL_WINDOW_FULLSCREEN) != 0;
        return false;
    };
    std::vector<bool> seen;
    const host::RunResult r = w.run({"--window", "--frames", "30"}, [&](uint64_t i) {
        if (i == 5) push(keyEvent(SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LALT));
        if (i == 15) hostPress(SDL_SCANCODE_F, SDLK_f);
        if (i == 4 || i == 10 || i == 20) seen.push_back(fullscreen());
    });
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.stats.displayed, 30u);
    EXPECT_EQ(seen, (std::vector<bool>{false, true, false}));
}

// The volume keys step by 10 from --volume, mute toggles, and the title says so.
TEST(WindowKeys, MuteAndVolumeShowInTheTitle) {
    WindowRun w;
    std::string title;
    const host::RunResult r = w.run({"--window", "--frames", "30", "--volume", "55"}, [&](uint64_t i) {
        if (i == 5) {
            hostPress(SDL_SCANCODE_EQUALS, SDLK_EQUALS);
            hostPress(SDL_SCANCODE_EQUALS, SDLK_EQUALS);
            hostPress(SDL_SCANCODE_MINUS, SDLK_MINUS);
        }
        if (i == 10) title = windowTitle();
        if (i == 12) hostPress(SDL_SCANCODE_M, SDLK_m);
        if (i == 15) {
            EXPECT_NE(windowTitle().find("muted"), std::string::npos) << windowTitle();
        }
        if (i == 17) hostPress(SDL_SCANCODE_M, SDLK_m);
        if (i == 20) {
            EXPECT_NE(windowTitle().find("volume 65"), std::string::npos) << windowTitle();
        }
    });
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_NE(title.find("volume 65"), std::string::npos) << title;
}

// Paused, the machine stands in the frame's poll: no frame comes until a step lets one
// through, and after the pause the paced machine goes on at its own rate, not racing to
// make up the time it stood. A screenshot taken meanwhile goes to a fresh name.
TEST(WindowKeys, PauseHoldsTheMachineAndStepsOneFrame) {
    host_test::TempDir dir;
    const auto here = std::filesystem::current_path();
    std::filesystem::current_path(dir.path);
    std::filesystem::path taken = dir.file("egatorus-shot-1.png");
    std::ofstream(taken).put('x'); // taken already: the shot goes to the next name
    WindowRun w;
    std::thread keys;
    using namespace std::chrono_literals;
    using Clock = std::chrono::steady_clock;
    Clock::time_point stepped[2], resumed; // when each key went in, set before the frame it lets through
    const host::RunResult r = w.run({"--window", "--frames", "60", "--scale", "1"}, [&](uint64_t i) {
        if (i == 10) {
            hostPress(SDL_SCANCODE_P, SDLK_p);
            keys = std::thread([&] {
                std::this_thread::sleep_for(150ms);
                stepped[0] = Clock::now();
                hostPress(SDL_SCANCODE_N, SDLK_n);
                std::this_thread::sleep_for(150ms);
                hostPress(SDL_SCANCODE_S, SDLK_s);
                stepped[1] = Clock::now();
                hostPress(SDL_SCANCODE_N, SDLK_n);
                std::this_thread::sleep_for(80ms); // shorter than the pacer's own limit of lag
                resumed = Clock::now();
                hostPress(SDL_SCANCODE_P, SDLK_p);
            });
        }
    });
    keys.join();
    std::filesystem::current_path(here);
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.exitCode, 0);
    ASSERT_EQ(w.seen.size(), 60u);
    // Held after frame 10: frame 11 only after the first step, 12 after the second, and
    // the rest after the resume. Each is an order of events, so a loaded machine that is
    // late with a frame cannot make it look early.
    EXPECT_GE(w.seen[11].at, stepped[0]);
    EXPECT_GE(w.seen[12].at, stepped[1]);
    EXPECT_GE(w.seen[13].at, resumed);
    // The 46 frames after the pause took their own time: 46 VGA frames are 656 ms.
    EXPECT_GE(w.seen[59].at - w.seen[13].at, 640ms);
    EXPECT_GE(r.stats.elapsed - r.stats.machineSeconds, 0.3); // the machine stood meanwhile
    EXPECT_TRUE(std::filesystem::exists(dir.file("egatorus-shot-2.png")));
    EXPECT_EQ(host_test::slurp(taken.string()), "x");
}

// A screenshot is the picture the window showed last, at the window's whole scale: with
// square pixels, 4:3 and the monitor's look as the window draws them.
TEST(WindowKeys, AScreenshotIsThePictureShownAtTheWindowsScale) {
    const struct {
        std::vector<std::string> args;
        int scale;
        bool aspect, crt;
    } cases[] = {
        {{"--scale", "1"}, 1, true, false},
        {{"--scale", "2"}, 2, true, false},
        {{"--scale", "2", "--no-aspect"}, 2, false, false},
        {{"--scale", "3", "--crt"}, 3, true, true},
    };
    for (const auto& c : cases) {
        host_test::TempDir dir;
        const auto here = std::filesystem::current_path();
        std::filesystem::current_path(dir.path);
        WindowRun w;
        w.keep = 10;
        std::vector<std::string> args{"--window", "--frames", "16"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const host::RunResult r = w.run(args, [&](uint64_t i) {
            if (i == 10) hostPress(SDL_SCANCODE_S, SDLK_s); // taken before frame 11 is shown
        });
        std::filesystem::current_path(here);
        ASSERT_TRUE(r.ok()) << r.error;
        ASSERT_EQ(w.kept.size(), size_t(pc::screenWidth) * pc::screenHeight);
        const host::Image want =
            c.crt         ? host::enlargeCrt(w.kept.data(), c.scale, pc::vgaTiming.shownLines())
            : c.scale > 1 ? host::enlarge(w.kept.data(), pc::screenWidth, pc::screenHeight, c.scale, c.aspect)
                          : host::Image{pc::screenWidth, pc::screenHeight, w.kept};
        const host_test::Png shot = host_test::readPng(dir.file("egatorus-shot-1.png"));
        EXPECT_EQ(shot.width, want.width) << c.args.back();
        EXPECT_EQ(shot.height, want.height) << c.args.back();
        EXPECT_TRUE(shot.rgb == want.rgb) << c.args.back();
    }
}

// The raster bars' key draws the strip over the picture from the next whole frame on and
// takes it away again; the adapter's frame (its hash) is never drawn over.
TEST(WindowKeys, RasterBarsComeAndGoOverThePictureOnly) {
    WindowRun w;
    const host::RunResult r = w.run({"--window", "--frames", "40"}, [&](uint64_t i) {
        if (i == 10 || i == 25) hostPress(SDL_SCANCODE_R, SDLK_r);
    });
    ASSERT_TRUE(r.ok()) << r.error;
    ASSERT_EQ(w.seen.size(), 40u);
    for (const auto& s : w.seen) {
        // Pressed after frame 10, polled before frame 11, its study whole from frame 12.
        const bool want = s.index >= 12 && s.index <= 26;
        if (s.index == 11 || s.index == 26) continue; // the frame of each change
        EXPECT_EQ(s.stripped, want) << s.index;
    }
}

} // namespace
#endif
