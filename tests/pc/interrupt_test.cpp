// Delivery of IRQ 0: only with the interrupt flag set, blocked while in service until
// the EOI, nested once the handler has sent it and re-enabled (the handlers running
// counted as the program's interrupt entry counts them), placed before any
// single operation by the test hook, and the vector table round trip.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "pc/machine.h"
#include "pc/runtime.h"
#include "support/machine_fixture.h"
#include "video/graphics.h"

namespace {

// What the test handlers saw; reset by every test.
struct Seen {
    int entries = 0;
    int depth = 0;
    int maxDepth = 0;
    std::vector<uint64_t> entryTicks;
    std::vector<size_t> traceAtEntry;
    bool sendEoi = true;
    bool reEnable = false;
    bool depthAsTold = true; // interruptDepth() agreed with the handlers' own count
    int workOps = 0;         // operations the first entry spends after its EOI
    void (*work)() = nop;
};
Seen seen;

void countingHandler() {
    pc::Machine& m = pc::machine();
    ++seen.entries;
    seen.entryTicks.push_back(m.now());
    seen.traceAtEntry.push_back(testing_support::busOperations(m.trace.log).size());
    seen.maxDepth = std::max(seen.maxDepth, ++seen.depth);
    seen.depthAsTold &= interruptDepth() == unsigned(seen.depth);
    if (seen.sendEoi) outp(0x20, 0x20);
    if (seen.reEnable) enable();
    // Only the first entry works long; the others return at once, or every entry
    // would nest into the next (or starve the main flow), as on a real machine.
    if (seen.entries == 1)
        for (int i = 0; i < seen.workOps; ++i) seen.work();
    --seen.depth;
}

// Channel 0 as a rate generator of `count` PIT clocks from now.
uint64_t arm(pc::Machine& m, uint16_t count) {
    outp(0x43, 0x34);
    outp(0x40, uint8_t(count));
    uint64_t at = m.now();
    outp(0x40, uint8_t(count >> 8));
    return at + uint64_t(count) * 12;
}

// A handler that leaves the graphics controller's index at the bit mask.
void selectsTheBitMask() {
    outp(0x20, 0x20);
    outp(0x3CE, 0x08);
    outp(0x3CF, 0xAA);
}

} // namespace

class Interrupts : public ::testing::Test {
  protected:
    void SetUp() override {
        seen = Seen{};
        setvect(8, countingHandler);
    }
    testing_support::ScopedMachine m;
};

TEST_F(Interrupts, DeliveredOnlyWithTheInterruptFlagSet) {
    disable();
    uint64_t due = arm(m, 100);
    while (m.now() < due + 5000) nop();
    EXPECT_EQ(seen.entries, 0);
    EXPECT_TRUE(pc::chips(m).pic.irr() & 1); // requested, waiting for STI
    enable();
    EXPECT_EQ(seen.entries, 0); // STI itself runs before the check of the next operation
    nop();
    EXPECT_EQ(seen.entries, 1);
    EXPECT_TRUE(pc::chips(m).cpu.interruptFlag); // IRET gave the flag back
}

// The handler runs between operations: before the first operation that starts at or
// after the request, never in the middle of one.
TEST_F(Interrupts, TakenBeforeTheFirstOperationAfterTheRequest) {
    uint64_t due = arm(m, 50);
    std::vector<uint64_t> opTicks;
    while (seen.entries == 0) {
        opTicks.push_back(m.now());
        nop();
    }
    ASSERT_EQ(seen.entryTicks.size(), 1u);
    // The last operation issued started at or after the request; the one before it did not.
    ASSERT_GE(opTicks.size(), 2u);
    EXPECT_GE(opTicks.back(), due);
    EXPECT_LT(opTicks[opTicks.size() - 2], due);
    EXPECT_GE(seen.entryTicks[0], due);
}

// An event due exactly when an operation starts is served before that operation, of
// every kind.
TEST_F(Interrupts, AnEventDueAtAnOperationsStartIsServedBeforeIt) {
    const struct {
        const char* name;
        void (*op)();
    } cases[] = {
        {"NOP", [] { nop(); }},
        {"IN", [] { (void)inp(0x61); }},
        {"OUT", [] { outp(0x61, 0); }},
        {"load", [] { [[maybe_unused]] const uint8_t v = *Far<uint8_t>(0x9000, 0); }},
        {"store", [] { *Far<uint8_t>(0x9000, 0) = 1; }},
    };
    for (const auto& c : cases) {
        seen = Seen{};
        const uint64_t due = arm(m, 50);
        m.spend(uint32_t(due - m.now()));
        ASSERT_EQ(seen.entries, 0) << c.name;
        c.op();
        EXPECT_EQ(seen.entries, 1) << c.name;
        ASSERT_EQ(seen.entryTicks.size(), 1u) << c.name;
        EXPECT_EQ(seen.entryTicks[0], due + 70) << c.name; // the entry's own cost, then the handler
    }
}

// Two requests at once: the higher priority (the lower line) first, and while it is in
// service a lower one waits for its EOI.
TEST(Pic, PriorityAndFullNesting) {
    pc::Pic pic;
    pic.raise(3);
    pic.raise(0);
    EXPECT_EQ(pic.pending(), 0);
    pic.acknowledge(0);
    EXPECT_EQ(pic.pending(), -1); // line 3 waits under line 0 in service
    pic.write(0x20, 0x20, 0);     // non-specific EOI
    EXPECT_EQ(pic.pending(), 3);
    pic.acknowledge(3);
    pic.raise(1);
    EXPECT_EQ(pic.pending(), 1); // a higher one nests over a lower in service
}

TEST_F(Interrupts, WithoutEoiTheNextRequestWaits) {
    seen.sendEoi = false;
    arm(m, 100);
    while (m.now() < 100 * 1200) nop(); // a hundred periods
    EXPECT_EQ(seen.entries, 1);
    EXPECT_TRUE(pc::chips(m).pic.isr() & 1);
    outp(0x20, 0x20); // the EOI the handler forgot
    nop();
    EXPECT_EQ(seen.entries, 2);
}

TEST_F(Interrupts, NestingNeedsBothTheEoiAndTheFlag) {
    struct Case {
        bool eoi, reEnable;
        int expectedDepth;
    };
    for (Case c : {Case{true, true, 2}, Case{false, true, 1}, Case{true, false, 1}}) {
        seen = Seen{};
        seen.sendEoi = c.eoi;
        seen.reEnable = c.reEnable;
        seen.workOps = 2000; // 4,000 ticks: longer than a 100-clock period
        outp(0x20, 0x20);    // whatever the previous case left in service
        arm(m, 100);
        uint64_t until = m.now() + 20000;
        while (m.now() < until) nop();
        disable();
        outp(0x43, 0x32); // stop the channel before the next case
        outp(0x40, 0);
        outp(0x40, 0);
        enable();
        EXPECT_EQ(seen.maxDepth, c.expectedDepth) << "eoi " << c.eoi << " enable " << c.reEnable;
        EXPECT_GE(seen.entries, 1);
        // What the program's interrupt entry counts: the handlers running, nested ones too.
        EXPECT_TRUE(seen.depthAsTold) << "eoi " << c.eoi << " enable " << c.reEnable;
        EXPECT_EQ(interruptDepth(), 0u) << "the main flow";
    }
}

// Taking an interrupt is recorded where the processor takes it: Enter when it is taken,
// the handler's first operation its entry's 70 ticks later; Return at the IRET, the
// interrupted code's next operation 70 ticks later; each with the depth of its level.
TEST_F(Interrupts, EntriesAndReturnsAreRecordedWithTheirDepths) {
    // Work that is all bus operations, so that every tick is some record's.
    seen.work = [] { outp(0x80, 0); };
    seen.reEnable = true;
    seen.workOps = 300; // 4,200 ticks: the next requests nest into the first entry
    m.trace.start();
    arm(m, 100);
    const uint64_t until = m.now() + 20000;
    while (m.now() < until) seen.work();
    disable();
    m.trace.stop();
    const std::vector<pc::Record>& log = m.trace.log;
    // The next record after i that holds the processor.
    auto nextTimed = [&](size_t i) {
        while (++i < log.size() && !log[i].busOperation() && log[i].kind != pc::Record::Enter &&
               log[i].kind != pc::Record::Return) {
        }
        return i;
    };
    std::vector<uint32_t> open;
    uint32_t deepest = 0;
    for (size_t i = 0; i < log.size(); ++i) {
        const pc::Record& r = log[i];
        if (r.kind != pc::Record::Enter && r.kind != pc::Record::Return) continue;
        EXPECT_EQ(r.address, 8u);
        EXPECT_EQ(r.cost, pc::cost::softInterrupt / 2);
        if (r.kind == pc::Record::Enter) {
            open.push_back(r.value);
            EXPECT_EQ(r.value, open.size()) << "the depth after entry";
            deepest = std::max(deepest, r.value);
        } else {
            ASSERT_FALSE(open.empty()) << "a return without its entry at " << i;
            EXPECT_EQ(r.value, open.back()) << "the depth before return";
            open.pop_back();
        }
        const size_t next = nextTimed(i);
        if (next < log.size()) {
            EXPECT_EQ(log[next].tick, r.tick + r.cost) << pc::describe(r) << " then " << pc::describe(log[next]);
        }
    }
    EXPECT_EQ(deepest, 2u);
    EXPECT_TRUE(open.empty());
    EXPECT_EQ(seen.entries, int(std::count_if(log.begin(), log.end(),
                                              [](const pc::Record& r) { return r.kind == pc::Record::Enter; })));
}

// The hook raises the request so that the handler runs before exactly the n-th
// operation counted from the call, whatever happened before it.
TEST_F(Interrupts, HookDeliversBeforeExactlyTheNthOperation) {
    for (int i = 0; i < 37; ++i) nop(); // operations before the hook must not count
    for (uint64_t n = 1; n <= 12; ++n) {
        seen = Seen{};
        m.trace.start();
        m.raiseIrqBeforeOp(n);
        for (int i = 0; i < 12; ++i) outp(0x80, uint8_t(i));
        m.trace.stop();
        ASSERT_EQ(seen.entries, 1) << n;
        EXPECT_EQ(seen.traceAtEntry[0], n - 1) << "handler must see n - 1 of the writes";
    }
}

// An index register keeps its index: a handler that selects another register between
// the main flow's index and data writes redirects the data, as on the card.
TEST_F(Interrupts, IndexAndDataSplitByTheHandler) {
    setvect(8, selectsTheBitMask);
    setVideoMode(0x0D);
    m.raiseIrqBeforeOp(2); // between 0x05 -> 0x3CE and the mode -> 0x3CF
    setWriteMode(2);
    EXPECT_EQ(pc::chips(m).vga.gc.graphicsMode.value, 0x00);
    EXPECT_EQ(pc::chips(m).vga.gc.bitMask.value, 0x02);
    // enableBits, split the same way, still lands on the bit mask.
    m.raiseIrqBeforeOp(2);
    enableBits(0x18);
    EXPECT_EQ(pc::chips(m).vga.gc.bitMask.value, 0x18);
    EXPECT_EQ(enabledBits, 0x18);
}

TEST_F(Interrupts, HaltWaitsForTheNextInterrupt) {
    uint64_t due = arm(m, 3000);
    halt();
    ASSERT_EQ(seen.entries, 1);
    EXPECT_GE(seen.entryTicks[0], due);
    EXPECT_LT(seen.entryTicks[0], due + pc::cost::softInterrupt);
    halt(); // mode 2: the next one a period later
    ASSERT_EQ(seen.entries, 2);
    EXPECT_GE(seen.entryTicks[1], due + 3000 * 12);
    EXPECT_LT(seen.entryTicks[1], due + 3000 * 12 + pc::cost::softInterrupt);
}

// The pacer's look at the host's clock is no event of the machine: a HLT with interrupts
// off ends at the next event, however many looks fall due before it, and the pacer is
// asked for the time there.
TEST_F(Interrupts, APacersLookIsNoEventThatEndsAHalt) {
    struct Counting : pc::Pacer {
        std::vector<uint64_t> looks;
        void sync(uint64_t t) override { looks.push_back(t); }
    } pacer;
    m.setPacer(&pacer);
    disable();
    arm(m, 60000); // 50 ms: the frame start comes first
    nop();
    const uint64_t start = m.now(), next = m.nextEvent();
    ASSERT_GT(next, start + 10 * pc::crystalHz / 1000); // five looks and more
    pacer.looks.clear();
    halt();
    EXPECT_EQ(m.now(), next);
    EXPECT_EQ(pacer.looks, std::vector<uint64_t>{next});
    m.setPacer(nullptr);
}

// A HLT in the program's own flow tells the pacer where the machine's clock is about to
// jump, before it jumps: the one point at which a host that sleeps by unwinding the
// program's stack can sleep. A HLT inside a handler tells it nothing.
TEST_F(Interrupts, OnlyAHaltInTheProgramsOwnFlowTellsThePacerWhereItWakes) {
    struct Idle : pc::Pacer {
        std::vector<uint64_t> at, wake;
        void sync(uint64_t) override {}
        void idle(uint64_t now, uint64_t next) override {
            at.push_back(now);
            wake.push_back(next);
        }
    } pacer;
    m.setPacer(&pacer);
    seen.workOps = 1;
    seen.work = halt; // the handler halts too, with interrupts off: until the next event
    const uint64_t due = arm(m, 3000);
    const uint64_t before = m.now();
    halt();
    // The handler's halt waits for the next edge, whose interrupt comes in once the first
    // has returned.
    ASSERT_EQ(seen.entries, 2);
    ASSERT_EQ(pacer.wake.size(), 1u) << "the handler's halt is not told";
    EXPECT_GE(pacer.at[0], before);
    EXPECT_LT(pacer.at[0], due);
    EXPECT_EQ(pacer.wake[0], due) << "the timer's edge is the next event";
    EXPECT_GE(m.now(), due + 3000 * 12) << "the handler's halt waited on";
    m.setPacer(nullptr);
}

TEST_F(Interrupts, VectorsRoundTripExactly) {
    setvect(8, pc::biosTimerEntry);
    FarProc bios = getvect(8);
    EXPECT_EQ(bios, pc::biosTimerEntry);
    setvect(8, countingHandler);
    FarProc mine = getvect(8);
    EXPECT_NE(mine, bios);
    setvect(8, countingHandler);
    EXPECT_EQ(getvect(8), mine) << "one handler, one address";
    // The table itself holds offset then segment, at 0000:0020.
    EXPECT_EQ(pc::chips(m).memory.read(0x20) | pc::chips(m).memory.read(0x21) << 8, mine.off);
    EXPECT_EQ(pc::chips(m).memory.read(0x22) | pc::chips(m).memory.read(0x23) << 8, mine.seg);
    setvect(8, bios);
    EXPECT_EQ(getvect(8), bios);
    uint32_t before = pc::chips(m).bios.ticks();
    halt();
    EXPECT_EQ(pc::chips(m).bios.ticks(), before + 1) << "the BIOS handler counts again";
}

// A handler that another resident program put on the vector before us is the one that
// gets control back when we restore what we read.
TEST_F(Interrupts, ResidentProgramsVectorIsRestored) {
    static int residentCalls = 0;
    residentCalls = 0;
    const FarProc resident{0x0123, 0x9ABC};
    pc::chips(m).cpu.place(resident, [] {
        ++residentCalls;
        outp(0x20, 0x20);
    });
    setvect(8, resident);

    FarProc old = getvect(8);
    EXPECT_EQ(old, resident);
    setvect(8, countingHandler);
    halt();
    EXPECT_EQ(seen.entries, 1);
    EXPECT_EQ(residentCalls, 0);

    setvect(8, old);
    EXPECT_EQ(getvect(8), resident);
    halt();
    EXPECT_EQ(residentCalls, 1);
    EXPECT_EQ(seen.entries, 1);
}

// A vector whose address has no code behind it behaves like an IRET: nothing runs and
// nothing breaks, and with no EOI the line stays in service.
TEST_F(Interrupts, VectorIntoNowhereIsHarmless) {
    setvect(8, FarProc{0x1234, 0x5678});
    halt();
    EXPECT_TRUE(pc::chips(m).pic.isr() & 1);
    for (int i = 0; i < 100; ++i) nop();
}

// A program (or a resident driver) that re-initialises the 8259 as the BIOS does:
// ICW1 on 0x20, then ICW2 (vector base), ICW3 (cascade only) and ICW4 (when ICW1 asks
// for it) on 0x21. Those are not mask writes: the mask is clear afterwards, the timer
// still interrupts, and it does so on the vector that ICW2 named.
TEST_F(Interrupts, ReinitialisedPicKeepsTheTimerAndTakesTheNewBase) {
    struct Case {
        std::vector<uint8_t> init; // ICW1 first, the rest to 0x21
        int vector;
    };
    const Case cases[] = {
        {{0x11, 0x08, 0x04, 0x01}, 8}, // the AT's: cascade, ICW4
        {{0x13, 0x08, 0x09}, 8},       // the XT's: single, ICW4, buffered
        {{0x13, 0x50, 0x01}, 0x50},    // moved, as a protected-mode extender would
        {{0x12, 0x08}, 8},             // single, no ICW4
    };
    for (const Case& c : cases) {
        seen = Seen{};
        setvect(8, countingHandler);
        setvect(c.vector, countingHandler);
        disable();
        outp(0x20, c.init[0]);
        for (size_t i = 1; i < c.init.size(); ++i) outp(0x21, c.init[i]);
        enable();
        if (c.vector != 8) setvect(8, FarProc{0x0000, 0x4321}); // nothing there any more
        EXPECT_EQ(pc::chips(m).pic.imr(), 0x00) << "ICW1 clears the mask; ICW2-4 are not masks";
        arm(m, 100);
        halt();
        EXPECT_EQ(seen.entries, 1) << "ICW1 " << int(c.init[0]) << " base " << c.vector;
        // Back to the PC's own setting for the next case.
        disable();
        outp(0x20, 0x11);
        outp(0x21, 0x08);
        outp(0x21, 0x04);
        outp(0x21, 0x01);
        enable();
    }
}

// A keystroke ends a HLT as the keyboard's interrupt would, even with the timer
// silent; the key stays in the buffer.
TEST_F(Interrupts, HaltEndsWithAKeystroke) {
    disable();
    outp(0x43, 0x32); // channel 0 waits for a gate that never comes
    outp(0x40, 0);
    outp(0x40, 0);
    enable();
    int frames = 0;
    m.setFrameSink([&](const pc::Frame&) {
        if (++frames == 3) m.pushKey(0x3920);
    });
    halt();
    EXPECT_EQ(frames, 3);
    EXPECT_EQ(seen.entries, 0);
    EXPECT_EQ(keypressed(), 1);
}

// The latches are real state: a handler that reads video memory between the main
// flow's latch-loading read and its partial-byte write changes what the write leaves
// outside the bit mask. Swept over every place the interrupt can fall.
namespace {
void readsAnotherByte() {
    outp(0x20, 0x20);
    uint8_t clobber = *Far<uint8_t>(0xA000, 0x0100);
    (void)clobber;
}
} // namespace

TEST_F(Interrupts, HandlerBetweenReadAndWriteSeesTheLatches) {
    setVideoMode(0x0D);
    setvect(8, readsAnotherByte);
    const uint16_t at = 0x0050;
    for (uint64_t n = 0; n <= 4; ++n) {
        for (int p = 0; p < 4; ++p) {
            pc::chips(m).vga.setPlaneByte(p, at, (6 >> p) & 1 ? 0xFF : 0x00);     // colour 6
            pc::chips(m).vga.setPlaneByte(p, 0x0100, (9 >> p) & 1 ? 0xFF : 0x00); // colour 9
        }
        setWriteMode(2);
        m.raiseIrqBeforeOp(n);                     // 0: no interrupt
        uint8_t latch = *Far<uint8_t>(0xA000, at); // operation 1
        (void)latch;
        enableBits(0x18);              // operations 2 and 3
        *Far<uint8_t>(0xA000, at) = 5; // operation 4
        m.raiseIrqBeforeOp(0);
        const bool between = n >= 2 && n <= 4;
        const uint8_t outside = between ? 9 : 6;
        for (int p = 0; p < 4; ++p) {
            uint8_t want = uint8_t(((5 >> p) & 1 ? 0x18 : 0x00) | ((outside >> p) & 1 ? 0xE7 : 0x00));
            EXPECT_EQ(pc::chips(m).vga.planeByte(p, at), want) << "interrupt before operation " << n << ", plane " << p;
        }
    }
}
