/*
 * Binds SDL at run time instead of at link time, filling a table of function pointers that the
 * callers go through. It also holds two helpers: one silences standard error for as long as an
 * object lives, the other names the displays the environment points to.
 */
#include "host/window/sdl.h"

#include "host/outputs/library.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace host {

// Built from the headers' major version, so the library asked for matches the declarations: major
// 2 gives libSDL2-2.0.so.0.
std::string compiledSdlSoname() { return "libSDL" + std::to_string(SDL_MAJOR_VERSION) + "-2.0.so.0"; }

bool loadSdl(const std::string& soname, Sdl* table, std::string* error) {
#define EGATORUS_SDL_NAME(name) {0, #name},
    static const std::vector<LibraryFunction> functions = {EGATORUS_SDL_FUNCTIONS(EGATORUS_SDL_NAME)};
#undef EGATORUS_SDL_NAME
    std::vector<void*> addresses;
    if (!loadLibraries({soname}, functions, {"the window needs SDL2: ", "the window needs SDL2: ", " has no "},
                       &addresses, error))
        return false;
    // Filled aside and copied at the end, so a failed load leaves the caller's table untouched.
    Sdl t;
    std::size_t i = 0;
// Addresses are matched to members by position alone, which holds because the same list made the
// names above.
#define EGATORUS_SDL_ADDRESS(name) t.name = reinterpret_cast<decltype(t.name)>(addresses[i++]);
    EGATORUS_SDL_FUNCTIONS(EGATORUS_SDL_ADDRESS)
#undef EGATORUS_SDL_ADDRESS
    *table = t;
    return true;
}

const Sdl* loadedSdl(std::string* error) {
    return loadedOnce<Sdl>([](Sdl* table, std::string* why) { return loadSdl(compiledSdlSoname(), table, why); },
                           error);
}

const Sdl& sdl() {
    std::string error;
    const Sdl* t = loadedSdl(&error);
    if (!t) {
        // A logic error: every way into SDL's calls opens the window or its sound first,
        // which asks loadedSdl and stops with this line.
        std::fprintf(stderr, "egatorus: %s\n", error.c_str());
        std::abort();
    }
    return *t;
}

QuietStandardError::QuietStandardError() {
    // Text buffered so far still belongs on the real standard error.
    std::fflush(stderr);
    const int nowhere = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (nowhere < 0) return;
    // Numbered 3 or higher, so the copy never lands on a standard stream, and closed on exec.
    saved_ = ::fcntl(2, F_DUPFD_CLOEXEC, 3);
    if (saved_ >= 0) ::dup2(nowhere, 2);
    ::close(nowhere);
}

QuietStandardError::~QuietStandardError() {
    if (saved_ < 0) return;
    // Flushed before the stream is restored, so that text buffered meanwhile is dropped too.
    std::fflush(stderr);
    ::dup2(saved_, 2);
    ::close(saved_);
}

// Empty when neither variable is set or both are blank; with both, for example "display :0 or
// Wayland display wayland-0".
std::string namedDisplays() {
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    std::string s;
    if (x && *x) s = std::string("display ") + x;
    if (wayland && *wayland) s += (s.empty() ? "" : " or ") + std::string("Wayland display ") + wayland;
    return s;
}

} // namespace host
