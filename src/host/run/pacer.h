// Real-time pacing of the machine against the host's monotonic clock.
//
// The machine's clock runs ahead of the host's whenever the emulation is faster than
// the PC it stands for. Told the machine's time, the pacer sleeps until the host has
// caught up; it never polls and never spins. A host that falls far behind (suspended,
// a window being dragged) is not made up for: the pacer takes the present moment as
// the new origin instead of letting the machine race.
//
// In the page the sleep is the browser's: the machine's stack is unwound to the event
// loop and wound back when the timer fires, so that the page answers meanwhile.
#pragma once

#include <chrono>
#include <cstdint>

#include "pc/pc.h"

namespace host {

class RealtimePacer : public pc::Pacer {
  public:
    using Clock = std::chrono::steady_clock;

    // Below this lead the machine goes on without sleeping: a sleep costs a system
    // call and a wake-up, and a millisecond of lead is invisible.
    static constexpr std::chrono::microseconds slack{40000};
    static constexpr std::chrono::milliseconds maxLag{100};

    void sync(uint64_t machineTicks) override; // sleeps when the lead passes slack
    void waitUntil(uint64_t machineTicks);     // sleeps off any lead (a frame's end)
    uint64_t sleeps() const { return sleeps_; }
    // The two clocks are tied again at the next call (the machine ran unpaced meanwhile).
    void restart() { anchored_ = false; }

    // The host time at which the machine's clock reads machineTicks, told the host's
    // present moment: the first call ties the two clocks together; a machine clock
    // that goes back (a new run) or a host that has fallen more than maxLag behind
    // ties them again at the present. Either call above sleeps until this time, at
    // most once.
    Clock::time_point hostTime(uint64_t machineTicks, Clock::time_point now);

  private:
    bool anchored_ = false;
    Clock::time_point originHost_{};
    uint64_t originTicks_ = 0;
    uint64_t sleeps_ = 0;
};

} // namespace host
