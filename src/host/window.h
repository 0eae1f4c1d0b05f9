// The SDL2 window: presents each displayed frame the moment the machine finishes it,
// and turns the host's keystrokes into BIOS keys.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "pc/vga/vga.h"

struct SDL_Window;
struct SDL_Renderer;

namespace host {

class Runner;

struct WindowOptions {
    int scale = 0;         // 0: the largest whole scale that fits the desktop
    bool aspect = true;    // 4:3; without it, square pixels
    bool fullscreen = false;
    bool vsync = false;
    std::string title = "egatorus";
};

// Whether the environment names a display at all (X11 or Wayland).
bool displayNamed();

// The rectangle a 320 x 200 picture takes in an output of w x h pixels: the largest
// whole multiple of 320 x 240 (or 320 x 200 without aspect) that fits, centred; an
// output smaller than one step gets the largest rectangle of the right shape.
struct Rect {
    int x, y, w, h;
};
Rect pictureRect(int outputWidth, int outputHeight, bool aspect);

// The BIOS key (scan code << 8 | ASCII) of an SDL key press, as a PC keyboard with a US
// layout gives it through int 16h; 0 for keys that put nothing in the BIOS buffer
// (Shift, Ctrl, Alt, the locks, keys a PC keyboard does not have).
uint16_t biosKey(int sdlScancode, int sdlKeycode, unsigned sdlModifiers);

// The renderer for a window. SDL prefers OpenGL, which on a host without a graphics
// processor is a software rasterizer (llvmpipe, swrast) that spends a core or more on
// presenting one texture; there SDL's own software renderer drawing into the window
// system's shared memory costs a tenth of that. SDL_RENDER_DRIVER, when set, decides.
SDL_Renderer* createRenderer(SDL_Window* window, bool vsync);

class Window {
  public:
    // nullptr, with *error set, when no window can be opened.
    static std::unique_ptr<Window> open(const WindowOptions& options, std::string* error);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    bool present(const pc::Frame& frame); // true when the frame went to the screen
    void poll(Runner& runner);            // keys to the BIOS; closing presses one
    std::string rendererName() const;

  private:
    struct Impl;
    explicit Window(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

} // namespace host
