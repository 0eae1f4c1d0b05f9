#include "pc/machine.h"

#include <algorithm>
#include <stdexcept>

namespace pc {

constinit const Bus Bus::standIn_;
// The operations only look at the stand-in, never write it.
constinit thread_local Bus* Machine::current_ = const_cast<Bus*>(&Bus::standIn_);

void Machine::noMachine() { throw std::logic_error("no machine is running"); }

namespace {
// Thrown to end a program that the machine stops, and caught in run(): the program's
// code runs on the host's stack, so unwinding it is the one way to leave it at any
// point; every frame on the way gives back what it holds. Not a std::exception, so no
// handler the program might have for those takes it.
struct ProgramStopped {};
} // namespace

// With interrupts off no handler starts on the way out, should a destructor of the
// program touch the bus while the stack unwinds.
void Machine::stopProgram(RunEnd why) {
    status_.end = why;
    stopAsked_ = false;
    cpu.interruptFlag = false;
    refreshDue();
    throw ProgramStopped{};
}

void Machine::push16(uint16_t value) {
    cpu.sp = uint16_t(cpu.sp - 2);
    const uint32_t a = linear(Cpu::stackSegment, cpu.sp);
    memory.write(a, uint8_t(value));
    memory.write(a + 1, uint8_t(value >> 8));
}

// Power-on: the program image is loaded from the start, so that a test can call system
// code on a machine (in a scope of its own) without going through run(), which loads it
// again.
Machine::Machine(Adapter adapter, Beam beam, bool withFm)
    : trace(timingOf(adapter)), pic(Pic::vectorBase, &trace, 0), pic2(Pic::slaveBase, &trace, 2), cmos(&trace),
      pit(&trace), vga(adapter, beam, &trace), bios(*this), fm(withFm ? std::make_unique<Opl>(&trace) : nullptr) {
    trace.watch(&quiet_);
    loadProgram();
    pit.reset(0);
    bios.powerOn();
    refreshDue();
}

bool Machine::pushKey(uint16_t key) {
    keyArrived_ = true;
    return bios.pushKey(key);
}

int Machine::run(Program program, const std::vector<std::string>& args) {
    MachineScope scope(*this);
    loadProgram();
    std::vector<std::string> strings;
    strings.push_back("C:\\EGATORUS.EXE");
    strings.insert(strings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& s : strings) argv.push_back(s.data());
    argv.push_back(nullptr);
    status_ = {};
    cpu.sp = Cpu::stackBytes;
    depth_ = 0;
    handlers_ = 0;
    stopAsked_ = false;
    try {
        status_.exitCode = program(int(strings.size()), argv.data());
    } catch (const ProgramStopped&) {
        status_.exitCode = -1;
        // The program is gone mid-flight, its interrupt in service for ever and its
        // handler still on the vector: the machine restarts as a reset would, with
        // the controller and timer afresh and the BIOS's vectors and text screen.
        pic = Pic(Pic::vectorBase, &trace, 0);
        pit.reset(now_);
        bios.powerOn();
        cpu.sp = Cpu::stackBytes;
        depth_ = 0;
        handlers_ = 0;
        refreshDue();
    }
    return status_.exitCode;
}

// The pacer is asked for the time every two milliseconds of machine time: often enough
// that the machine is never further ahead of the host than the pacer lets it be and a
// little, seldom enough that asking costs nothing. Each answer is at most one sleep.
constexpr uint64_t paceGrain = masterClockHz / 500;

const Machine::Deadline Machine::deadlines[] = {
    // The timer's channel 0: IRQ 0.
    {[](const Machine& m) { return m.pit.nextIrq(); },
     [](Machine& m) {
         m.pic.raise(0);
         m.pit.irqTaken(m.now_);
     },
     true},
    // The CMOS clock's periodic interrupt: IRQ 8, the second controller's line 0, its
    // output on the first one's line 2.
    {[](const Machine& m) { return m.cmos.nextIrq(); },
     [](Machine& m) {
         m.pic2.raise(0);
         if (m.pic2.pending() >= 0) m.pic.raise(2);
         m.cmos.irqTaken();
     },
     true},
    // The adapter's next frame start: every line that has begun is taken, which
    // delivers the frames that have ended; with no sink, frames that nobody can see
    // are passed over.
    {[](const Machine& m) { return m.vga.nextFrameStart(); }, [](Machine& m) { m.vga.catchUp(m.now_); }, true},
    // The pacer's look at the host's clock.
    {[](const Machine& m) { return m.pacer_ ? m.nextPace_ : never; },
     [](Machine& m) {
         m.nextPace_ = m.now_ + paceGrain;
         m.pacer_->sync(m.now_);
     },
     false},
};

uint64_t Machine::nextEvent() const {
    uint64_t t = never;
    for (const Deadline& d : deadlines)
        if (d.wakes) t = std::min(t, d.due(*this));
    return t;
}

void Machine::processEvents() {
    for (;;) {
        const Deadline* first = nullptr;
        uint64_t at = never;
        for (const Deadline& d : deadlines)
            if (const uint64_t t = d.due(*this); t < at) {
                at = t;
                first = &d;
            }
        if (!first || at > now_) return;
        first->fire(*this);
    }
}

void Machine::interrupt(int vector) {
    FarProc p{uint16_t(memory.read(uint32_t(vector) * 4) | memory.read(uint32_t(vector) * 4 + 1) << 8),
              uint16_t(memory.read(uint32_t(vector) * 4 + 2) | memory.read(uint32_t(vector) * 4 + 3) << 8)};
    // INT / hardware interrupt: flags, CS and IP pushed, IF cleared; IRET restores
    // them. A handler of the program saves the nine registers of an interrupt function
    // (AX, BX, CX, DX, ES, DS, SI, DI, BP) on entry. The interrupted code is host code
    // with no address of its own: its CS:IP is pushed as the code segment's start.
    const auto* code = cpu.codeAt(p);
    const bool programHandler = code && p.seg == Cpu::programCodeSegment;
    const uint16_t frameBytes = programHandler ? 3 * 2 + 9 * 2 : 3 * 2;
    if (cpu.sp < frameBytes) {
        status_.vector = vector;
        status_.depth = depth_;
        stopProgram(RunEnd::StackOverflow);
    }
    const uint16_t sp = cpu.sp;
    const bool saved = cpu.interruptFlag;
    push16(uint16_t(0x0002 | (saved ? 0x0200 : 0))); // bit 1 reads as 1
    push16(Cpu::programCodeSegment);
    push16(0);
    if (programHandler)
        for (int r = 0; r < 9; ++r) push16(0);
    ++depth_;
    cpu.interruptFlag = false;
    // Half the cost on the way in, before the handler's first operation; half for IRET.
    constexpr uint32_t entry = cost::softInterrupt / 2;
    trace.interrupt(now_, Record::Enter, vector, depth_, entry);
    spend(entry);
    if (programHandler) ++handlers_;
    if (code) (*code)();
    if (programHandler) --handlers_;
    trace.interrupt(now_, Record::Return, vector, depth_, entry);
    spend(entry);
    setInterruptFlag(saved);
    --depth_;
    cpu.sp = sp;
}

void Machine::farCall(FarProc entry, REGS& r) {
    beforeOp();
    spend(cost::farCall);
    REGS* outer = cpu.callRegs;
    cpu.callRegs = &r;
    if (const auto* code = cpu.codeAt(entry)) (*code)();
    cpu.callRegs = outer;
    spend(cost::farCall);
}

void Machine::flushAudio() {
    if (fm) fm->flush(now_);
}

void Machine::setAudioSink(AudioSink sink) {
    if (fm) fm->setSink(std::move(sink));
}

void Machine::dispatchInterrupts() {
    while (cpu.interruptFlag) {
        int irq = pic.pending();
        if (irq < 0) return;
        if (irq == 2) { // the cascade: the second controller names the vector
            const int slave = pic2.pending();
            const int vector = pic.acknowledge(2);
            interrupt(slave >= 0 ? pic2.acknowledge(slave) : vector);
            continue;
        }
        interrupt(pic.acknowledge(irq));
    }
}

void Machine::refreshDue() {
    due_ = never;
    for (const Deadline& d : deadlines) due_ = std::min(due_, d.due(*this));
    if (raiseAt_ > ops_ || stopAsked_ || (cpu.interruptFlag && pic.irr())) due_ = 0;
    refreshQuiet();
}

void Machine::serviceBeforeOp() {
    if (ops_ == raiseAt_) pic.raise(0);
    processEvents();
    checkStop();
    if (cpu.interruptFlag && pic.irr()) dispatchInterrupts();
    refreshDue();
}

void Machine::advanceTo(uint64_t tick) {
    if (tick > now_) now_ = tick;
    processEvents();
    checkStop();
    refreshDue();
}

// HLT ends with the next interrupt that is taken, or with a keystroke: the keyboard's
// IRQ 1 and the BIOS's handler on interrupt 9 stand behind pushKey, and their IRET
// ends the HLT as any interrupt does. With interrupts off it would never end; this
// machine lets it end at the next event instead of hanging. Halted in the program's own
// flow, the machine first tells the pacer where its clock is going.
void Machine::halt() {
    keyArrived_ = false;
    beforeOp();
    spend(cost::cpuOp);
    for (;;) {
        const uint64_t wake = nextEvent();
        if (pacer_ && depth_ == 0) pacer_->idle(now_, wake);
        advanceTo(wake);
        if (cpu.interruptFlag && pic.pending() >= 0) {
            dispatchInterrupts();
            return;
        }
        if (keyArrived_ || !cpu.interruptFlag) return;
    }
}

} // namespace pc
