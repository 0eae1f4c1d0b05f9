#include "pc/pit.h"

namespace pc {

void Pit::reset(uint64_t now) {
    for (auto& c : ch_) c = Channel{};
    load(ch_[0], 65536, now);
}

// The counting element takes the count; in modes 0, 2, 3 and 4 it starts at once (the
// gate of every channel is high), in modes 1 and 5 it would wait for a gate trigger,
// which never comes on a PC's channel 0.
void Pit::load(Channel& c, uint32_t reload, uint64_t now) {
    c.reload = reload;
    c.pending = false;
    c.loadTick = now;
    c.counting = c.mode != 1 && c.mode != 5;
    uint64_t period = uint64_t(reload) * ticksPerPitClock;
    c.nextEdge = c.counting ? now + period : never;
}

// A count written while mode 2 or 3 runs takes effect at the next reload.
void Pit::settle(Channel& c, uint64_t now) {
    while (c.pending && c.nextEdge <= now) {
        uint64_t at = c.nextEdge;
        load(c, c.pendingReload, at);
    }
}

void Pit::irqTaken(uint64_t now) {
    Channel& c = ch_[0];
    if (c.pending) {
        load(c, c.pendingReload, c.nextEdge);
        return;
    }
    if (c.mode == 2 || c.mode == 3) {
        const uint64_t period = uint64_t(c.reload) * ticksPerPitClock;
        const uint64_t passed = now > c.nextEdge ? (now - c.nextEdge) / period : 0;
        c.nextEdge += (passed + 1) * period;
    } else {
        c.nextEdge = never; // modes 0 and 4: one edge at the terminal count
    }
}

uint16_t Pit::count(int i, uint64_t now) const {
    const Channel& c = ch_[i];
    if (!c.counting) return static_cast<uint16_t>(c.reload);
    uint64_t e = (now - c.loadTick) / ticksPerPitClock;
    uint64_t n = c.reload;
    switch (c.mode) {
    case 2: return static_cast<uint16_t>(n - e % n); // n ... 1
    case 3: {
        // Square wave: the count falls by two per clock, through each half period.
        uint64_t half = (n + 1) / 2;
        uint64_t h = e % n;
        if (h >= half) h -= half;
        return static_cast<uint16_t>((n & ~uint64_t(1)) - 2 * h);
    }
    default: return static_cast<uint16_t>(n - e); // modes 0 and 4 wrap through 0xFFFF
    }
}

void Pit::write(uint16_t port, uint8_t value, uint64_t now) {
    if (port == 0x43) {
        int sel = value >> 6;
        if (trace_) trace_->registerWrite(now, Reg::TimerMode, uint8_t(sel), value);
        if (sel == 3) return; // 8254 read-back: not used on this machine
        Channel& c = ch_[sel];
        settle(c, now);
        uint8_t access = (value >> 4) & 3;
        if (access == 0) { // counter latch: the first one holds until it is read
            if (!c.latched) {
                c.latch = count(sel, now);
                c.latched = true;
                c.readHigh = false;
            }
            return;
        }
        uint8_t mode = (value >> 1) & 7;
        if (mode > 5) mode -= 4; // 6 and 7 are aliases of 2 and 3
        c.mode = mode;
        c.access = access;
        c.writeHigh = false;
        c.readHigh = false;
        c.latched = false;
        c.pending = false;
        // A control word stops the channel until its new count arrives.
        c.counting = false;
        c.nextEdge = never;
        return;
    }
    int sel = port - 0x40;
    if (sel < 0 || sel > 2) return;
    Channel& c = ch_[sel];
    settle(c, now);
    uint32_t count;
    if (c.access == 3 && !c.writeHigh) {
        c.lowByte = value;
        c.writeHigh = true;
        if (c.mode == 0) { // writing the first byte stops a mode 0 count
            c.counting = false;
            c.nextEdge = never;
        }
        return;
    }
    if (c.access == 3) {
        count = c.lowByte | (uint32_t(value) << 8);
        c.writeHigh = false;
    } else if (c.access == 1) {
        count = value;
    } else {
        count = uint32_t(value) << 8;
    }
    if (count == 0) count = 65536;
    if (trace_) trace_->registerWrite(now, Reg::TimerCount, uint8_t(sel), count);
    bool running = c.counting && (c.mode == 2 || c.mode == 3);
    if (running) {
        c.pending = true; // a new count in a running rate generator waits for the reload
        c.pendingReload = count;
    } else {
        load(c, count, now);
    }
}

uint8_t Pit::read(uint16_t port, uint64_t now) {
    int sel = port - 0x40;
    if (sel < 0 || sel > 2) return 0xFF;
    Channel& c = ch_[sel];
    settle(c, now);
    uint16_t v = c.latched ? c.latch : count(sel, now);
    uint8_t out;
    if (c.access == 1) {
        out = static_cast<uint8_t>(v);
        c.latched = false;
    } else if (c.access == 2) {
        out = static_cast<uint8_t>(v >> 8);
        c.latched = false;
    } else if (!c.readHigh) {
        out = static_cast<uint8_t>(v);
        c.readHigh = true;
    } else {
        out = static_cast<uint8_t>(v >> 8);
        c.readHigh = false;
        c.latched = false;
    }
    return out;
}

} // namespace pc
