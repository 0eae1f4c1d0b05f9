// The 8253/8254 interval timer. Channel 0 drives IRQ 0; channels 1 and 2 keep what is
// written to them and nothing more. Counting is computed from the clock rather than
// stepped: a channel knows when its count was loaded, and its count and its next
// output edge follow from the master clock.
#pragma once

#include <cstdint>

#include "pc/clock.h"
#include "pc/trace.h"

namespace pc {

class Pit {
  public:
    struct Channel {
        uint8_t mode = 3;        // counting mode 0-5
        uint8_t access = 3;      // 1 low byte, 2 high byte, 3 low then high
        uint32_t reload = 65536; // count register; 0 written means 65,536
        bool counting = false;
        uint64_t loadTick = 0;     // when the counting element last took the count
        uint64_t nextEdge = never; // next rising edge of OUT (channel 0: the next IRQ 0)
        // a count written in mode 2 or 3 without a new command waits for the reload
        bool pending = false;
        uint32_t pendingReload = 0;
        // byte sequencing
        bool writeHigh = false;
        uint8_t lowByte = 0;
        bool latched = false;
        uint16_t latch = 0;
        bool readHigh = false;
    };

    explicit Pit(Trace* trace = nullptr) : trace_(trace) {}
    // The PC's power-on state: channel 0 in mode 3 with 65,536, started at tick 0. Out
    // of line: inlined into a machine's construction, GCC 12 takes the channels'
    // assignment for a write past their first member (a false -Wstringop-overflow).
    [[gnu::noinline]] void reset(uint64_t now);

    void write(uint16_t port, uint8_t value, uint64_t now);
    uint8_t read(uint16_t port, uint64_t now);

    // The time of channel 0's next rising output edge, or never.
    uint64_t nextIrq() const { return ch_[0].nextEdge; }
    // Channel 0's edge at nextIrq() has raised the request; work out the next one
    // after `now`. Edges that fall while the request is still up merge into it, so
    // they are passed over at once, however far the clock has jumped.
    void irqTaken(uint64_t now);

    uint16_t count(int channel, uint64_t now) const; // what a latch would read now
    const Channel& channel(int i) const { return ch_[i]; }

  private:
    void load(Channel& c, uint32_t reload, uint64_t now);
    void settle(Channel& c, uint64_t now);
    Channel ch_[3];
    Trace* trace_;
};

} // namespace pc
