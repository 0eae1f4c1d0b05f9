// The machine stops a program that would take the host down with it: one whose nested
// interrupts leave no room on its stack, and one that does not end after the key of its
// frame limit. The run ends with a status the face reports; the machine is fit for the
// next run.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "demo/demo.h"
#include "pc/machine.h"
#include "pc/pc.h"
#include "pc/runtime.h"
#include "support/machine_fixture.h"
#include "video/graphics.h"

namespace {

// Bytes an interrupt into a handler of the program takes: flags, CS, IP and the nine
// registers the handler saves.
constexpr int frameBytes = 24;

// Counts shorter than the handler: IRQ 0 comes again while the handler still runs, and
// every time it nests one level deeper.
TEST(Guard, CountsShorterThanTheHandlerOverflowTheStackAndStopTheDemo) {
    const std::vector<std::vector<std::string>> counts = {
        {"1", "1"}, {"5200", "753"}, {"700", "700"}, {"8", "10400"}, {"65535", "1"}, {"--frames", "5"},
    };
    for (const auto& args : counts) {
        SCOPED_TRACE(args[0] + " " + args[1]);
        pc::Pc pc;
        EXPECT_EQ(pc.run(demo::main, args, 5), -1);
        const pc::RunStatus& s = pc.lastRun();
        EXPECT_EQ(s.end, pc::RunEnd::StackOverflow);
        EXPECT_EQ(s.vector, 8);
        EXPECT_EQ(s.depth, pc::Cpu::stackBytes / frameBytes);
    }
}

// Counts that nest a level or two and recover run to the program's own end.
TEST(Guard, CountsThatNestAndRecoverEndNormally) {
    for (const auto& args : std::vector<std::vector<std::string>>{{"5200", "754"}, {"800", "800"}}) {
        SCOPED_TRACE(args[0] + " " + args[1]);
        pc::Pc pc;
        EXPECT_EQ(pc.run(demo::main, args, 300), 0);
        EXPECT_EQ(pc.lastRun().end, pc::RunEnd::Exited);
    }
}

// The stack is the program's: a run after an overflow (one with no frame limit, so no
// key is left behind) starts with all of it and is an ordinary run.
TEST(Guard, AMachineStoppedByAnOverflowRunsTheNextProgramNormally) {
    pc::Pc pc;
    pc.run(demo::main, {"1", "1"});
    ASSERT_EQ(pc.lastRun().end, pc::RunEnd::StackOverflow);
    int graphics = 0;
    pc.onFrame([&](const pc::Frame& f) { graphics += f.graphics; });
    EXPECT_EQ(pc.run(demo::main, {}, 5), 0);
    EXPECT_EQ(pc.lastRun().end, pc::RunEnd::Exited);
    EXPECT_GE(graphics, 5);
}

// What a handler finds on the stack: its frame below the top, the interrupted flags
// (interrupts on) at the frame's far end, and SP back at the top after the return.
struct StackSeen {
    uint16_t sp = 0;
    uint16_t flags = 0;
};
StackSeen stackSeen;

void recordsTheStack() {
    pc::Machine& m = pc::machine();
    stackSeen.sp = pc::chips(m).cpu.sp;
    stackSeen.flags = m.read16(pc::Cpu::stackSegment, uint16_t(stackSeen.sp + frameBytes - 2));
    outp(0x20, 0x20);
}

TEST(Guard, AnInterruptTakesItsFrameFromTheProgramsStack) {
    testing_support::ScopedMachine m;
    setvect(8, recordsTheStack);
    enable();
    m.raiseIrqBeforeOp(1);
    nop();
    EXPECT_EQ(stackSeen.sp, pc::Cpu::stackBytes - frameBytes);
    EXPECT_EQ(stackSeen.flags & 0x0202, 0x0202) << "IF as it was, and bit 1 that always reads 1";
    EXPECT_EQ(pc::chips(m).cpu.sp, pc::Cpu::stackBytes);
}

// A handler that never sends its EOI: the timer never comes again, and a program that
// waits for it waits for ever, its key unread.
volatile int ticksSeen = 0;
void noEoi() { ticksSeen = ticksSeen + 1; }

int waitsForTheTimer(int, char**) {
    setVideoMode(0x0D);
    ticksSeen = 0;
    setvect(8, noEoi);
    enable();
    for (int last = 0;; last = ticksSeen)
        while (ticksSeen == last) halt();
}

TEST(Guard, AProgramThatDoesNotEndAfterItsKeyIsStoppedAfterTheGrace) {
    const uint64_t grace = pc::masterClockHz / 2;
    pc::Pc pc({.adapter = pc::Adapter::VGA, .keyGrace = grace});
    uint64_t lastEnd = 0;
    pc.onFrame([&](const pc::Frame& f) { lastEnd = f.endTick; });
    EXPECT_EQ(pc.run(waitsForTheTimer, {}, 3), -1);
    EXPECT_EQ(pc.lastRun().end, pc::RunEnd::NoEnd);
    // Stopped at the first frame past the grace: 3 frames, the grace, one frame more.
    const uint64_t frame = pc.timing().ticksPerFrame;
    EXPECT_LE(pc.now(), lastEnd + frame);
    EXPECT_LE(lastEnd, 5 * frame + grace + frame);
}

// A program that never sets a graphics mode (one stuck before its mode set) shows none
// of a frame limit's frames, so the limit's key never comes: the machine stops it once
// the limit's frames and the grace have passed in machine time, and says which end it
// was and how many frames it showed.
int staysInTextMode(int, char**) {
    for (;;) {
        while (inp(0x3DA) & 0x08) {
        }
        while (!(inp(0x3DA) & 0x08)) {
        }
    }
}

int setsTheModeAndWaits(int, char**);

TEST(Guard, AProgramThatNeverShowsItsFramesIsStoppedAfterTheirTimeAndTheGrace) {
    const uint64_t grace = pc::masterClockHz / 2;
    for (const int64_t limit : {int64_t(1), int64_t(70)}) {
        pc::Pc pc({.adapter = pc::Adapter::VGA, .keyGrace = grace});
        EXPECT_EQ(pc.run(staysInTextMode, {}, limit), -1);
        EXPECT_EQ(pc.lastRun().end, pc::RunEnd::FramesNotShown);
        EXPECT_EQ(pc.lastRun().graphicsFrames, 0);
        const uint64_t frame = pc.timing().ticksPerFrame;
        EXPECT_GE(pc.now(), uint64_t(limit) * frame + grace);
        EXPECT_LE(pc.now(), uint64_t(limit) * frame + grace + 2 * frame);
    }
    // A limit whose time is past the clock's end sets none: the program runs to its end
    // (also one whose product with the frame's time would wrap round to a tick or two).
    pc::Pc pc({.adapter = pc::Adapter::VGA, .keyGrace = 0});
    const int64_t wraps = int64_t(~uint64_t(0) / pc.timing().ticksPerFrame + 1);
    for (const int64_t huge : {std::numeric_limits<int64_t>::max(), wraps}) {
        EXPECT_EQ(pc.run(setsTheModeAndWaits, {}, huge), 0) << huge;
        EXPECT_EQ(pc.lastRun().end, pc::RunEnd::Exited) << huge;
    }
}

// Left programmed faster than the BIOS's own timer handler runs (36 PIT clocks, 30 us;
// the handler takes longer), IRQ 0 is pending again whenever the handler returns, and
// the next program never gets to its first operation: a real PC freezes the same way.
// The input the bus fuzzer found. The frame limit's key and its grace still stop it,
// and the machine, reset as a stopped program leaves it, runs the next program.
int leavesTheTimerFasterThanItsHandler(int, char**) {
    outp(0x43, 0x36);
    outp(0x40, 36);
    outp(0x40, 0);
    return 0;
}
// Long enough for the old count to run out and the new one to begin: five frames.
int setsTheModeAndWaits(int, char**) {
    setVideoMode(0x0D);
    for (int i = 0; i < 5; ++i) {
        while (inp(0x3DA) & 0x08) {
        }
        while (!(inp(0x3DA) & 0x08)) {
        }
    }
    return 0;
}

TEST(Guard, ATimerLeftFasterThanItsHandlerIsStoppedAndTheMachineRunsTheNextProgram) {
    pc::Pc pc({.adapter = pc::Adapter::VGA, .keyGrace = pc::masterClockHz / 2});
    int graphics = 0;
    pc.onFrame([&](const pc::Frame& f) { graphics += f.graphics; });
    EXPECT_EQ(pc.run(leavesTheTimerFasterThanItsHandler), 0);
    EXPECT_EQ(pc.run(setsTheModeAndWaits, {}, 10), -1);
    EXPECT_EQ(pc.lastRun().end, pc::RunEnd::NoEnd);
    graphics = 0;
    EXPECT_EQ(pc.run(setsTheModeAndWaits, {}, 10), 0);
    EXPECT_EQ(pc.lastRun().end, pc::RunEnd::Exited);
    EXPECT_GE(graphics, 5);
}

} // namespace
