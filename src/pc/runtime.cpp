// The run-time library: every call is one operation on the current machine's bus.
#include "pc/runtime.h"

#include <cstring>

#include "pc/machine.h"

using pc::bus;
using pc::machine;

// The ports and far memory are nearly every operation system code makes. Their quiet
// path is a handful of instructions, so the programs linked for speed take it inline
// into system code at link time; the attended path stays out of line. (GCC says such
// a function might not be inlined: in a build without link-time optimisation it is
// an ordinary call.)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wattributes"
[[gnu::always_inline]] void outp(uint16_t port, uint8_t value) { bus().out(port, value); }
[[gnu::always_inline]] uint8_t inp(uint16_t port) { return bus().in(port); }
[[gnu::always_inline]] void outpw(uint16_t port, uint16_t value) { bus().outWord(port, value); }
[[gnu::always_inline]] uint16_t inpw(uint16_t port) { return bus().inWord(port); }

namespace pc {
[[gnu::always_inline]] uint8_t farRead8(uint16_t seg, uint16_t off) { return bus().read8(linear(seg, off)); }
[[gnu::always_inline]] void farWrite8(uint16_t seg, uint16_t off, uint8_t v) { bus().write8(linear(seg, off), v); }
[[gnu::always_inline]] uint16_t farRead16(uint16_t seg, uint16_t off) { return bus().read16(seg, off); }
[[gnu::always_inline]] void farWrite16(uint16_t seg, uint16_t off, uint16_t v) { bus().write16(seg, off, v); }
} // namespace pc
// REP STOSW: the spans the demo fills are mostly a word or two.
[[gnu::always_inline]] void fmemsetw(Far<void> dst, uint16_t value, size_t words) {
    bus().storeWords(dst.seg, dst.off, value, words);
}
#pragma GCC diagnostic pop

uint8_t inpUntil(uint16_t port, uint8_t mask, uint8_t want) { return machine().inUntil(port, mask, want); }

void disable() {
    pc::Machine& m = machine();
    m.beforeOp();
    m.setInterruptFlag(false);
    m.spend(pc::cost::cpuOp);
}

void enable() {
    pc::Machine& m = machine();
    m.beforeOp();
    m.setInterruptFlag(true);
    m.spend(pc::cost::cpuOp);
}

void halt() { machine().halt(); }

unsigned interruptDepth() { return machine().handlersRunning(); }

void nop() {
    pc::Machine& m = machine();
    m.beforeOp();
    m.spend(pc::cost::cpuOp);
}

// ---- naming ----

void phase(const PhaseName& p) {
    pc::Machine& m = machine();
    m.trace.named(m.now(), pc::Record::Phase, p);
}

void phase(const PhaseName& p, unsigned part) {
    pc::Machine& m = machine();
    m.trace.named(m.now(), pc::Record::Phase, p, part, true);
}

void mark(const PhaseName& p) {
    pc::Machine& m = machine();
    m.trace.named(m.now(), pc::Record::Mark, p);
}

uint16_t int86(int n, const REGS* in, REGS* out) {
    pc::Machine& m = machine();
    m.beforeOp();
    REGS r = *in;
    m.trace.bus(m.now(), pc::Record::Int, uint32_t(n), r.x.ax, 16, pc::cost::softInterrupt);
    m.spend(pc::cost::softInterrupt);
    r.x.flags = uint16_t((in->x.flags & ~flagInterrupt) | (pc::chips(m).cpu.interruptFlag ? flagInterrupt : 0));
    pc::chips(m).bios.interrupt(n & 0xFF, r);
    r.x.cflag = r.x.flags & flagCarry;
    *out = r;
    return r.x.ax;
}

// ---- vectors (DOS int 21h AH = 35h / 25h) ----

FarProc getvect(int n) {
    pc::Machine& m = machine();
    m.beforeOp();
    m.spend(pc::cost::softInterrupt);
    uint32_t a = uint32_t(n & 0xFF) * 4;
    return {uint16_t(pc::chips(m).memory.read(a) | pc::chips(m).memory.read(a + 1) << 8),
            uint16_t(pc::chips(m).memory.read(a + 2) | pc::chips(m).memory.read(a + 3) << 8)};
}

void setvect(int n, FarProc p) {
    pc::Machine& m = machine();
    m.beforeOp();
    m.spend(pc::cost::softInterrupt);
    // DOS writes the vector with interrupts off, so no interrupt sees half of it.
    uint32_t a = uint32_t(n & 0xFF) * 4;
    pc::chips(m).memory.write(a, uint8_t(p.off));
    pc::chips(m).memory.write(a + 1, uint8_t(p.off >> 8));
    pc::chips(m).memory.write(a + 2, uint8_t(p.seg));
    pc::chips(m).memory.write(a + 3, uint8_t(p.seg >> 8));
}

void setvect(int n, InterruptHandler h) { setvect(n, pc::chips(machine()).cpu.registerHandler(h)); }

// ---- far memory ----

void fmemset(Far<void> dst, int value, size_t n) {
    pc::Bus& m = bus();
    uint8_t b = uint8_t(value);
    uint16_t w = uint16_t(b | b << 8);
    m.storeWords(dst.seg, dst.off, w, n / 2);
    if (n & 1) m.write8(pc::linear(dst.seg, uint16_t(dst.off + (n & ~size_t(1)))), b);
}

void fmemcpy(Far<void> dst, const void* src, size_t n) {
    const uint8_t* s = static_cast<const uint8_t*>(src);
    uint16_t off = dst.off;
    size_t i = 0;
    for (; i + 2 <= n; i += 2, off = uint16_t(off + 2)) pc::farWrite16(dst.seg, off, uint16_t(s[i] | s[i + 1] << 8));
    if (i < n) pc::farWrite8(dst.seg, off, s[i]);
}

void fmemcpy(void* dst, Far<void> src, size_t n) {
    uint8_t* d = static_cast<uint8_t*>(dst);
    uint16_t off = src.off;
    size_t i = 0;
    for (; i + 2 <= n; i += 2, off = uint16_t(off + 2)) {
        uint16_t w = pc::farRead16(src.seg, off);
        d[i] = uint8_t(w);
        d[i + 1] = uint8_t(w >> 8);
    }
    if (i < n) d[i] = pc::farRead8(src.seg, off);
}

void fmemcpy(Far<void> dst, Far<void> src, size_t n) {
    uint16_t so = src.off, doff = dst.off;
    size_t i = 0;
    for (; i + 2 <= n; i += 2, so = uint16_t(so + 2), doff = uint16_t(doff + 2))
        pc::farWrite16(dst.seg, doff, pc::farRead16(src.seg, so));
    if (i < n) pc::farWrite8(dst.seg, doff, pc::farRead8(src.seg, so));
}

Far<void> farmalloc(unsigned long bytes) {
    uint16_t seg = pc::chips(machine()).memory.allocate(bytes);
    return seg ? Far<void>(seg, 0) : Far<void>();
}

void farfree(Far<void> block) {
    if (block.off == 0 && block.seg) pc::chips(machine()).memory.release(block.seg);
}

unsigned long farcoreleft() { return pc::chips(machine()).memory.bytesFree(); }

unsigned long farmsize(Far<void> block) { return pc::chips(machine()).memory.blockBytes(block.seg); }

// ---- far calls ----

uint16_t farcall(FarProc entry, const REGS* in, REGS* out) {
    REGS r = *in;
    machine().farCall(entry, r);
    *out = r;
    return r.x.ax;
}

uint16_t farcall(FarProcedure entry, const REGS* in, REGS* out) {
    return farcall(pc::chips(machine()).cpu.registerProcedure(entry), in, out);
}

// ---- streams ----

// A stream is a token of the machine's DOS, never read as memory here.
namespace {
pc::Dos& dosOf(pc::Machine& m) {
    m.beforeOp();
    m.spend(pc::cost::softInterrupt);
    return pc::chips(m).dos;
}
} // namespace

dos::FILE* dos::fopen(const char* name, const char* mode) {
    pc::Dos& d = dosOf(machine());
    if (!name || !mode || (std::strcmp(mode, "rb") != 0 && std::strcmp(mode, "r") != 0)) return nullptr;
    return static_cast<FILE*>(const_cast<void*>(d.openStream(name)));
}

int dos::fseek(FILE* f, long offset, int origin) {
    pc::Dos& d = dosOf(machine());
    return d.seek(d.handleOf(f), offset, origin) >= 0 ? 0 : -1;
}

long dos::ftell(FILE* f) {
    pc::Dos& d = dosOf(machine());
    return d.seek(d.handleOf(f), 0, seekCur);
}

size_t dos::fread(void* buffer, size_t size, size_t count, FILE* f) {
    pc::Dos& d = dosOf(machine());
    const int h = d.handleOf(f);
    if (h < 0 || !buffer) return 0;
    if (size == 0 || count == 0) { // DOS is still asked, for no bytes; no item comes
        d.read(h, buffer, 0);
        return 0;
    }
    if (count > SIZE_MAX / size) return 0;
    // Whole items only: the bytes of a last, partial item are read but not counted.
    const long got = d.read(h, buffer, size * count);
    return got < 0 ? 0 : size_t(got) / size;
}

int dos::fclose(FILE* f) {
    pc::Dos& d = dosOf(machine());
    return d.closeStream(f) ? 0 : -1;
}
