// SDL2, opened when the window or its sound is asked for and not before.
//
// Linked at load time, SDL2 comes with about fifty shared objects of its own (X11,
// Wayland, the sound servers, D-Bus), and every run, headless ones too, would pay for
// mapping and relocating them. So the window is compiled against SDL's headers and calls
// it through this table, filled by dlopen from the library of the major version it was
// compiled against.
#pragma once

#include <SDL.h>

#include <string>

namespace host {

// Every function of SDL the window and its sound call.
#define EGATORUS_SDL_FUNCTIONS(X)                                                                                      \
    X(SDL_ClearQueuedAudio)                                                                                            \
    X(SDL_CloseAudioDevice)                                                                                            \
    X(SDL_CreateRenderer)                                                                                              \
    X(SDL_CreateTexture)                                                                                               \
    X(SDL_CreateWindow)                                                                                                \
    X(SDL_DestroyRenderer)                                                                                             \
    X(SDL_DestroyTexture)                                                                                              \
    X(SDL_DestroyWindow)                                                                                               \
    X(SDL_FillRect)                                                                                                    \
    X(SDL_GL_GetProcAddress)                                                                                           \
    X(SDL_GetCurrentAudioDriver)                                                                                       \
    X(SDL_GetCurrentDisplayMode)                                                                                       \
    X(SDL_GetCurrentVideoDriver)                                                                                       \
    X(SDL_GetDisplayUsableBounds)                                                                                      \
    X(SDL_GetError)                                                                                                    \
    X(SDL_GetHint)                                                                                                     \
    X(SDL_GetNumRenderDrivers)                                                                                         \
    X(SDL_GetQueuedAudioSize)                                                                                          \
    X(SDL_GetRenderDriverInfo)                                                                                         \
    X(SDL_GetRendererInfo)                                                                                             \
    X(SDL_GetRendererOutputSize)                                                                                       \
    X(SDL_GetWindowDisplayIndex)                                                                                       \
    X(SDL_GetWindowDisplayMode)                                                                                        \
    X(SDL_GetWindowFlags)                                                                                              \
    X(SDL_GetWindowSize)                                                                                               \
    X(SDL_GetWindowSurface)                                                                                            \
    X(SDL_InitSubSystem)                                                                                               \
    X(SDL_LockSurface)                                                                                                 \
    X(SDL_MapRGB)                                                                                                      \
    X(SDL_OpenAudioDevice)                                                                                             \
    X(SDL_PauseAudioDevice)                                                                                            \
    X(SDL_PollEvent)                                                                                                   \
    X(SDL_QueryTexture)                                                                                                \
    X(SDL_QueueAudio)                                                                                                  \
    X(SDL_Quit)                                                                                                        \
    X(SDL_QuitSubSystem)                                                                                               \
    X(SDL_RenderClear)                                                                                                 \
    X(SDL_RenderCopy)                                                                                                  \
    X(SDL_RenderPresent)                                                                                               \
    X(SDL_SetHint)                                                                                                     \
    X(SDL_SetRenderDrawColor)                                                                                          \
    X(SDL_SetTextureScaleMode)                                                                                         \
    X(SDL_SetWindowFullscreen)                                                                                         \
    X(SDL_SetWindowMinimumSize)                                                                                        \
    X(SDL_SetWindowTitle)                                                                                              \
    X(SDL_UnlockSurface)                                                                                               \
    X(SDL_UpdateTexture)                                                                                               \
    X(SDL_UpdateWindowSurface)                                                                                         \
    X(SDL_UpdateWindowSurfaceRects)                                                                                    \
    X(SDL_WaitEventTimeout)

struct Sdl {
#define EGATORUS_SDL_POINTER(name) decltype(&::name) name = nullptr;
    EGATORUS_SDL_FUNCTIONS(EGATORUS_SDL_POINTER)
#undef EGATORUS_SDL_POINTER
};

// The library's versioned name, of the major version compiled against.
std::string compiledSdlSoname();

// Opens the library named and fills a table; false, with one line in *error, when it or
// one of its functions cannot be found.
bool loadSdl(const std::string& soname, Sdl* table, std::string* error);

// The table of the compiled-against library, loaded on the first call (from any
// thread) and kept; null, with *error, when it cannot be loaded.
const Sdl* loadedSdl(std::string* error);

// The table, for code that runs once the window or its sound has been opened (or a
// program that links SDL itself): loadedSdl must have succeeded.
const Sdl& sdl();

// While one lives, standard error goes nowhere. The libraries under SDL print lines of
// their own there as they look for a device (ALSA's eight without a sound card, Wayland's
// without its runtime folder); SDL_GetError has the reason, which the host says in one
// line of its own.
class QuietStandardError {
  public:
    QuietStandardError();
    ~QuietStandardError();
    QuietStandardError(const QuietStandardError&) = delete;
    QuietStandardError& operator=(const QuietStandardError&) = delete;

  private:
    int saved_ = -1;
};

// The display the environment names, as a user would write it: "display :62", "Wayland
// display wayland-0", or both; "" when none is named.
std::string namedDisplays();

} // namespace host
