// The machine: the chips, the bus between them and the program, and the one small
// interface through which a host drives it (create, feed keys, run, receive frames).
//
// Time advances only through the bus. Before every platform operation the machine
// brings its events up to the current tick (timer edges, frame starts) and, when the
// interrupt flag is set and the 8259 has a request, runs the handler of its vector
// on the current stack, as the processor would between two instructions.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pc/bios.h"
#include "pc/clock.h"
#include "pc/cpu.h"
#include "pc/memory.h"
#include "pc/pic.h"
#include "pc/pit.h"
#include "pc/rtc.h"
#include "pc/trace.h"
#include "pc/vga/vga.h"

namespace pc {

// Real-time pacing: told the machine's time now and then, it sleeps until the host's
// clock has caught up.
class Pacer {
  public:
    virtual ~Pacer() = default;
    virtual void sync(uint64_t machineTicks) = 0;
};

using Program = int (*)(int argc, char** argv);

struct Chips;

class Machine {
  public:
    explicit Machine(Adapter adapter = Adapter::VGA, Beam beam = Beam::Accelerated);
    ~Machine();
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    // ---- the host's interface ----
    bool pushKey(uint16_t key); // scan code << 8 | ASCII; false when the buffer is full
    void setFrameSink(FrameSink sink) { vga.setSink(std::move(sink)); }
    void setPacer(Pacer* p) {
        pacer_ = p;
        refreshDue();
    }
    // Loads the program image and runs the program's main with argv[0] = its name
    // followed by args; returns its exit code.
    int run(Program program, const std::vector<std::string>& args = {});
    uint64_t now() const { return now_; }

    // ---- test hooks ----
    // Raises IRQ 0 just before the n-th platform operation from now on (1 = the next
    // one); 0 cancels a request that has not come due.
    void raiseIrqBeforeOp(uint64_t n) { raiseAt_ = n ? ops_ + n : 0; }
    uint64_t opCount() const { return ops_; }
    Trace trace;

    // ---- the bus, as the run-time library uses it ----
    // Before every platform operation: count it, bring the events up to now, take a
    // pending interrupt. The common case, nothing due, is a handful of compares.
    void beforeOp() {
        if (++ops_ == raiseAt_ || now_ >= due_ || (cpu.interruptFlag && pic.irr())) serviceBeforeOp();
    }
    void spend(uint32_t ticks) { now_ += ticks; }
    uint8_t in(uint16_t port);
    uint8_t inUntil(uint16_t port, uint8_t mask, uint8_t want); // polls, see inpUntil
    void out(uint16_t port, uint8_t value);
    // One 16-bit I/O operation: the low byte at port, the high byte at port + 1.
    uint16_t inWord(uint16_t port);
    void outWord(uint16_t port, uint16_t value);
    uint8_t read8(uint32_t address);
    void write8(uint32_t address, uint8_t value);
    uint16_t read16(uint16_t seg, uint16_t off);
    void write16(uint16_t seg, uint16_t off, uint16_t value);
    // REP STOSW: count stores of one word from seg:off up, each one bus operation.
    void storeWords(uint16_t seg, uint16_t off, uint16_t value, size_t count);
    void halt();        // HLT: until an interrupt is taken or a keystroke arrives
    void haltForKey();  // the same, as the BIOS's keyboard wait uses it
    void softwareInterrupt(int vector); // INT n through the vector table
    void advanceTo(uint64_t tick);      // jump the clock forward (events on the way)
    uint64_t nextEvent() const;

    static Machine* current() { return current_; }
    [[noreturn]] static void noMachine();

  private:
    friend struct Chips;
    friend Chips chips(Machine& m);
    friend class Bios;
    Memory memory;
    Cpu cpu;
    Pic pic;
    Pit pit;
    Vga vga;
    Rtc rtc;
    Bios bios;

    void serviceBeforeOp();
    uint8_t portRead(uint16_t port, uint64_t t);
    void portWrite(uint16_t port, uint8_t value, uint64_t t);
    uint8_t otherPortRead(uint16_t port, uint64_t t);
    void otherPortWrite(uint16_t port, uint8_t value, uint64_t t);
    void processEvents();
    void dispatchInterrupts();
    void callVector(int vector);
    void pace();
    void refreshDue();
    size_t quietStores(uint16_t seg, uint16_t off, size_t count) const;
    uint64_t quietLimit() const;

    uint64_t now_ = 0;
    uint64_t ops_ = 0;
    uint64_t raiseAt_ = 0;
    uint64_t nextPace_ = 0;
    // The earliest of the timer's next edge, the next frame start and the pacer's next
    // look at the clock, as last worked out. The timer's edge moves only when the
    // timer is written or fires, which the machine does; the frame start only moves
    // later, so a stale value asks for service early, never late.
    uint64_t due_ = 0;
    Pacer* pacer_ = nullptr;
    bool keyArrived_ = false;
    Machine* previous_;
    static Machine* current_;
};

// The chips of a machine, for the run-time library, tests and tools that look inside
// it. A host never does: it sees a machine through pc/pc.h.
struct Chips {
    Memory& memory;
    Cpu& cpu;
    Pic& pic;
    Pit& pit;
    Vga& vga;
    Rtc& rtc;
    Bios& bios;
};
inline Chips chips(Machine& m) { return {m.memory, m.cpu, m.pic, m.pit, m.vga, m.rtc, m.bios}; }

// The machine that the run-time library's calls go to.
inline Machine& machine() {
    if (!Machine::current()) [[unlikely]]
        Machine::noMachine();
    return *Machine::current();
}

} // namespace pc
