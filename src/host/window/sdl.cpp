#include "host/window/sdl.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace host {

std::string compiledSdlSoname() { return "libSDL" + std::to_string(SDL_MAJOR_VERSION) + "-2.0.so.0"; }

bool loadSdl(const std::string& soname, Sdl* table, std::string* error) {
    void* handle = ::dlopen(soname.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = ::dlerror(); // names the file and the reason on one line
        if (error) *error = std::string("the window needs SDL2: ") + (why ? why : soname + " cannot be opened");
        return false;
    }
    Sdl t;
#define EGATORUS_SDL_LOOKUP(name)                                                                                      \
    t.name = reinterpret_cast<decltype(t.name)>(::dlsym(handle, #name));                                               \
    if (!t.name) {                                                                                                     \
        if (error) *error = "the window needs SDL2: " + soname + " has no " #name;                                     \
        return false;                                                                                                  \
    }
    EGATORUS_SDL_FUNCTIONS(EGATORUS_SDL_LOOKUP)
#undef EGATORUS_SDL_LOOKUP
    *table = t;
    return true;
}

const Sdl* loadedSdl(std::string* error) {
    static std::once_flag once;
    static Sdl table;
    static bool loaded = false;
    static std::string why;
    std::call_once(once, [] { loaded = loadSdl(compiledSdlSoname(), &table, &why); });
    if (!loaded && error) *error = why;
    return loaded ? &table : nullptr;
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
    std::fflush(stderr);
    const int nowhere = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (nowhere < 0) return;
    saved_ = ::fcntl(2, F_DUPFD_CLOEXEC, 3);
    if (saved_ >= 0) ::dup2(nowhere, 2);
    ::close(nowhere);
}

QuietStandardError::~QuietStandardError() {
    if (saved_ < 0) return;
    std::fflush(stderr);
    ::dup2(saved_, 2);
    ::close(saved_);
}

std::string namedDisplays() {
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    std::string s;
    if (x && *x) s = std::string("display ") + x;
    if (wayland && *wayland) s += (s.empty() ? "" : " or ") + std::string("Wayland display ") + wayland;
    return s;
}

} // namespace host
