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

  protected:
    ~RunControl() = default;
};

} // namespace host
