// The window's arithmetic and key translation (no display needed).
#include <gtest/gtest.h>

#ifdef EGATORUS_WINDOW
#include <SDL.h>

#include <cstdlib>

#include "host/cli/options.h"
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

} // namespace
#endif
