// The run-time library that system code calls: ports, the interrupt flag, BIOS and DOS
// calls, far pointers and far memory. It is shaped like a DOS C compiler's, and every
// call is one platform operation of the current machine: it costs bus time, it can be
// preceded by a timer interrupt, and the machine's trace can record it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "pc/phase_name.h"

// ---- ports -------------------------------------------------------------------------

void outp(uint16_t port, uint8_t value);
uint8_t inp(uint16_t port);
// A polling loop, `do v = inp(port); while ((v & mask) != want);`: the same reads at the
// same times, each one bus operation. Returns the last value read.
uint8_t inpUntil(uint16_t port, uint8_t mask, uint8_t want);
// One 16-bit access: the low byte goes to port, the high byte to port + 1.
void outpw(uint16_t port, uint16_t value);
uint16_t inpw(uint16_t port);

// ---- processor -----------------------------------------------------------------------

void disable(); // CLI
void enable();  // STI
void halt();    // HLT: wait for the next interrupt (or the next event of the machine)
void nop();     // NOP, used as an I/O delay between two writes to one port
// How many of the program's interrupt handlers are running, the caller's own among
// them: 0 in the main flow, 1 in a handler that interrupted it, 2 in a handler that
// interrupted another. The program's interrupt entry keeps the count in its data, so
// reading it is no operation of the machine: no time, no interrupt before it.
unsigned interruptDepth();

// ---- naming what the program does ---------------------------------------------------

// The current context (the main flow, or the interrupt being served) does p from here
// on; with a part, p's numbered part (a depth group). These are no operations of the
// machine: they take no time, count for nothing and let no interrupt in before them.
// Only a trace keeps them, for those who watch; the DOS program drops them whole.
void phase(const PhaseName& p);
void phase(const PhaseName& p, unsigned part);
void mark(const PhaseName& p); // an instant inside the current phase (a face begins)

// ---- software interrupts ---------------------------------------------------------------

struct WORDREGS {
    uint16_t ax, bx, cx, dx, si, di, cflag, flags;
};
struct BYTEREGS {
    uint8_t al, ah, bl, bh, cl, ch, dl, dh;
};
union REGS {
    WORDREGS x;
    BYTEREGS h;
};
inline constexpr uint16_t flagCarry = 0x0001;
inline constexpr uint16_t flagZero = 0x0040;
inline constexpr uint16_t flagInterrupt = 0x0200;

// Raises software interrupt n with the registers of in; stores the registers and the
// flags word after the interrupt into out. Returns AX.
uint16_t int86(int n, const REGS* in, REGS* out);

// ---- interrupt vectors -------------------------------------------------------------------

// A far code address, as it stands in the vector table: offset word, then segment word.
struct FarProc {
    uint16_t off = 0;
    uint16_t seg = 0;
    friend bool operator==(FarProc, FarProc) = default;
};
using InterruptHandler = void (*)();

// ---- far calls ----------------------------------------------------------------------

// A far procedure of the program, as a kit linked with it has one (the music player's
// PLAYER): it takes the caller's registers and leaves its results in them.
using FarProcedure = void (*)(REGS& r);
// CALL FAR with the registers of in; the registers and flags the callee leaves go to
// out. Returns AX. An address with nothing behind it returns at once.
uint16_t farcall(FarProc entry, const REGS* in, REGS* out);
uint16_t farcall(FarProcedure entry, const REGS* in, REGS* out);

FarProc getvect(int n);                  // DOS int 21h AH = 35h
void setvect(int n, FarProc handler);    // DOS int 21h AH = 25h
void setvect(int n, InterruptHandler h); // the same, with a handler of this program

// ---- far memory --------------------------------------------------------------------------

namespace pc {
uint8_t farRead8(uint16_t seg, uint16_t off);
void farWrite8(uint16_t seg, uint16_t off, uint8_t value);
uint16_t farRead16(uint16_t seg, uint16_t off);
void farWrite16(uint16_t seg, uint16_t off, uint16_t value);

template <class T> T farLoad(uint16_t seg, uint16_t off) {
    static_assert(std::is_integral_v<T> && (sizeof(T) == 1 || sizeof(T) == 2 || sizeof(T) == 4));
    if constexpr (sizeof(T) == 1) {
        return static_cast<T>(farRead8(seg, off));
    } else if constexpr (sizeof(T) == 2) {
        return static_cast<T>(farRead16(seg, off));
    } else {
        // A 16-bit bus: two word cycles, low word first, each wrapping in the segment.
        uint32_t lo = farRead16(seg, off);
        uint32_t hi = farRead16(seg, static_cast<uint16_t>(off + 2));
        return static_cast<T>(lo | (hi << 16));
    }
}
template <class T> void farStore(uint16_t seg, uint16_t off, T value) {
    static_assert(std::is_integral_v<T> && (sizeof(T) == 1 || sizeof(T) == 2 || sizeof(T) == 4));
    if constexpr (sizeof(T) == 1) {
        farWrite8(seg, off, static_cast<uint8_t>(value));
    } else if constexpr (sizeof(T) == 2) {
        farWrite16(seg, off, static_cast<uint16_t>(value));
    } else {
        auto v = static_cast<uint32_t>(value);
        farWrite16(seg, off, static_cast<uint16_t>(v));
        farWrite16(seg, static_cast<uint16_t>(off + 2), static_cast<uint16_t>(v >> 16));
    }
}
} // namespace pc

// A reference to one far object: reading it is a load, assigning it a store.
template <class T> class FarRef {
  public:
    FarRef(uint16_t seg, uint16_t off) : seg_(seg), off_(off) {}
    operator T() const { return pc::farLoad<T>(seg_, off_); }
    FarRef& operator=(T v) {
        pc::farStore<T>(seg_, off_, v);
        return *this;
    }
    FarRef& operator=(const FarRef& o) { return *this = static_cast<T>(o); }
    FarRef& operator+=(T v) { return *this = static_cast<T>(static_cast<T>(*this) + v); }
    FarRef& operator-=(T v) { return *this = static_cast<T>(static_cast<T>(*this) - v); }
    FarRef& operator|=(T v) { return *this = static_cast<T>(static_cast<T>(*this) | v); }
    FarRef& operator&=(T v) { return *this = static_cast<T>(static_cast<T>(*this) & v); }
    FarRef& operator^=(T v) { return *this = static_cast<T>(static_cast<T>(*this) ^ v); }

  private:
    uint16_t seg_, off_;
};

// A segment:offset pointer. Offset arithmetic is 16-bit and wraps inside the segment,
// as on the real processor; the layout is the real one (offset word, then segment word).
template <class T> struct Far {
    uint16_t off = 0;
    uint16_t seg = 0;

    constexpr Far() = default;
    constexpr Far(uint16_t segment, uint16_t offset) : off(offset), seg(segment) {}
    template <class U> constexpr explicit Far(Far<U> other) : off(other.off), seg(other.seg) {}

    static constexpr uint16_t step = std::is_void_v<T> ? 1 : sizeof(std::conditional_t<std::is_void_v<T>, char, T>);

    FarRef<T> operator*() const requires(!std::is_void_v<T>) { return FarRef<T>(seg, off); }
    FarRef<T> operator[](long i) const requires(!std::is_void_v<T>) {
        return FarRef<T>(seg, static_cast<uint16_t>(off + static_cast<uint32_t>(i) * step));
    }
    constexpr Far operator+(long i) const {
        return Far(seg, static_cast<uint16_t>(off + static_cast<uint32_t>(i) * step));
    }
    constexpr Far operator-(long i) const {
        return Far(seg, static_cast<uint16_t>(off - static_cast<uint32_t>(i) * step));
    }
    constexpr Far& operator+=(long i) { return *this = *this + i; }
    constexpr Far& operator-=(long i) { return *this = *this - i; }
    constexpr Far& operator++() { return *this += 1; }
    constexpr Far operator++(int) {
        Far old = *this;
        *this += 1;
        return old;
    }
    constexpr Far& operator--() { return *this -= 1; }
    constexpr Far operator--(int) {
        Far old = *this;
        *this -= 1;
        return old;
    }
    constexpr explicit operator bool() const { return off != 0 || seg != 0; }
    friend constexpr bool operator==(Far a, Far b) { return a.off == b.off && a.seg == b.seg; }
};

template <class T = void> constexpr Far<T> MK_FP(uint16_t seg, uint16_t off) { return Far<T>(seg, off); }
template <class T> constexpr uint16_t FP_SEG(Far<T> p) { return p.seg; }
template <class T> constexpr uint16_t FP_OFF(Far<T> p) { return p.off; }
template <class U, class T> constexpr Far<U> far_cast(Far<T> p) { return Far<U>(p); }

// Far fill and copy, as the run-time's string instructions do them: 16-bit words from
// the start (REP STOSW / REP MOVSW), then one byte if the count is odd. Every word is
// one bus operation, so an interrupt can fall between any two of them.
void fmemset(Far<void> dst, int value, size_t n);
void fmemsetw(Far<void> dst, uint16_t value, size_t words); // REP STOSW of one word
void fmemcpy(Far<void> dst, const void* src, size_t n);     // near to far
void fmemcpy(void* dst, Far<void> src, size_t n);           // far to near
void fmemcpy(Far<void> dst, Far<void> src, size_t n);       // far to far

// The far heap: conventional memory above the program, below the video memory at
// segment 0xA000. A block starts at offset 0 of its own segment. Returns null when the
// request does not fit (it never reaches the host's allocator).
Far<void> farmalloc(unsigned long bytes);
void farfree(Far<void> block);
unsigned long farcoreleft();
// The far heap's own record of a block: the bytes asked for when the block at
// block's segment was allocated, or 0 when no block of the far heap starts there.
unsigned long farmsize(Far<void> block);

// ---- streams ----------------------------------------------------------------------------

// The run-time's buffered file streams over DOS (int 21h open, seek, read, close). A
// stream reads into near memory only. Only reading is served: the mode is "rb" or "r".
namespace dos {
struct FILE;
inline constexpr int seekSet = 0, seekCur = 1, seekEnd = 2;
FILE* fopen(const char* name, const char* mode);                // null when it cannot be opened
int fseek(FILE* f, long offset, int origin);                    // 0, or -1
long ftell(FILE* f);                                            // -1 for no stream
size_t fread(void* buffer, size_t size, size_t count, FILE* f); // whole items read
int fclose(FILE* f);                                            // 0, or -1 (EOF)
} // namespace dos

// ---- the program image ---------------------------------------------------------------

// Initialised far data of the program image: the bytes are placed at segment:0 of the
// machine's memory when the program is loaded, as the DOS loader places a far data
// segment. Declare one at namespace scope next to the table it holds. Where the
// program's own image cannot leave that segment free (a real DOS loads the program
// wherever memory is free), the bytes are placed elsewhere: segment() tells where.
class FarImage {
  public:
    FarImage(uint16_t segment, const void* data, uint32_t size);
    uint16_t segment() const { return segment_; }

  private:
    uint16_t segment_;
};

// An initialised variable of the program image. Declared at namespace scope right after
// the variable's definition, it keeps the bytes the variable holds then (its constant
// initialiser: every such variable must have one) and puts them back whenever the
// program is loaded. A variable that comes to own memory during a run names how to give
// it back; that is done first, as DOS takes back the memory of a program that ended.
// Where DOS loads a fresh image for every run, this has nothing to do.
struct NearImage {
    using Release = void (*)(void* variable);
    NearImage(volatile void* variable, size_t size, Release release = nullptr);
};

// The platform's inline part: on a real PC the ports, the interrupt flag and far memory
// are single instructions, and the build that makes the DOS program supplies them here.
#if defined(EGATORUS_DOS)
#include "dos/inline.h"
#endif
