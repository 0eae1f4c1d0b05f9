// The SDL2 window: presents each displayed frame the moment the machine finishes it (or,
// blending, each refresh of the display as soon as the frames it overlaps are finished),
// and turns the host's keystrokes into BIOS keys.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/run/control.h"
#include "host/window/keyboard.h"
#include "host/window/present.h"
#include "pc/pc.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

namespace host {

struct WindowOptions {
    int scale = 0;      // 0: the largest whole scale that fits the desktop
    bool aspect = true; // 4:3; without it, square pixels
    bool fullscreen = false;
    bool vsync = false;
    // With vsync: each present the blend of the adapter frames that overlap the refresh
    // interval it stands for (host/outputs/blend.h), adapter frames of ticksPerFrame
    // master ticks.
    bool blend = false;
    uint64_t ticksPerFrame = 0;
    int refreshHz = 0; // the display's rate; 0: as SDL reports it
    int crtLines = 0;  // the monitor's look (host/outputs/crt.h) for that many scan lines; 0: none
    std::string title = "egatorus";
};

// Whether the environment names a display at all (X11 or Wayland).
bool displayNamed();

// Whether SDL's video driver shows nothing (offscreen, dummy) and is not the one the
// user asked for (asked: SDL_VIDEODRIVER, or null).
bool invisibleDriver(const char* driver, const char* asked);

// The renderer for a window. SDL prefers OpenGL, which on a host without a graphics
// processor is a software rasterizer (llvmpipe, swrast) that spends a core or more on
// presenting one texture; there SDL's own software renderer drawing into the window
// system's shared memory costs a tenth of that. SDL_RENDER_DRIVER, when set, decides.
SDL_Renderer* createRenderer(SDL_Window* window, bool vsync);

// The picture through a renderer: the frame as a texture that the renderer stretches
// into pictureRect, with aspect its rows resampled first (host/outputs/scale.h) so that
// the renderer only repeats columns. The way to the screen with a graphics processor, and
// with vsync; it shows the same pixels as a PictureDrawer. Only the rows that changed
// since the last frame are resampled and sent to the texture.
class TexturePicture {
  public:
    // crtLines: the monitor's look at a whole scale of 3 or more, as PictureDrawer has it.
    TexturePicture(SDL_Renderer* renderer, bool aspect, int crtLines = 0)
        : renderer_(renderer), aspect_(aspect), crtLines_(crtLines) {}
    ~TexturePicture();
    TexturePicture(const TexturePicture&) = delete;
    TexturePicture& operator=(const TexturePicture&) = delete;

    // Clears, draws and presents a 320 x 200 frame, the overlay's line over it (none when
    // empty); false when nothing could be drawn. stamps: as PictureDrawer::draw has them.
    bool draw(const uint32_t* rgb, const std::string& overlay = {}, const uint64_t* stamps = nullptr);
    // The texture's contents may be gone (the renderer's device was reset): the next
    // draw sends all of the frame.
    void invalidate() { held_ = nullptr; }
    // The frame sent last (320 x 200), which may be given to draw again; null before the
    // first.
    const uint32_t* last() const { return last_.empty() ? nullptr : last_.data(); }

  private:
    SDL_Texture* texture(SDL_Texture*& t, int w, int h);
    bool update(SDL_Texture* t, const uint32_t* rgb, int height, const uint64_t* stamps);

    SDL_Renderer* renderer_;
    bool aspect_;
    int crtLines_;
    std::vector<CrtWeights> crt_; // per row of the tall texture, with the look
    std::vector<uint32_t> crtRow_;
    SDL_Texture* frame_ = nullptr; // the frame as it is
    SDL_Texture* tall_ = nullptr;  // its rows resampled to the picture's height
    SDL_Texture* held_ = nullptr;  // the texture that holds last_, at heldHeight_ rows
    SDL_Texture* band_ = nullptr;  // the overlay's band
    int heldHeight_ = 0;
    std::vector<uint32_t> last_; // the frame drawn last, 320 x 200
    DrawnRows drawn_;            // the row stamps known to show it
    std::vector<uint32_t> rows_; // resampled rows on their way to the texture
    std::vector<uint32_t> bandPixels_;
};

class Window {
  public:
    // nullptr, with *error set, when no window can be opened.
    static std::unique_ptr<Window> open(const WindowOptions& options, std::string* error);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    bool present(const pc::Frame& frame); // true when the frame went to the screen
    // The window's events: keys to the BIOS, but those under the host's modifier (and
    // Alt+Enter), which come back in order; closing the window stops the run. wait waits
    // up to ms milliseconds for the first event.
    struct Events {
        std::vector<HostKey> keys;
        bool toDemo = false; // a key went to the BIOS
    };
    Events poll(RunControl& run);
    Events wait(RunControl& run, int ms);

    // The host's side of the window: the state in its title ("paused, muted"), a line over
    // the picture while paused, the host keys in words over it while the modifier is held.
    void setStatus(const std::string& status, bool paused);
    void toggleFullscreen();
    // The blend of the frames for the display's refresh (--blend) on or off; false, with
    // *why, when the display's rate is unknown.
    bool toggleBlend(std::string* why);
    bool blending() const;
    // The last picture presented again (the overlay changed while the machine is held).
    void redraw();
    // The frame given to present last (320 x 200, 0x00RRGGBB), kept by the window until
    // the next; null before the first.
    const uint32_t* lastFrame() const;
    // The picture's whole scale in the window now (320 x 240 steps; 0 below one).
    int wholeScale() const;
    std::string rendererName() const;
    // What the user should know about how the window shows the frames (empty: nothing).
    const std::string& note() const;

  private:
    struct Impl;
    explicit Window(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

} // namespace host
