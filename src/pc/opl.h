// The FM chip of an AdLib card (a YM3812) at ports 0x388 (address write, status read)
// and 0x389 (data write).
//
// Status: bit 7 is set when either timer flag is, bit 6 is timer 1's flag, bit 5 timer
// 2's. Timer 1 counts up from its preset (register 2) every 80 us, timer 2 (register 3)
// every 320 us; at the overflow the flag rises unless register 4 masks it. Register 4:
// bit 7 resets both flags (the other bits are then ignored), bits 6 and 5 mask timers
// 1 and 2, bits 0 and 1 start them. A sample is 288 master ticks (ticksPerSample, in
// pc.h) and a timer step 4 or 16 samples.
//
// The sound is made in the machine's time: before a register write takes effect, the
// samples up to its tick are made with the registers as they were. Nobody listening,
// the chip counts its samples without making them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "pc/pc.h"
#include "pc/trace.h"

class CNemuopl;

namespace pc {

class Opl {
  public:
    static constexpr uint64_t ticksPerSample = pc::ticksPerSample;
    static constexpr uint64_t timer1Step = 4 * ticksPerSample;  // 80.5 us
    static constexpr uint64_t timer2Step = 16 * ticksPerSample; // 321.8 us

    explicit Opl(Trace* trace = nullptr);
    ~Opl();

    uint8_t status(uint64_t t);
    void writeAddress(uint8_t index) { index_ = index; }
    void writeData(uint8_t value, uint64_t t);
    uint8_t reg(uint8_t index) const { return regs_[index]; }

    // Samples (stereo, interleaved) go to the sink in blocks, in the machine's time.
    void setSink(AudioSink sink) { sink_ = std::move(sink); }
    // Makes the samples up to tick t and hands them to the sink.
    void flush(uint64_t t);
    uint64_t samplesMade() const { return made_; }
    // For tests and tools that watch the chip without a trace: every data write as it
    // lands, to its register, at its tick.
    std::function<void(uint8_t reg, uint8_t value, uint64_t tick)> onWrite;

  private:
    struct Timer {
        uint64_t step;
        uint8_t preset = 0;
        bool running = false, masked = false, flag = false;
        uint64_t overflow = 0; // the tick of the next overflow while running
        void settle(uint64_t t);
    };
    // Every data write, to its register, goes to the trace and to a watcher.
    void traceWrite(uint8_t value, uint64_t t) {
        if (trace_) trace_->registerWrite(t, Reg::Fm, index_, value);
        if (onWrite) onWrite(index_, value, t);
    }
    void renderTo(uint64_t sample);
    void control(uint8_t value, uint64_t t);

    std::unique_ptr<CNemuopl> synth_;
    uint8_t regs_[256] = {};
    uint8_t index_ = 0;
    Timer timer1_{timer1Step}, timer2_{timer2Step};
    bool touched_ = false; // a voice register written: from then on the synthesis runs
    uint64_t made_ = 0;    // samples made (or counted) so far
    AudioSink sink_;
    std::vector<int16_t> block_;
    Trace* trace_;
};

} // namespace pc
