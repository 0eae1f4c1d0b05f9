// The run-time's single-instruction operations on a real PC, for the DOS program. The
// code runs in real mode with 32-bit operand and address prefixes (a 386 or later):
// every near address is an offset into the one data segment (DS = SS = ES), so an
// address register is always given with its high word clear. Far memory is reached
// through FS, which no compiled code uses and the interrupt entry saves and restores.
// Every asm is volatile and clobbers memory: a port access, a far access and the
// interrupt flag stay in program order with each other and with near memory.
#pragma once

#include <cstdint>

inline void outp(uint16_t port, uint8_t value) { asm volatile("outb %b0, %w1" : : "a"(value), "Nd"(port) : "memory"); }
inline uint8_t inp(uint16_t port) {
    uint8_t v;
    asm volatile("inb %w1, %b0" : "=a"(v) : "Nd"(port) : "memory");
    return v;
}
inline uint8_t inpUntil(uint16_t port, uint8_t mask, uint8_t want) {
    uint8_t v;
    do v = inp(port);
    while ((v & mask) != want);
    return v;
}
inline void outpw(uint16_t port, uint16_t value) {
    asm volatile("outw %w0, %w1" : : "a"(value), "Nd"(port) : "memory");
}
inline uint16_t inpw(uint16_t port) {
    uint16_t v;
    asm volatile("inw %w1, %w0" : "=a"(v) : "Nd"(port) : "memory");
    return v;
}

inline void disable() { asm volatile("cli" : : : "memory"); }
// Names are for a machine that watches; here nothing does, and they are compiled away.
inline void phase(const PhaseName&) {}
inline void phase(const PhaseName&, unsigned) {}
inline void mark(const PhaseName&) {}
inline void enable() { asm volatile("sti" : : : "memory"); }
// Counted by the interrupt entry (entry.S) around each handler it runs.
extern "C" volatile uint16_t dosInterruptDepth;
inline unsigned interruptDepth() { return dosInterruptDepth; }
inline void halt() { asm volatile("hlt" : : : "memory"); }
inline void nop() { asm volatile("nop" : : : "memory"); }

namespace pc {
inline uint8_t farRead8(uint16_t seg, uint16_t off) {
    uint8_t v;
    asm volatile("movw %w1, %%fs\n\tmovb %%fs:(%2), %0" : "=q"(v) : "r"(seg), "r"(uint32_t(off)) : "memory");
    return v;
}
inline void farWrite8(uint16_t seg, uint16_t off, uint8_t value) {
    asm volatile("movw %w0, %%fs\n\tmovb %2, %%fs:(%1)" : : "r"(seg), "r"(uint32_t(off)), "q"(value) : "memory");
}
// A word at offset 0xFFFF would run past the segment's limit and fault; as on the
// 8086, its high byte is taken from offset 0 instead.
inline uint16_t farRead16(uint16_t seg, uint16_t off) {
    if (off == 0xFFFF) return uint16_t(farRead8(seg, off) | farRead8(seg, 0) << 8);
    uint16_t v;
    asm volatile("movw %w1, %%fs\n\tmovw %%fs:(%2), %0" : "=r"(v) : "r"(seg), "r"(uint32_t(off)) : "memory");
    return v;
}
inline void farWrite16(uint16_t seg, uint16_t off, uint16_t value) {
    if (off == 0xFFFF) {
        farWrite8(seg, off, uint8_t(value));
        farWrite8(seg, 0, uint8_t(value >> 8));
        return;
    }
    asm volatile("movw %w0, %%fs\n\tmovw %2, %%fs:(%1)" : : "r"(seg), "r"(uint32_t(off)), "r"(value) : "memory");
}
} // namespace pc
