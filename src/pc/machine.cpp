#include "pc/machine.h"

#include <algorithm>
#include <stdexcept>

namespace pc {

Machine* Machine::current_ = nullptr;

namespace {
inline bool isVideo(uint32_t a) { return (a & 0xF0000) == 0xA0000; }
inline bool isAdapterPort(uint16_t port) { return port >= 0x3B0 && port <= 0x3DF; }
} // namespace

void Machine::noMachine() { throw std::logic_error("no machine is running"); }

// Power-on: the program image is in memory from the start, so that a test can call
// system code on a machine without going through run(), which loads it again.
Machine::Machine(Adapter adapter, Beam beam) : vga(adapter, beam), bios(*this), previous_(current_) {
    memory.loadImages();
    current_ = this;
    pit.reset(0);
    bios.powerOn();
    refreshDue();
}

Machine::~Machine() { current_ = previous_; }

bool Machine::pushKey(uint16_t key) {
    keyArrived_ = true;
    return bios.pushKey(key);
}

int Machine::run(Program program, const std::vector<std::string>& args) {
    Machine* outer = current_;
    current_ = this;
    memory.loadImages();
    std::vector<std::string> strings;
    strings.push_back("C:\\EGATORUS.EXE");
    strings.insert(strings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& s : strings) argv.push_back(s.data());
    argv.push_back(nullptr);
    int code = program(int(strings.size()), argv.data());
    current_ = outer;
    return code;
}

uint64_t Machine::nextEvent() const {
    uint64_t t = pit.nextIrq();
    uint64_t f = vga.nextFrameStart();
    return t < f ? t : f;
}

void Machine::processEvents() {
    for (;;) {
        uint64_t irq = pit.nextIrq();
        uint64_t frame = vga.nextFrameStart();
        if (irq <= frame) {
            if (irq > now_) break;
            pic.raise(0);
            pit.irqTaken(now_);
        } else {
            if (frame > now_) break;
            // Renders every line that has begun, which delivers the frames that have
            // ended; with no sink, frames that nobody can see are passed over.
            vga.catchUp(now_);
        }
    }
}

void Machine::callVector(int vector) {
    FarProc p{uint16_t(memory.read(uint32_t(vector) * 4) | memory.read(uint32_t(vector) * 4 + 1) << 8),
              uint16_t(memory.read(uint32_t(vector) * 4 + 2) | memory.read(uint32_t(vector) * 4 + 3) << 8)};
    // INT / hardware interrupt: flags pushed, IF cleared; IRET restores them.
    bool saved = cpu.interruptFlag;
    cpu.interruptFlag = false;
    spend(cost::softInterrupt / 2);
    if (const auto* code = cpu.codeAt(p)) (*code)();
    spend(cost::softInterrupt / 2);
    cpu.interruptFlag = saved;
}

void Machine::softwareInterrupt(int vector) { callVector(vector); }

void Machine::dispatchInterrupts() {
    while (cpu.interruptFlag) {
        int irq = pic.pending();
        if (irq < 0) return;
        callVector(pic.acknowledge(irq));
    }
}

void Machine::pace() {
    if (pacer_ && now_ >= nextPace_) {
        nextPace_ = now_ + 4096;
        pacer_->sync(now_);
    }
    refreshDue();
}

void Machine::refreshDue() {
    due_ = std::min(pit.nextIrq(), vga.nextFrameStart());
    if (pacer_) due_ = std::min(due_, nextPace_);
}

void Machine::serviceBeforeOp() {
    if (ops_ == raiseAt_) pic.raise(0);
    if (now_ >= pit.nextIrq() || now_ >= vga.nextFrameStart()) processEvents();
    if (cpu.interruptFlag && pic.irr()) dispatchInterrupts();
    pace(); // when the pacer wants the time; the deadline worked out again in any case
}

void Machine::advanceTo(uint64_t tick) {
    if (tick > now_) now_ = tick;
    processEvents();
    refreshDue();
}

// HLT ends with the next interrupt that is taken, or with a keystroke: the keyboard's
// IRQ 1 and the BIOS's handler on interrupt 9 stand behind pushKey, and their IRET
// ends the HLT as any interrupt does. With interrupts off it would never end; this
// machine lets it end at the next event instead of hanging.
void Machine::halt() {
    keyArrived_ = false;
    beforeOp();
    spend(cost::cpuOp);
    for (;;) {
        advanceTo(nextEvent());
        nextPace_ = 0;
        pace();
        if (cpu.interruptFlag && pic.pending() >= 0) {
            dispatchInterrupts();
            return;
        }
        if (keyArrived_ || !cpu.interruptFlag) return;
    }
}

void Machine::haltForKey() { halt(); }

// The I/O decode: which chip answers a byte port. Nothing answers elsewhere; a read
// of an empty port floats high. Nearly every access is to the adapter (the drawing
// state, the retrace polls), so that test is made inline and the rest out of line.
uint8_t Machine::otherPortRead(uint16_t port, uint64_t t) {
    if (port >= 0x40 && port <= 0x43) return pit.read(port, t);
    if (port == 0x20 || port == 0x21) return pic.read(port);
    if (port >= 0x340 && port <= 0x343) return rtc.read(port);
    return 0xFF;
}

void Machine::otherPortWrite(uint16_t port, uint8_t value, uint64_t t) {
    if (port >= 0x40 && port <= 0x43) {
        pit.write(port, value, t);
        refreshDue();
    } else if (port == 0x20 || port == 0x21) pic.write(port, value);
}

inline uint8_t Machine::portRead(uint16_t port, uint64_t t) {
    return isAdapterPort(port) ? vga.portRead(port, t) : otherPortRead(port, t);
}

inline void Machine::portWrite(uint16_t port, uint8_t value, uint64_t t) {
    if (isAdapterPort(port)) vga.portWrite(port, value, t);
    else otherPortWrite(port, value, t);
}

uint8_t Machine::in(uint16_t port) {
    beforeOp();
    uint64_t t = now_;
    uint8_t v = portRead(port, t);
    trace.record(t, Access::In, port, v, 8);
    spend(cost::ioAccess);
    return v;
}

void Machine::out(uint16_t port, uint8_t value) {
    beforeOp();
    uint64_t t = now_;
    trace.record(t, Access::Out, port, value, 8);
    portWrite(port, value, t);
    spend(cost::ioAccess);
}

// IN AX, DX / OUT DX, AX: one bus operation; the devices see the low byte at the port
// and the high byte at the port above, in that order, as an 8-bit card does.
uint16_t Machine::inWord(uint16_t port) {
    beforeOp();
    uint64_t t = now_;
    uint8_t lo = portRead(port, t);
    uint8_t hi = portRead(uint16_t(port + 1), t);
    uint16_t v = uint16_t(lo | hi << 8);
    trace.record(t, Access::In, port, v, 16);
    spend(cost::ioAccess);
    return v;
}

void Machine::outWord(uint16_t port, uint16_t value) {
    beforeOp();
    uint64_t t = now_;
    trace.record(t, Access::Out, port, value, 16);
    portWrite(port, uint8_t(value), t);
    portWrite(uint16_t(port + 1), uint8_t(value >> 8), t);
    spend(cost::ioAccess);
}

uint8_t Machine::read8(uint32_t a) {
    beforeOp();
    uint64_t t = now_;
    uint8_t v;
    if (isVideo(a) && vga.decodes()) {
        v = vga.memRead(uint16_t(a));
        spend(cost::videoByte);
    } else {
        v = memory.read(a);
        spend(cost::ramAccess);
    }
    trace.record(t, Access::Read, a, v, 8);
    return v;
}

void Machine::write8(uint32_t a, uint8_t value) {
    beforeOp();
    uint64_t t = now_;
    trace.record(t, Access::Write, a, value, 8);
    if (isVideo(a)) {
        vga.memWrite(uint16_t(a), value, t);
        spend(cost::videoByte);
    } else {
        memory.write(a, value);
        spend(cost::ramAccess);
    }
}

// A word access is one bus operation; the adapter, an 8-bit device as far as its
// planes go, takes it as two byte accesses, low byte first.
uint16_t Machine::read16(uint16_t seg, uint16_t off) {
    beforeOp();
    uint64_t t = now_;
    uint32_t lo = linear(seg, off), hi = linear(seg, uint16_t(off + 1));
    uint8_t b[2];
    uint32_t cost = 0;
    for (int k = 0; k < 2; ++k) {
        uint32_t a = k ? hi : lo;
        if (isVideo(a) && vga.decodes()) {
            b[k] = vga.memRead(uint16_t(a));
            cost += cost::videoByte;
        } else {
            b[k] = memory.read(a);
            cost = cost ? cost : cost::ramAccess;
        }
    }
    uint16_t v = uint16_t(b[0] | b[1] << 8);
    trace.record(t, Access::Read, lo, v, 16);
    spend(cost);
    return v;
}

void Machine::write16(uint16_t seg, uint16_t off, uint16_t value) {
    beforeOp();
    uint64_t t = now_;
    uint32_t lo = linear(seg, off), hi = linear(seg, uint16_t(off + 1));
    trace.record(t, Access::Write, lo, value, 16);
    if (isVideo(lo) && isVideo(hi)) {
        // Inside the window the high byte's offset is the next one, wrapping at 64 KiB.
        vga.memWriteWord(uint16_t(lo), value, t);
        spend(2 * cost::videoByte);
        return;
    }
    uint32_t cost = 0;
    for (int k = 0; k < 2; ++k) {
        uint32_t a = k ? hi : lo;
        uint8_t b = uint8_t(k ? value >> 8 : value);
        if (isVideo(a)) {
            vga.memWrite(uint16_t(a), b, t);
            cost += cost::videoByte;
        } else {
            memory.write(a, b);
            cost = cost ? cost : cost::ramAccess;
        }
    }
    spend(cost);
}

// The first tick at which something can happen before an operation: 0 when it may
// already be so (the trace wants every operation, an interrupt is pending).
uint64_t Machine::quietLimit() const {
    if (trace.enabled || (cpu.interruptFlag && pic.irr())) return 0;
    return due_;
}

// Between two stores of a string instruction nothing can happen unless an event falls
// due, the beam begins a line, an interrupt is pending, the pacer wants the time or a
// test hook counts down. Up to the first such point (and while the trace is off) the
// stores into video memory are made in one go, at the same times and with the same
// operation count as one by one; the store at that point goes the ordinary way.
size_t Machine::quietStores(uint16_t seg, uint16_t off, size_t count) const {
    const uint32_t first = linear(seg, off);
    if (!isVideo(first) || !vga.decodes()) return 0;
    // Inside one segment and one 64 KiB window, without wrapping.
    size_t n = std::min<size_t>(count, (0x10000 - off) / 2);
    n = std::min<size_t>(n, (0xB0000 - first) / 2);
    if (raiseAt_ > ops_) n = std::min<size_t>(n, raiseAt_ - ops_ - 1);
    const uint64_t limit = std::min(quietLimit(), vga.nextLineStart());
    if (limit <= now_) return 0;
    constexpr uint32_t each = 2 * cost::videoByte;
    return std::min<size_t>(n, size_t((limit - now_ - 1) / each + 1));
}

// Input status is a function of the beam's position alone. After a read that did not
// end the loop, the reads before the status can next change, or anything else can
// happen, give the same value: they are counted and timed without being made.
uint8_t Machine::inUntil(uint16_t port, uint8_t mask, uint8_t want) {
    const bool status = port == 0x3DA || port == 0x3BA;
    for (;;) {
        const uint8_t v = in(port);
        if ((v & mask) == want) return v;
        if (!status) continue;
        const uint64_t readAt = now_ - cost::ioAccess; // in() ends with the read's own time
        uint64_t limit = std::min(quietLimit(), vga.statusSteadyUntil(readAt));
        uint64_t n = limit > now_ ? (limit - now_ - 1) / cost::ioAccess + 1 : 0;
        if (raiseAt_ > ops_) n = std::min<uint64_t>(n, raiseAt_ - ops_ - 1);
        ops_ += n;
        now_ += n * cost::ioAccess;
    }
}

void Machine::storeWords(uint16_t seg, uint16_t off, uint16_t value, size_t count) {
    while (count) {
        if (size_t n = quietStores(seg, off, count)) {
            vga.storeWords(uint16_t(linear(seg, off)), value, n);
            ops_ += n;
            now_ += n * 2 * cost::videoByte;
            off = uint16_t(off + 2 * n);
            count -= n;
            continue;
        }
        write16(seg, off, value);
        off = uint16_t(off + 2);
        --count;
    }
}

} // namespace pc
