// The window's pixels in memory shared with the X server (MIT-SHM), sent without waiting
// for the server.
//
// SDL's own window surface on X11 is such memory too, but SDL ends every update with a
// round trip (XSync): the program sleeps until the server has answered, and is woken
// again, once a frame. Here the picture is sent with a request to be told when the server
// has taken it, and the program goes on at once; only before it draws into the memory
// again does it make sure the server is done with it. By then, a frame later, the answer
// has nearly always come with the window's other events, and nothing waits.
#pragma once

#include <memory>
#include <vector>

#include "host/window/present.h"

struct SDL_Window;

namespace host {

class SharedPicture {
  public:
    // Null when the window is not an X11 one, the server has no MIT-SHM (a remote
    // display) or it shows pixels in a layout the drawer cannot write: SDL's own surface
    // is the way then.
    static std::unique_ptr<SharedPicture> open(SDL_Window* window);
    ~SharedPicture();
    SharedPicture(const SharedPicture&) = delete;
    SharedPicture& operator=(const SharedPicture&) = delete;

    // The memory to draw the window's pixels into, at the window's size now, once the
    // server is done with what was sent last. fresh: it was made anew (at the first
    // call and when the window's size changed), and holds nothing. False when none can be
    // had.
    bool pixels(PixelBuffer* out, bool* fresh);
    // Sends those rectangles of the pixels to the window; false when it cannot.
    bool send(const std::vector<Rect>& rects);

  private:
    struct X;
    explicit SharedPicture(std::unique_ptr<X> x);
    void finishSending();
    bool make(int width, int height);
    void release();

    std::unique_ptr<X> x_;
    SDL_Window* window_ = nullptr;
};

} // namespace host
