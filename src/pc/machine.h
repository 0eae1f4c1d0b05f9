// The machine: the chips, the bus between them and the program, and the one small
// interface through which a host drives it (create, feed keys, run, receive frames).
//
// Time advances only through the bus. Before every platform operation the machine
// brings its events up to the current tick (timer edges, frame starts) and, when the
// interrupt flag is set and the 8259 has a request, runs the handler of its vector
// on the current stack, as the processor would between two instructions.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pc/bios.h"
#include "pc/clock.h"
#include "pc/cmos.h"
#include "pc/cpu.h"
#include "pc/dos.h"
#include "pc/memory.h"
#include "pc/opl.h"
#include "pc/pc.h"
#include "pc/pic.h"
#include "pc/pit.h"
#include "pc/rtc.h"
#include "pc/trace.h"
#include "pc/vga/vga.h"

namespace pc {

struct Chips;
class Machine;
class MachineScope;

// The bus: the clock and the limits that every operation looks at first, and the
// operations of the run-time library (bus.cpp). A machine is one. Outside every run and
// scope the run-time's calls reach a stand-in bus whose clock and limits are 0: no
// operation is quiet there, so each goes out of line, where the one check that a
// machine is running is made, and nothing of the stand-in is ever written.
class Bus {
  public:
    Bus(const Bus&) = delete;
    Bus& operator=(const Bus&) = delete;

    // One platform operation each.
    uint8_t in(uint16_t port);
    void out(uint16_t port, uint8_t value);
    // One 16-bit I/O operation: the low byte at port, the high byte at port + 1.
    uint16_t inWord(uint16_t port);
    void outWord(uint16_t port, uint16_t value);
    uint8_t read8(uint32_t address);
    void write8(uint32_t address, uint8_t value);
    // A word's high byte is at the next offset of the segment, wrapping inside it.
    uint16_t read16(uint16_t seg, uint16_t off);
    void write16(uint16_t seg, uint16_t off, uint16_t value);
    // REP STOSW: count stores of one word from seg:off up, each one bus operation.
    void storeWords(uint16_t seg, uint16_t off, uint16_t value, size_t count);

  protected:
    constexpr Bus() = default;
    bool quiet() const { return now_ < quiet_; }

    uint64_t now_ = 0;
    uint64_t ops_ = 0;
    // The earliest deadline, as last worked out; 0 (at once) while an interrupt can be
    // taken, a stop is asked for or a test's raise is armed. The timer's edge and the
    // clock's interrupt move only when their chip is written or fires, which the
    // machine does; the frame start only moves later, so a stale value asks for
    // service early, never late.
    uint64_t due_ = 0;
    // The limit of quiet operations: the earlier of due_ and the start of the next scan
    // line, 0 while the trace is on. Never later than both: lines only move on.
    uint64_t quiet_ = 0;

  private:
    friend class Machine;
    // Each operation is quiet or attended. Quiet: it begins before quiet_, so nothing is
    // due (no event, interrupt, stop, pacer or test hook), no trace is kept and every
    // scan line that has begun is taken, so no line can show what it writes; then the
    // access is made at once, inline, and nothing else happens. Otherwise it is
    // attended, out of line: the machine is served first, the beam takes the lines that
    // have begun, and the trace records the access. Only a machine's bus is ever quiet.
    template <unsigned Width> uint16_t load(uint32_t lo, uint32_t hi);
    template <unsigned Width> void store(uint32_t lo, uint32_t hi, uint16_t value);
    template <unsigned Width> uint16_t input(uint16_t port);
    template <unsigned Width> void output(uint16_t port, uint16_t value);
    template <unsigned Width> uint16_t attendedLoad(uint32_t lo, uint32_t hi);
    template <unsigned Width> void attendedStore(uint32_t lo, uint32_t hi, uint16_t value);
    template <unsigned Width> uint16_t attendedInput(uint16_t port);
    template <unsigned Width> void attendedOutput(uint16_t port, uint16_t value);
    void storeRun(uint16_t seg, uint16_t off, uint16_t value, size_t count);
    Machine& quietMachine();   // this bus, known to be quiet, as its machine
    Machine& runningMachine(); // this bus as its machine; refused for the stand-in
    // The bus of no machine (machine.cpp): constant, so a write to it would fault.
    static const Bus standIn_;
};

class Machine : public Bus {
  public:
    // fm: an AdLib card with its FM chip at 0x388/0x389; without it nothing answers there.
    explicit Machine(Adapter adapter = Adapter::VGA, Beam beam = Beam::Accelerated, bool fm = true);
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
    // followed by args, with this machine current for the span of the run; returns
    // its exit code, or -1 when the machine had to stop it (lastRun() says why).
    int run(Program program, const std::vector<std::string>& args = {});
    const RunStatus& lastRun() const { return status_; }
    // Stops the running program at its next platform operation (RunEnd::NoEnd). Safe
    // to call from a frame sink.
    void requestStop() {
        stopAsked_ = true;
        dueNow();
    }
    uint64_t now() const { return now_; }
    // Handlers of the program that are running now (interruptDepth in runtime.h).
    unsigned handlersRunning() const { return handlers_; }
    // The program load: the far data placed in memory, every registered variable back
    // to its initial bytes after what it owned from an earlier run is given back. Done
    // at power-on and by every run.
    void loadProgram();

    // ---- test hooks ----
    // Raises IRQ 0 just before the n-th platform operation from now on (1 = the next
    // one); 0 cancels a request that has not come due.
    void raiseIrqBeforeOp(uint64_t n) {
        raiseAt_ = n ? ops_ + n : 0;
        refreshDue();
    }
    uint64_t opCount() const { return ops_; }
    // The recorder of what the machine does. It only watches: the same code runs with
    // it on or off, and the batched paths below record each access they stand for.
    Trace trace;
    // String stores into video memory and retrace polls are made in one go up to the
    // next point at which something can happen, at the same times and with the same
    // operation count as one by one. Off, every access is made singly; tests turn it
    // off to show that the two agree.
    bool fastPaths = true;

    // ---- the bus, as the run-time library uses it ----
    // Before every platform operation: count it, bring the events up to now, take a
    // pending interrupt. Everything that can need the machine's attention is folded
    // into due_, so the common case, nothing due, is one compare.
    void beforeOp() {
        ++ops_;
        if (now_ >= due_) [[unlikely]]
            serviceBeforeOp();
    }
    // CLI / STI, and the flag as an IRET or the BIOS leaves it.
    void setInterruptFlag(bool on) {
        cpu.interruptFlag = on;
        if (on && pic.irr()) dueNow();
    }
    void spend(uint32_t ticks) { now_ += ticks; }
    // The bus's operations (in, out, read8 ... storeWords) are the Bus's, above.
    uint8_t inUntil(uint16_t port, uint8_t mask, uint8_t want); // polls, see inpUntil
    void halt();                // HLT: until an interrupt is taken or a keystroke arrives
    void interrupt(int vector); // INT n, or an interrupt taken: through the vector table
    // CALL FAR to code of the program (a far procedure) with the registers of r, which
    // come back as the code leaves them; an address with nothing behind it returns.
    void farCall(FarProc entry, REGS& r);
    // The FM chip's samples up to now, to its sink (none without a chip).
    void flushAudio();
    void setAudioSink(AudioSink sink);
    void advanceTo(uint64_t tick); // jump the clock forward (events on the way)
    uint64_t nextEvent() const;    // the next deadline that would end a HLT

    // The machine that the run-time library's calls go to: the one whose run (or
    // scope) was opened last on this thread, or none.
    static Machine* current() { return current_ == &standIn_ ? nullptr : static_cast<Machine*>(current_); }
    // Its bus, or with none the stand-in: for the operations, which refuse it themselves.
    static Bus& currentBus() { return *current_; }
    [[noreturn]] static void noMachine();

  private:
    friend class Bus;
    friend struct Chips;
    friend Chips chips(Machine& m);
    friend class Bios;
    friend class MachineScope;
    Memory memory;
    Cpu cpu;
    Pic pic;
    Pic pic2; // the second 8259, on the first one's IRQ 2
    Cmos cmos;
    Pit pit;
    Vga vga;
    Rtc rtc;
    Bios bios;
    Dos dos;
    std::unique_ptr<Opl> fm;

    // ---- the decode (bus.cpp) ----
    // Who answers a memory address, and what a byte and a word cycle to it cost.
    enum class Device : uint8_t { Ram, Adapter, Nothing };
    struct Route {
        Device device;
        uint32_t byteCost, wordCost;
    };
    Route route(uint32_t address) const;
    // Who answers an I/O port: a range of ports, read and written through its device.
    // A port that no entry holds floats high and takes nothing.
    struct PortDevice {
        uint16_t first, last;
        uint8_t (*read)(Machine&, uint16_t port, uint64_t t);
        void (*write)(Machine&, uint16_t port, uint8_t value, uint64_t t);
    };
    static const PortDevice portDevices[];
    static bool adapterPort(uint16_t port);
    void attend(); // serves the machine and takes the begun lines before an attended access
    // The accesses of one bus operation of Width bits, with their cost: a byte at lo, or
    // a word with its high byte at hi. For a write, every begun line is taken.
    template <unsigned Width> uint16_t fetch(uint32_t lo, uint32_t hi);
    template <unsigned Width> void put(uint32_t lo, uint32_t hi, uint16_t value);
    template <unsigned Width> uint16_t receive(uint16_t port);
    template <unsigned Width> void send(uint16_t port, uint16_t value);
    template <unsigned Width> void tracedSend(uint16_t port, uint16_t value);
    uint8_t readByte(Device d, uint32_t a);
    void writeByte(Device d, uint32_t a, uint8_t value);
    uint8_t portRead(uint16_t port, uint64_t t);
    void portWrite(uint16_t port, uint8_t value, uint64_t t);
    void otherPortWrite(uint16_t port, uint8_t value, uint64_t t);
    size_t quietStores(uint16_t seg, uint16_t off, size_t count);
    void storeRunOnMachine(uint16_t seg, uint16_t off, uint16_t value, size_t count);
    void storeWordsInParts(uint16_t seg, uint16_t off, uint16_t value, size_t count);
    uint64_t quietLimit() const;

    void serviceBeforeOp();
    void checkStop() {
        if (stopAsked_) [[unlikely]]
            stopProgram(RunEnd::NoEnd);
    }
    [[noreturn]] void stopProgram(RunEnd why);
    void push16(uint16_t value);

    // ---- the deadlines (machine.cpp) ----
    // Everything that happens at a time of its own: when it is next due (never: not
    // at all) and what the machine does then. On a tie the one listed first goes
    // first. A chip with a deadline is one more entry, and the one due check, the
    // service before an operation and a HLT's wait all take it from there.
    struct Deadline {
        uint64_t (*due)(const Machine&);
        void (*fire)(Machine&);
        bool wakes; // an event that ends a HLT; the pacer's look at the host's clock is none
    };
    static const Deadline deadlines[];
    void processEvents(); // fires every deadline that has come, in time order
    void dispatchInterrupts();
    void refreshDue();
    void refreshQuiet() { quiet_ = trace.enabled ? 0 : std::min(due_, vga.nextLineStart()); }
    void dueNow() { due_ = quiet_ = 0; } // an interrupt can be taken, a stop is asked for

    uint64_t raiseAt_ = 0;
    uint64_t nextPace_ = 0;
    Pacer* pacer_ = nullptr;
    bool keyArrived_ = false;
    bool stopAsked_ = false;
    int depth_ = 0;         // interrupt frames on the program's stack
    unsigned handlers_ = 0; // of them, handlers of the program that are running
    RunStatus status_;
    static constinit thread_local Bus* current_; // &standIn_ while no machine is current
};

// Makes a machine current on this thread for as long as the scope lives, and the one
// before it current again afterwards. Scopes nest as blocks do, so the current machine
// is always one whose scope is still open.
class MachineScope {
  public:
    explicit MachineScope(Machine& m) : previous_(Machine::current_) { Machine::current_ = &m; }
    ~MachineScope() { Machine::current_ = previous_; }
    MachineScope(const MachineScope&) = delete;
    MachineScope& operator=(const MachineScope&) = delete;

  private:
    Bus* previous_;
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
    Dos& dos;
    Opl* fm; // null without the card
};
// The machine inside a PC's face, for tests and tools.
Machine& machineOf(Pc& pc);

inline Chips chips(Machine& m) { return {m.memory, m.cpu, m.pic, m.pit, m.vga, m.rtc, m.bios, m.dos, m.fm.get()}; }

// The machine that the run-time library's calls go to, for the calls that are no
// operation of its bus.
inline Machine& machine() {
    Machine* const m = Machine::current();
    if (!m) [[unlikely]]
        Machine::noMachine();
    return *m;
}
// Its bus, for the operations: with no machine current they are refused out of line.
inline Bus& bus() { return Machine::currentBus(); }

} // namespace pc
