#include "pc/opl.h"

#include <adplug/nemuopl.h>

namespace pc {

namespace {
// The emulator's own rate: one output sample per 72 chip cycles, no resampling inside.
constexpr int chipRate = 49716;
} // namespace

Opl::Opl(Trace* trace) : synth_(std::make_unique<CNemuopl>(chipRate)), trace_(trace) { synth_->init(); }
Opl::~Opl() = default;

void Opl::Timer::settle(uint64_t t) {
    // At each overflow the counter reloads its preset and, unmasked, the flag rises; it
    // stays up until the IRQ reset.
    if (!running || t < overflow) return;
    const uint64_t period = uint64_t(256 - preset) * step;
    if (!masked) flag = true;
    overflow += ((t - overflow) / period + 1) * period;
}

uint8_t Opl::status(uint64_t t) {
    timer1_.settle(t);
    timer2_.settle(t);
    uint8_t s = 0;
    if (timer1_.flag) s |= 0x40;
    if (timer2_.flag) s |= 0x20;
    if (s) s |= 0x80;
    return s;
}

void Opl::control(uint8_t value, uint64_t t) {
    timer1_.settle(t);
    timer2_.settle(t);
    if (value & 0x80) { // IRQ reset: both flags down, the rest of the byte ignored
        timer1_.flag = timer2_.flag = false;
        return;
    }
    timer1_.masked = value & 0x40;
    timer2_.masked = value & 0x20;
    for (auto [timer, bit] : {std::pair{&timer1_, 0x01}, std::pair{&timer2_, 0x02}}) {
        const bool start = value & bit;
        if (start && !timer->running) timer->overflow = t + uint64_t(256 - timer->preset) * timer->step;
        timer->running = start;
    }
}

void Opl::writeData(uint8_t value, uint64_t t) {
    traceWrite(value, t);
    switch (index_) {
    case 0x02:
        timer1_.settle(t);
        timer1_.preset = value;
        break;
    case 0x03:
        timer2_.settle(t);
        timer2_.preset = value;
        break;
    case 0x04: control(value, t); break;
    default:
        renderTo(sampleAt(t));
        if (index_ >= 0x20) touched_ = true;
        synth_->write(index_, value);
        break;
    }
    regs_[index_] = value;
}

void Opl::renderTo(uint64_t sample) {
    if (sample <= made_) return;
    const uint64_t n = sample - made_;
    if (!sink_) { // nobody listens: the time passes, no sound is made
        made_ = sample;
        return;
    }
    const size_t start = block_.size();
    block_.resize(start + 2 * n);
    if (touched_) {
        // The emulator makes at most a few thousand samples per call comfortably.
        for (uint64_t done = 0; done < n;) {
            const int part = int(std::min<uint64_t>(n - done, 4096));
            synth_->update(block_.data() + start + 2 * done, part);
            done += uint64_t(part);
        }
    } // untouched, the chip is silent: the zeros resize made
    made_ = sample;
}

void Opl::flush(uint64_t t) {
    const uint64_t first = made_ - block_.size() / 2;
    renderTo(sampleAt(t));
    if (!sink_ || block_.empty()) return;
    AudioBlock b{first, std::move(block_)};
    block_ = {};
    sink_(b);
}

} // namespace pc
