#include "pc/cmos.h"

#include "pc/clock.h"

namespace pc {

namespace {
unsigned divisorOf(uint8_t a) {
    const unsigned rate = a & 0x0F;
    if (rate == 0) return 0;
    if (rate <= 2) return 1u << (rate + 6); // the chip's quirk: 256 Hz and 128 Hz
    return 1u << (rate - 1);
}
} // namespace

// Edge k of the periodic rate, in master ticks: k * divisor / 32768 s.
uint64_t Cmos::edgeTick(uint64_t k) const {
    const unsigned d = divisorOf(a_);
    return uint64_t((unsigned __int128)k * crystalHz * d / 32768);
}

void Cmos::schedule(uint64_t t) {
    const unsigned d = divisorOf(a_);
    if (!d) {
        irqAt_ = never;
        return;
    }
    const uint64_t period = crystalHz * d / 32768;
    edge_ = period ? t / period : 0;
    while (edgeTick(edge_) <= t) ++edge_;
    irqAt_ = (b_ & 0x40) ? edgeTick(edge_) : never;
}

// Edges that passed without raising the interrupt still set the flag.
void Cmos::settle(uint64_t t) {
    if (divisorOf(a_) && edgeTick(edge_) <= t) {
        c_ |= 0x40;
        schedule(t);
    }
}

void Cmos::irqTaken() {
    c_ |= 0xC0;
    ++edge_;
    irqAt_ = edgeTick(edge_);
}

void Cmos::write(uint16_t port, uint8_t value, uint64_t t) {
    if (port == 0x70) {
        index_ = value & 0x7F; // bit 7 masks NMI
        return;
    }
    if (trace_) trace_->registerWrite(t, Reg::Cmos, index_, value);
    settle(t);
    if (index_ == 0x0A)
        a_ = uint8_t((a_ & 0x80) | (value & 0x7F));
    else if (index_ == 0x0B)
        b_ = value;
    else
        return;
    schedule(t);
}

uint8_t Cmos::read(uint16_t port, uint64_t t) {
    if (port == 0x70) return 0xFF;
    settle(t);
    switch (index_) {
    case 0x0A: return a_;
    case 0x0B: return b_;
    case 0x0C: {
        // Bit 7 is the chip's request line: an edge with the interrupt let through.
        const uint8_t v = ((c_ & 0x40) && (b_ & 0x40)) ? uint8_t(c_ | 0x80) : uint8_t(c_ & 0x7F);
        c_ = 0;
        return v;
    }
    case 0x0D: return 0x80; // the battery is good
    default: return 0;
    }
}

} // namespace pc
