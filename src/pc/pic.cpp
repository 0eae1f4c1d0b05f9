#include "pc/pic.h"

namespace pc {

int Pic::pending() const {
    for (int irq = 0; irq < 8; ++irq) {
        uint8_t bit = static_cast<uint8_t>(1u << irq);
        if (isr_ & bit) return -1; // fully nested: nothing of equal or lower priority
        if ((irr_ & bit) && !(imr_ & bit)) return irq;
    }
    return -1;
}

int Pic::acknowledge(int irq) {
    uint8_t bit = static_cast<uint8_t>(1u << irq);
    irr_ &= static_cast<uint8_t>(~bit);
    isr_ |= bit;
    return base_ + irq;
}

void Pic::write(uint16_t port, uint8_t value, uint64_t t) {
    if (trace_) trace_->registerWrite(t, Reg::InterruptController, uint8_t(traceIndex_ + (port & 1)), value);
    if (port & 1) { // the data port
        switch (init_) {
        case icw2:
            base_ = value & 0xF8; // in 8086 mode the low three bits are the line number
            init_ = cascaded_ ? icw3 : wantsIcw4_ ? icw4 : ready;
            return;
        case icw3: init_ = wantsIcw4_ ? icw4 : ready; return; // the cascade wiring
        case icw4: init_ = ready; return;                     // 8086 mode, EOI kind, buffering
        default: imr_ = value; return;                        // OCW1
        }
    }
    if (value & 0x10) { // ICW1: a re-initialisation clears the mask and every request
        irr_ = isr_ = imr_ = 0;
        readIsr_ = false;
        cascaded_ = !(value & 0x02);
        wantsIcw4_ = value & 0x01;
        init_ = icw2;
        return;
    }
    if ((value & 0x18) == 0x08) { // OCW3: which register port 0x20 reads back
        if (value & 0x02) readIsr_ = value & 0x01;
        return;
    }
    // OCW2
    uint8_t command = value & 0xE0;
    if (command == 0x20) { // non-specific EOI: the highest priority in service
        for (int irq = 0; irq < 8; ++irq) {
            if (isr_ & (1u << irq)) {
                isr_ &= static_cast<uint8_t>(~(1u << irq));
                break;
            }
        }
    } else if (command == 0x60) { // specific EOI
        isr_ &= static_cast<uint8_t>(~(1u << (value & 7)));
    }
}

uint8_t Pic::read(uint16_t port) const {
    if (port & 1) return imr_;
    return readIsr_ ? isr_ : irr_;
}

} // namespace pc
