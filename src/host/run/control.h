// What a host's own events may do to the run under way: the window's keys and its close
// button, the page's buttons, a signal.
#pragma once

#include <cstdint>

namespace host {

class RunControl {
  public:
    virtual void pressKey(uint16_t key) = 0; // into the BIOS buffer, as soon as it has room
    virtual void requestStop() = 0;          // one key, once: the program shuts itself down
    virtual bool stopRequested() const = 0;
    // Against the host's clock, or as fast as the host can (a run being left).
    virtual void setPaced(bool paced) = 0;
    // The host held the machine until now (paused in a poll): a paced machine takes its
    // time up again from the present instead of running to catch up with the host's clock.
    virtual void heldUntilNow() = 0;
    // The raster bars over the picture from the next whole frame on, or no longer; false
    // when this run cannot draw them.
    virtual bool showRasterBars(bool shown) = 0;
    virtual bool rasterBarsShown() const = 0;

  protected:
    ~RunControl() = default;
};

} // namespace host
