// The 8259 interrupt controller, as far as the PC's timer line needs it: request and
// in-service bits, the mask register, and the non-specific end of interrupt.
#pragma once

#include <cstdint>

#include "pc/trace.h"

namespace pc {

class Pic {
  public:
    // The master at 0x20/0x21 (vectors 8-15), or the AT's second one at 0xA0/0xA1
    // (vectors 70h-77h), cascaded on the master's IRQ 2. Its writes go to the trace
    // with the index of its command port there (0 the master, 2 the second).
    explicit Pic(uint8_t base = vectorBase, Trace* trace = nullptr, uint8_t traceIndex = 0)
        : base_(base), trace_(trace), traceIndex_(traceIndex) {}
    void raise(int irq) { irr_ |= static_cast<uint8_t>(1u << irq); }
    // The lowest request line that is unmasked and not blocked by an equal or higher
    // priority in service, or -1.
    int pending() const;
    // The processor takes the interrupt: request bit to in-service bit. Returns the vector.
    int acknowledge(int irq);

    void write(uint16_t port, uint8_t value, uint64_t t);
    uint8_t read(uint16_t port) const;

    uint8_t irr() const { return irr_; }
    uint8_t isr() const { return isr_; }
    uint8_t imr() const { return imr_; }

    static constexpr int vectorBase = 8; // IRQ 0 is interrupt 8, as the PC BIOS sets it up
    static constexpr int slaveBase = 0x70;

  private:
    uint8_t irr_ = 0, isr_ = 0, imr_ = 0;
    bool readIsr_ = false;
    // Initialisation: after ICW1 on port 0x20, port 0x21 takes ICW2, then ICW3 when
    // the controller is cascaded, then ICW4 when ICW1 asked for it; only then OCW1.
    enum : uint8_t { ready, icw2, icw3, icw4 } init_ = ready;
    bool cascaded_ = false, wantsIcw4_ = false;
    uint8_t base_;
    Trace* trace_;
    uint8_t traceIndex_;
};

} // namespace pc
