// The run-time library on a real PC under DOS: software interrupts through the vector
// table, vectors and memory through DOS, far fills and copies as string instructions,
// the far call into a far procedure of the program. The streams are in streams.cpp.
#include "pc/runtime.h"

#include "dos/dos.h"

extern "C" uint16_t dosInterrupt(int n, dos::Regs* r);
extern "C" void dosInterruptEntry0();
extern "C" void dosInterruptEntry1();
// The compiled handler of each interrupt entry.
extern "C" InterruptHandler dosHandlers[2];
volatile uint16_t dosInterruptDepth = 0;
InterruptHandler dosHandlers[2];

namespace dos {

uint16_t interrupt(int n, Regs& r) { return dosInterrupt(n, &r); }

uint16_t dataSegment() {
    uint16_t s;
    asm volatile("movw %%ds, %0" : "=r"(s));
    return s;
}
uint16_t codeSegment() {
    uint16_t s;
    asm volatile("movw %%cs, %0" : "=r"(s));
    return s;
}

Regs regsWithOurSegments() {
    Regs r{};
    r.ds = r.es = dataSegment();
    return r;
}

} // namespace dos

uint16_t int86(int n, const REGS* in, REGS* out) {
    dos::Regs r = dos::regsWithOurSegments();
    r.ax = in->x.ax;
    r.bx = in->x.bx;
    r.cx = in->x.cx;
    r.dx = in->x.dx;
    r.si = in->x.si;
    r.di = in->x.di;
    dos::interrupt(n, r);
    out->x = {r.ax, r.bx, r.cx, r.dx, r.si, r.di, uint16_t(r.flags & flagCarry), r.flags};
    return r.ax;
}

// ---- vectors (DOS int 21h AH = 35h / 25h) ----

FarProc getvect(int n) {
    dos::Regs r = dos::regsWithOurSegments();
    r.ax = uint16_t(0x3500 | (n & 0xFF));
    dos::interrupt(0x21, r);
    return {r.bx, r.es};
}

void setvect(int n, FarProc handler) {
    dos::Regs r = dos::regsWithOurSegments();
    r.ax = uint16_t(0x2500 | (n & 0xFF));
    r.dx = handler.off;
    r.ds = handler.seg;
    dos::interrupt(0x21, r);
}

namespace {

// The system timer's handler runs under a guard. Counts shorter than the raster handler
// make IRQ 0 come again while it runs, and it nests a level deeper every time: on a
// real PC the stack runs down into the program and the PC hangs with the timer still
// racing, deaf to the keyboard. Deeper than this, an interrupt is not handed on: the
// 8259 has its end of interrupt and channel 0 the slowest count, so that the handlers
// below it finish, the frame loop comes round to its key check, and a key ends the demo
// and gives the timer back as always. Counts that nest a level or two and recover
// (the split phase inside the bottom phase) never come near it.
constexpr uint8_t maxTimerNesting = 8;
InterruptHandler timerHandler;
uint8_t timerNesting; // only this handler's nesting changes it

void guardedTimer() {
    if (timerNesting >= maxTimerNesting) {
        outp(0x43, 0x34); // interrupts are off in here: the three bytes go as one
        outp(0x40, 0x00);
        outp(0x40, 0x00);
        outp(0x20, 0x20);
        return;
    }
    ++timerNesting;
    timerHandler();
    --timerNesting;
}

} // namespace

// A handler of this program is entered through an interrupt entry of its own, which
// gives it the program's segments and stack. The same handler keeps its entry.
void setvect(int n, InterruptHandler h) {
    static void (*const entries[])() = {dosInterruptEntry0, dosInterruptEntry1};
    if (n == 8) {
        timerHandler = h;
        h = guardedTimer;
    }
    unsigned slot = 0;
    while (slot < 2 && dosHandlers[slot] && dosHandlers[slot] != h) ++slot;
    if (slot == 2) {
        dos::print("egatorus: no interrupt entry left\r\n");
        dos::exit(255);
    }
    dosHandlers[slot] = h;
    setvect(n, FarProc{uint16_t(reinterpret_cast<uintptr_t>(entries[slot])), dos::codeSegment()});
}

// ---- far memory ----

namespace {

// REP STOSW / REP MOVSW with 16-bit addresses, so that an offset wraps inside its
// segment as on the 8086. At most 0x8000 words a time: a whole segment.
void storeWords(uint16_t seg, uint16_t off, uint16_t value, uint16_t words) {
    asm volatile("pushw %%es\n\tmovw %w3, %%es\n\trep stosw %%ax, %%es:(%%di)\n\tpopw %%es"
                 : "+D"(off), "+c"(words)
                 : "a"(value), "r"(seg)
                 : "memory");
}
void moveWords(uint16_t dseg, uint16_t doff, uint16_t sseg, uint16_t soff, uint16_t words) {
    asm volatile("pushw %%ds\n\tpushw %%es\n\tmovw %w3, %%es\n\tmovw %w4, %%ds\n\t"
                 "rep movsw %%ds:(%%si), %%es:(%%di)\n\tpopw %%es\n\tpopw %%ds"
                 : "+D"(doff), "+S"(soff), "+c"(words)
                 : "r"(dseg), "r"(sseg)
                 : "memory");
}

void copy(uint16_t dseg, uint16_t doff, uint16_t sseg, uint16_t soff, size_t n) {
    size_t words = n / 2;
    while (words) {
        uint16_t chunk = words > 0x8000 ? 0x8000 : uint16_t(words);
        moveWords(dseg, doff, sseg, soff, chunk);
        doff = uint16_t(doff + 2u * chunk);
        soff = uint16_t(soff + 2u * chunk);
        words -= chunk;
    }
    if (n & 1) pc::farWrite8(dseg, doff, pc::farRead8(sseg, soff));
}

uint16_t nearOffset(const void* p) { return uint16_t(uintptr_t(p)); }

} // namespace

void fmemsetw(Far<void> dst, uint16_t value, size_t words) {
    uint16_t off = dst.off;
    while (words) {
        uint16_t chunk = words > 0x8000 ? 0x8000 : uint16_t(words);
        storeWords(dst.seg, off, value, chunk);
        off = uint16_t(off + 2u * chunk);
        words -= chunk;
    }
}

void fmemset(Far<void> dst, int value, size_t n) {
    uint8_t b = uint8_t(value);
    fmemsetw(dst, uint16_t(b | b << 8), n / 2);
    if (n & 1) pc::farWrite8(dst.seg, uint16_t(dst.off + (n & ~size_t(1))), b);
}

void fmemcpy(Far<void> dst, const void* src, size_t n) {
    copy(dst.seg, dst.off, dos::dataSegment(), nearOffset(src), n);
}
void fmemcpy(void* dst, Far<void> src, size_t n) { copy(dos::dataSegment(), nearOffset(dst), src.seg, src.off, n); }
void fmemcpy(Far<void> dst, Far<void> src, size_t n) { copy(dst.seg, dst.off, src.seg, src.off, n); }

// The far heap is DOS's memory: blocks of paragraphs above the program. DOS keeps
// their sizes in paragraphs; the bytes each was asked for are kept here, for farmsize,
// for as many blocks as the program has at once (it has one or two).
namespace {
struct HeapBlock {
    uint16_t seg;
    uint32_t bytes;
};
HeapBlock heapBlocks[8];
} // namespace

Far<void> farmalloc(unsigned long bytes) {
    if (bytes == 0 || bytes > 0xFFFF0ul) return {};
    dos::Regs r = dos::regsWithOurSegments();
    r.ax = 0x4800;
    r.bx = uint16_t((bytes + 15) / 16);
    dos::interrupt(0x21, r);
    if (r.flags & flagCarry) return {};
    for (HeapBlock& b : heapBlocks)
        if (!b.seg) {
            b = {r.ax, uint32_t(bytes)};
            break;
        }
    return Far<void>(r.ax, 0);
}

void farfree(Far<void> block) {
    if (block.off != 0 || block.seg == 0) return;
    for (HeapBlock& b : heapBlocks)
        if (b.seg == block.seg) b = {};
    dos::Regs r = dos::regsWithOurSegments();
    r.ax = 0x4900;
    r.es = block.seg;
    dos::interrupt(0x21, r);
}

unsigned long farmsize(Far<void> block) {
    for (const HeapBlock& b : heapBlocks)
        if (b.seg && b.seg == block.seg) return b.bytes;
    return 0;
}

// ---- far procedures ----

// A far procedure of this program is linked into its one code segment: the call is a
// call, with the registers in a record.
uint16_t farcall(FarProcedure entry, const REGS* in, REGS* out) {
    REGS r = *in;
    entry(r);
    *out = r;
    return r.x.ax;
}

unsigned long farcoreleft() {
    dos::Regs r = dos::regsWithOurSegments();
    r.ax = 0x4800;
    r.bx = 0xFFFF; // never granted: DOS answers with the largest block
    dos::interrupt(0x21, r);
    if (!(r.flags & flagCarry)) { // granted after all: give it back
        dos::Regs f = dos::regsWithOurSegments();
        f.ax = 0x4900;
        f.es = r.ax;
        dos::interrupt(0x21, f);
        return 0xFFFF0ul;
    }
    return uint32_t(r.bx) * 16;
}

// ---- the program image ----

// DOS loads the program afresh for every run: nothing to keep or put back.
NearImage::NearImage(volatile void*, size_t, Release) {}

// The bytes are already in the program's data segment. Where they start on a paragraph
// they are used in place; otherwise they are copied to a block of the far heap.
FarImage::FarImage(uint16_t, const void* data, uint32_t size) {
    const uint16_t off = nearOffset(data);
    if ((off & 15) == 0) {
        segment_ = uint16_t(dos::dataSegment() + off / 16);
        return;
    }
    Far<void> block = farmalloc(size);
    if (!block) {
        dos::print("egatorus: not enough memory\r\n");
        dos::exit(255);
    }
    fmemcpy(block, data, size);
    segment_ = block.seg;
}
