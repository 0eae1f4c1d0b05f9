// The AT's real-time clock (an MC146818) at ports 0x70 (index) and 0x71 (data), as far
// as its periodic interrupt goes: register A's rate bits choose 32,768 Hz / 2^(rate-1)
// (rates 1 and 2 give 256 and 128 Hz, as on the chip; 0 stops it), register B bit 6
// lets it raise IRQ 8, register C reports it (bit 6 the periodic edge, bit 7 the
// request when B lets it through) and reading C clears it. The divider chain runs from
// power-on, so the edges fall on its grid. The time and date registers read as zero;
// nothing here sets the time.
#pragma once

#include <cstdint>

#include "pc/trace.h"

namespace pc {

class Cmos {
  public:
    explicit Cmos(Trace* trace = nullptr) : trace_(trace) {}
    void write(uint16_t port, uint8_t value, uint64_t t);
    uint8_t read(uint16_t port, uint64_t t);
    // The next periodic edge that raises IRQ 8, or never.
    uint64_t nextIrq() const { return irqAt_; }
    // The machine takes the edge at nextIrq(): the flag is up, the next edge is due.
    void irqTaken();

  private:
    void settle(uint64_t t);
    void schedule(uint64_t t);
    uint64_t edgeTick(uint64_t k) const;
    uint8_t index_ = 0;
    uint8_t a_ = 0x26, b_ = 0x02, c_ = 0; // the BIOS's values: 1,024 Hz, 24-hour mode
    uint64_t edge_ = 0;                   // the number of the next edge
    uint64_t irqAt_ = UINT64_MAX;
    Trace* trace_;
};

} // namespace pc
