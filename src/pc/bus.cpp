// The bus: one decode for memory and one for I/O, and one access routine per direction
// and width that every operation of the run-time library goes through.
//
// Memory: conventional memory and the BIOS areas answer everywhere except the 64 KiB
// window at A0000h. The window is the adapter's while its memory map select decodes it;
// otherwise nothing answers there, reads and writes alike: a read floats high, a write
// is lost. A cycle that no card takes completes in the time of a RAM cycle.
//
// Costs: a word is one bus operation. To one device it costs that device's word cycle
// (RAM is 16 bits wide, so a word is one cycle; the adapter's memory is 8 bits wide, so
// a word is two byte cycles). A word whose two bytes fall to different devices (at the
// top of the window, or where the segment wraps) costs each half its own device's byte
// cycle, whichever way it goes.
//
// I/O: every IN and OUT, byte or word, is one I/O cycle whoever answers; a word goes to
// the devices as the low byte at the port and the high byte at the port above, as an
// 8-bit card sees it. An empty port floats high.
#include <algorithm>
#include <cassert>

#include "pc/machine.h"

namespace pc {

namespace {
inline bool inWindow(uint32_t a) { return (a & 0xF0000) == 0xA0000; }
} // namespace

inline Machine::Route Machine::route(uint32_t a) const {
    if (!inWindow(a)) [[likely]]
        return {Device::Ram, cost::ramAccess, cost::ramAccess};
    if (vga.decodes()) [[likely]]
        return {Device::Adapter, cost::videoByte, 2 * cost::videoByte};
    return {Device::Nothing, cost::ramAccess, cost::ramAccess};
}

inline uint8_t Machine::readByte(Device d, uint32_t a) {
    switch (d) {
    case Device::Ram: return memory.read(a);
    case Device::Adapter: return vga.memRead(uint16_t(a));
    case Device::Nothing: break;
    }
    return 0xFF;
}

// The beam is up to date: an adapter write is stored without rendering.
inline void Machine::writeByte(Device d, uint32_t a, uint8_t value) {
    switch (d) {
    case Device::Ram: memory.write(a, value); break;
    case Device::Adapter: vga.storeByte(uint16_t(a), value); break;
    case Device::Nothing: break;
    }
}

// The I/O decode. Nearly every access is to the adapter (the drawing state, the
// retrace polls), so its range comes first.
const Machine::PortDevice Machine::portDevices[] = {
    {0x3B0, 0x3DF, [](Machine& m, uint16_t p, uint64_t t) { return m.vga.portRead(p, t); },
     [](Machine& m, uint16_t p, uint8_t v, uint64_t) { m.vga.registerWrite(p, v); }},
    {0x40, 0x43, [](Machine& m, uint16_t p, uint64_t t) { return m.pit.read(p, t); },
     [](Machine& m, uint16_t p, uint8_t v, uint64_t t) {
         m.pit.write(p, v, t);
         m.refreshDue(); // the timer's next edge may have moved
     }},
    {0x20, 0x21, [](Machine& m, uint16_t p, uint64_t) { return m.pic.read(p); },
     [](Machine& m, uint16_t p, uint8_t v, uint64_t t) {
         m.pic.write(p, v, t);
         m.refreshDue(); // what is pending may have changed (a mask, an end of interrupt)
     }},
    {0xA0, 0xA1, [](Machine& m, uint16_t p, uint64_t) { return m.pic2.read(p); },
     [](Machine& m, uint16_t p, uint8_t v, uint64_t t) {
         // Its output follows what it has pending: a mask lifted, or an end of interrupt
         // with a request waiting behind it, raises the first one's line 2 again.
         m.pic2.write(p, v, t);
         if (m.pic2.pending() >= 0) m.pic.raise(2);
         m.refreshDue();
     }},
    {0x70, 0x71, [](Machine& m, uint16_t p, uint64_t t) { return m.cmos.read(p, t); },
     [](Machine& m, uint16_t p, uint8_t v, uint64_t t) {
         m.cmos.write(p, v, t);
         m.refreshDue(); // the periodic interrupt may have started or stopped
     }},
    // The clock card is read-only.
    {0x340, 0x343, [](Machine& m, uint16_t p, uint64_t) { return m.rtc.read(p); },
     [](Machine&, uint16_t, uint8_t, uint64_t) {}},
    // The FM chip: the status at either port, the address at 0x388 and the data at
    // 0x389; without the card nothing answers.
    {0x388, 0x389, [](Machine& m, uint16_t, uint64_t t) { return m.fm ? m.fm->status(t) : uint8_t(0xFF); },
     [](Machine& m, uint16_t p, uint8_t v, uint64_t t) {
         if (!m.fm) return;
         if (p == 0x388)
             m.fm->writeAddress(v);
         else
             m.fm->writeData(v, t);
     }},
};

inline bool Machine::adapterPort(uint16_t port) { return port >= portDevices[0].first && port <= portDevices[0].last; }

inline uint8_t Machine::portRead(uint16_t port, uint64_t t) {
    if (adapterPort(port)) [[likely]]
        return vga.portRead(port, t);
    for (const PortDevice& d : portDevices)
        if (port >= d.first && port <= d.last) return d.read(*this, port, t);
    return 0xFF;
}

// The adapter's drawing state (the sequencer's and the graphics controller's index and
// data ports) is written inline into every OUT that reaches it, and always taken so:
// the inliner's budget must not decide the cost of an OUT. Every other port is reached
// out of line. The beam is up to date.
[[gnu::always_inline]] inline void Machine::portWrite(uint16_t port, uint8_t value, uint64_t t) {
    switch (port) {
    case 0x3C4:
    case 0x3C5:
    case 0x3CE:
    case 0x3CF: vga.registerWrite(port, value); return;
    default: otherPortWrite(port, value, t); return;
    }
}

[[gnu::noinline]] void Machine::otherPortWrite(uint16_t port, uint8_t value, uint64_t t) {
    for (const PortDevice& d : portDevices)
        if (port >= d.first && port <= d.last) return d.write(*this, port, value, t);
}

// ---- the accesses ----
// The cost is spent before a write reaches its device, which is told the time the
// operation began: so the device's work is the access's last step.

// A byte of the window read or written the plain way (vga.h) is one the adapter
// answers: the plain paths are decided only while it decodes the window. So the adapter
// is asked first, and the decode is not made again.
template <unsigned Width> inline uint16_t Machine::fetch(uint32_t lo, uint32_t hi) {
    if constexpr (Width == 8) {
        if (inWindow(lo) && vga.readsPlainly()) [[likely]] {
            const uint8_t v = vga.memRead(uint16_t(lo));
            spend(cost::videoByte);
            return v;
        }
    }
    const Route r = route(lo);
    uint16_t v = readByte(r.device, lo);
    uint32_t cycles = r.byteCost;
    if constexpr (Width == 16) {
        const Route h = route(hi);
        v = uint16_t(v | readByte(h.device, hi) << 8);
        cycles = h.device == r.device ? r.wordCost : r.byteCost + h.byteCost;
    }
    spend(cycles);
    return v;
}

template <unsigned Width> inline void Machine::put(uint32_t lo, uint32_t hi, uint16_t value) {
    if constexpr (Width == 8) {
        if (inWindow(lo) && vga.writesPlainly()) [[likely]] {
            spend(cost::videoByte);
            vga.storeByte(uint16_t(lo), uint8_t(value));
            return;
        }
    }
    const Route r = route(lo);
    if constexpr (Width == 8) {
        spend(r.byteCost);
        writeByte(r.device, lo, uint8_t(value));
    } else {
        const Route h = route(hi);
        spend(h.device == r.device ? r.wordCost : r.byteCost + h.byteCost);
        if (r.device == Device::Adapter && h.device == Device::Adapter) {
            // Both in the window: the high byte's offset is the next one, wrapping at 64 KiB.
            vga.storeWords(uint16_t(lo), value, 1);
        } else {
            writeByte(r.device, lo, uint8_t(value));
            writeByte(h.device, hi, uint8_t(value >> 8));
        }
    }
}

template <unsigned Width> inline uint16_t Machine::receive(uint16_t port) {
    const uint64_t t = now_;
    spend(cost::ioAccess);
    uint16_t v = portRead(port, t);
    if constexpr (Width == 16) v = uint16_t(v | portRead(uint16_t(port + 1), t) << 8);
    return v;
}

template <unsigned Width> inline void Machine::send(uint16_t port, uint16_t value) {
    const uint64_t t = now_;
    spend(cost::ioAccess);
    portWrite(port, uint8_t(value), t);
    if constexpr (Width == 16) portWrite(uint16_t(port + 1), uint8_t(value >> 8), t);
}

// The same with the trace on: after each byte the adapter says what it reached. The
// other chips record their writes as they decode them.
template <unsigned Width> void Machine::tracedSend(uint16_t port, uint16_t value) {
    const uint64_t t = now_;
    spend(cost::ioAccess);
    for (unsigned i = 0; i < Width / 8; ++i) {
        const auto p = uint16_t(port + i);
        const auto byte = uint8_t(value >> (8 * i));
        portWrite(p, byte, t);
        if (adapterPort(p)) vga.traceWrite(p, byte, t);
    }
}

// ---- the operations: quiet inline, attended out of line ----

// Only a machine's bus is ever quiet: the stand-in's limit is 0.
inline Machine& Bus::quietMachine() {
    assert(this != &standIn_);
    return static_cast<Machine&>(*this);
}

inline Machine& Bus::runningMachine() {
    if (this == &standIn_) [[unlikely]]
        Machine::noMachine();
    return static_cast<Machine&>(*this);
}

// An operation is counted once it is known to be a machine's.
template <unsigned Width> inline uint16_t Bus::load(uint32_t lo, uint32_t hi) {
    if (!quiet()) [[unlikely]]
        return attendedLoad<Width>(lo, hi);
    ++ops_;
    return quietMachine().fetch<Width>(lo, hi);
}

template <unsigned Width> inline void Bus::store(uint32_t lo, uint32_t hi, uint16_t value) {
    if (!quiet()) [[unlikely]]
        return attendedStore<Width>(lo, hi, value);
    ++ops_;
    quietMachine().put<Width>(lo, hi, value);
}

template <unsigned Width> inline uint16_t Bus::input(uint16_t port) {
    if (!quiet()) [[unlikely]]
        return attendedInput<Width>(port);
    ++ops_;
    return quietMachine().receive<Width>(port);
}

template <unsigned Width> inline void Bus::output(uint16_t port, uint16_t value) {
    if (!quiet()) [[unlikely]]
        return attendedOutput<Width>(port, value);
    ++ops_;
    quietMachine().send<Width>(port, value);
}

// The run-time library's operations. Their quiet path is taken inline into the
// library's calls, and with them into system code (runtime.cpp).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wattributes"
[[gnu::always_inline]] uint8_t Bus::in(uint16_t port) { return uint8_t(input<8>(port)); }
[[gnu::always_inline]] void Bus::out(uint16_t port, uint8_t value) { output<8>(port, value); }
[[gnu::always_inline]] uint16_t Bus::inWord(uint16_t port) { return input<16>(port); }
[[gnu::always_inline]] void Bus::outWord(uint16_t port, uint16_t value) { output<16>(port, value); }
[[gnu::always_inline]] uint8_t Bus::read8(uint32_t address) { return uint8_t(load<8>(address, address)); }
[[gnu::always_inline]] void Bus::write8(uint32_t address, uint8_t value) { store<8>(address, address, value); }
[[gnu::always_inline]] uint16_t Bus::read16(uint16_t seg, uint16_t off) {
    return load<16>(linear(seg, off), linear(seg, uint16_t(off + 1)));
}
[[gnu::always_inline]] void Bus::write16(uint16_t seg, uint16_t off, uint16_t value) {
    store<16>(linear(seg, off), linear(seg, uint16_t(off + 1)), value);
}
#pragma GCC diagnostic pop

// Taking a begun line early is taking it as it would have been taken later: nothing
// that it shows has been written since it began, or the write would have taken it
// first. So the beam takes every begun line here, and until the next line begins no
// write can reach a line that has begun.
[[gnu::noinline]] void Machine::attend() {
    if (now_ >= due_) serviceBeforeOp();
    vga.catchUp(now_);
    refreshQuiet();
}

template <unsigned Width> [[gnu::noinline]] uint16_t Bus::attendedLoad(uint32_t lo, uint32_t hi) {
    Machine& m = runningMachine();
    ++ops_;
    m.attend();
    const uint64_t t = now_;
    const uint16_t v = m.fetch<Width>(lo, hi);
    m.trace.bus(t, Record::Read, lo, v, Width, uint32_t(now_ - t));
    return v;
}

template <unsigned Width> [[gnu::noinline]] void Bus::attendedStore(uint32_t lo, uint32_t hi, uint16_t value) {
    Machine& m = runningMachine();
    ++ops_;
    m.attend();
    const uint64_t t = now_;
    m.put<Width>(lo, hi, value);
    m.trace.bus(t, Record::Write, lo, value, Width, uint32_t(now_ - t));
}

template <unsigned Width> [[gnu::noinline]] uint16_t Bus::attendedInput(uint16_t port) {
    Machine& m = runningMachine();
    ++ops_;
    m.attend();
    const uint64_t t = now_;
    const uint16_t v = m.receive<Width>(port);
    m.trace.bus(t, Record::In, port, v, Width, cost::ioAccess);
    return v;
}

template <unsigned Width> [[gnu::noinline]] void Bus::attendedOutput(uint16_t port, uint16_t value) {
    Machine& m = runningMachine();
    ++ops_;
    m.attend();
    m.trace.bus(now_, Record::Out, port, value, Width, cost::ioAccess);
    if (m.trace.enabled) [[unlikely]]
        m.tracedSend<Width>(port, value);
    else
        m.send<Width>(port, value);
}

// ---- the batched paths ----

// The first tick at which something can happen before an operation: 0 when it may
// already be so (an interrupt is pending, a test's raise is armed) or when every
// access is to be made singly.
uint64_t Machine::quietLimit() const { return fastPaths ? due_ : 0; }

// Between two stores of a string instruction nothing can happen unless an event falls
// due, the beam begins a line that may show the stores, an interrupt is pending, the
// pacer wants the time or a test hook counts down. Up to the first such point the
// stores into video memory are made in one go, at the same times and with the same
// operation count as one by one; the store at that point goes the ordinary way.
size_t Machine::quietStores(uint16_t seg, uint16_t off, size_t count) {
    constexpr uint32_t each = 2 * cost::videoByte;
    const uint32_t first = linear(seg, off);
    if (!fastPaths || route(first).device != Device::Adapter) return 0;
    // Inside one segment and one 64 KiB window, without wrapping.
    size_t n = std::min<size_t>(count, (0x10000 - off) / 2);
    n = std::min<size_t>(n, (0xB0000 - first) / 2);
    if (n == 0 || now_ >= due_) return 0;
    // The common case, a short run: the last store begins before anything is due and
    // before the next line begins.
    if (now_ + (n - 1) * each < quiet_) return n;
    if (raiseAt_ > ops_) n = std::min<size_t>(n, raiseAt_ - ops_ - 1);
    // Nothing is due, so no frame ends here: the lines that have begun are taken as
    // they would be by the first store that a begun line could show.
    vga.catchUp(now_);
    const bool shown = vga.beamMayRead(uint16_t(first), uint32_t(2 * n));
    const uint64_t limit = shown ? std::min(due_, vga.nextLineStart()) : due_;
    return std::min<size_t>(n, size_t((limit - now_ - 1) / each + 1));
}

// Taken inline into the run-time's fills, as the quiet operations are: most runs the
// demo stores are one or two words of a colour, the middle of a drawn span, inside the
// window and its segment, every store beginning before anything is due and before the
// next line begins (quiet_ is 0 while the trace is on, and on the stand-in).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wattributes"
[[gnu::always_inline]] void Bus::storeWords(uint16_t seg, uint16_t off, uint16_t value, size_t count) {
    constexpr uint32_t each = 2 * cost::videoByte;
    const uint32_t first = linear(seg, off);
    if (count - 1 < 2 && now_ + (count - 1) * each < quiet_) [[likely]] {
        Machine& m = quietMachine();
        if (m.fastPaths && inWindow(first) && off <= 0xFFFC && uint16_t(first) <= 0xFFFC &&
            m.vga.storeColourWords(uint16_t(first), value, count)) [[likely]] {
            ops_ += count;
            now_ += count * each;
            return;
        }
    }
    storeRun(seg, off, value, count);
}
#pragma GCC diagnostic pop

[[gnu::noinline]] void Bus::storeRun(uint16_t seg, uint16_t off, uint16_t value, size_t count) {
    runningMachine().storeRunOnMachine(seg, off, value, count);
}

// Any other run. The common case, a span: inside the window and its segment, every store
// beginning before anything is due and before the next line begins.
void Machine::storeRunOnMachine(uint16_t seg, uint16_t off, uint16_t value, size_t count) {
    constexpr uint32_t each = 2 * cost::videoByte;
    const uint32_t first = linear(seg, off);
    if (fastPaths && count && inWindow(first) && vga.decodes() && off <= 0x10000 - 2 * count &&
        first + 2 * count <= 0xB0000 && now_ + (count - 1) * each < quiet_) [[likely]] {
        vga.storeWords(uint16_t(first), value, count);
        ops_ += count;
        now_ += count * each;
        return;
    }
    storeWordsInParts(seg, off, value, count);
}

// The stores up to each point at which something can happen in one go, the one at it
// the ordinary way.
void Machine::storeWordsInParts(uint16_t seg, uint16_t off, uint16_t value, size_t count) {
    constexpr uint32_t each = 2 * cost::videoByte;
    while (count) {
        if (size_t n = quietStores(seg, off, count)) {
            if (trace.enabled) [[unlikely]]
                for (size_t i = 0; i < n; ++i)
                    trace.bus(now_ + i * each, Record::Write, linear(seg, uint16_t(off + 2 * i)), value, 16, each);
            vga.storeWords(uint16_t(linear(seg, off)), value, n);
            ops_ += n;
            now_ += n * each;
            off = uint16_t(off + 2 * n);
            count -= n;
            continue;
        }
        write16(seg, off, value);
        off = uint16_t(off + 2);
        --count;
    }
    // The limit worked out afresh, as an attended operation leaves it: else a stream of
    // runs after a line's start would all come this way until some other operation. It
    // keeps to its bounds: a line begun during a run and not yet taken keeps it at or
    // below the clock, and so does a deadline passed.
    refreshQuiet();
}

// Input status is a function of the beam's position alone: bit 0 changes within each
// line, bit 3 (the vertical retrace) only where the retrace begins and ends. After a
// read that did not end the loop, the reads before the bits the loop looks at can next
// change, or anything else can happen, end it no more: they are counted, timed and
// traced (with the status each reads) without being made.
uint8_t Machine::inUntil(uint16_t port, uint8_t mask, uint8_t want) {
    const bool status = port == 0x3DA; // the colour input status; the adapter decodes no other
    for (;;) {
        const uint8_t v = in(port);
        if ((v & mask) == want) return v;
        if (!status) continue;
        const uint64_t readAt = now_ - cost::ioAccess; // in() ends with the read's own time
        uint64_t limit = std::min(quietLimit(), vga.statusSteadyUntil(readAt, mask));
        uint64_t n = limit > now_ ? (limit - now_ - 1) / cost::ioAccess + 1 : 0;
        if (raiseAt_ > ops_) n = std::min<uint64_t>(n, raiseAt_ - ops_ - 1);
        if (trace.enabled) [[unlikely]]
            for (uint64_t i = 0; i < n; ++i) {
                const uint64_t t = now_ + i * cost::ioAccess;
                trace.bus(t, Record::In, port, vga.inputStatus(t), 8, cost::ioAccess);
            }
        ops_ += n;
        now_ += n * cost::ioAccess;
    }
}

} // namespace pc
