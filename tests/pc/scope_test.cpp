// The current machine: the one whose run or scope is open on this thread, none outside
// them, given back in the order the scopes close.
#include <gtest/gtest.h>

#include <stdexcept>

#include "pc/machine.h"
#include "pc/runtime.h"

namespace {
pc::Machine* seenInRun = nullptr;
int noteTheCurrentMachine(int, char**) {
    seenInRun = pc::Machine::current();
    return 7;
}
int failHalfWay(int, char**) {
    outp(0x21, 0x01);
    throw std::runtime_error("the program stops");
}
} // namespace

TEST(CurrentMachine, IsTheOneWhoseScopeOrRunIsOpen) {
    ASSERT_EQ(pc::Machine::current(), nullptr);
    pc::Machine a, b;
    EXPECT_EQ(pc::Machine::current(), nullptr) << "building a machine does not make it current";
    EXPECT_THROW(inp(0x21), std::logic_error);
    {
        pc::MachineScope outer(a);
        EXPECT_EQ(pc::Machine::current(), &a);
        {
            pc::MachineScope inner(b);
            EXPECT_EQ(pc::Machine::current(), &b);
            outp(0x21, 0x5A); // the interrupt mask of b
        }
        EXPECT_EQ(pc::Machine::current(), &a);
        EXPECT_EQ(b.run(noteTheCurrentMachine), 7);
        EXPECT_EQ(seenInRun, &b);
        EXPECT_EQ(pc::Machine::current(), &a) << "a run gives the machine before it back";
        EXPECT_THROW(b.run(failHalfWay), std::runtime_error);
        EXPECT_EQ(pc::Machine::current(), &a) << "also when the program stops";
    }
    EXPECT_EQ(pc::Machine::current(), nullptr);
    EXPECT_EQ(pc::chips(a).pic.imr(), 0x00);
    EXPECT_EQ(pc::chips(b).pic.imr(), 0x01);
}

// The BIOS's timer handler counts the tick and ends the interrupt on its own machine,
// whichever machine is current.
TEST(CurrentMachine, TheBiosWorksOnItsOwnMachine) {
    pc::Machine a, b;
    pc::MachineScope scope(b);
    a.advanceTo(pc::chips(a).pit.nextIrq()); // IRQ 0 requested on a
    a.beforeOp();                            // and taken through the BIOS's handler
    EXPECT_EQ(pc::chips(a).bios.ticks(), 1u);
    EXPECT_EQ(pc::chips(a).pic.isr(), 0x00) << "the end of interrupt went to a";
    EXPECT_EQ(pc::chips(b).bios.ticks(), 0u);
}

// With no machine current every operation of the run-time library is refused, the
// quiet ones inline as much as the rest, and a refusal leaves nothing behind: the same
// call is refused again, and a machine made afterwards starts from nothing.
TEST(CurrentMachine, WithoutOneEveryOperationIsRefused) {
    struct Case {
        const char* what;
        void (*call)();
    } const cases[] = {
        {"outp", [] { outp(0x3CE, 8); }},
        {"inp", [] { (void)inp(0x3DA); }},
        {"outpw", [] { outpw(0x3C4, 0x0F02); }},
        {"inpw", [] { (void)inpw(0x3C4); }},
        {"a far byte read", [] { (void)uint8_t(*Far<uint8_t>(0x1000, 0)); }},
        {"a far byte store", [] { *Far<uint8_t>(0xA000, 0) = 1; }},
        {"a far word read", [] { (void)uint16_t(*Far<uint16_t>(0x1000, 0)); }},
        {"a far word store", [] { *Far<uint16_t>(0xA000, 0) = 1; }},
        {"one word stored", [] { fmemsetw(Far<void>(0xA000, 0), 0x0909, 1); }},
        {"two words stored", [] { fmemsetw(Far<void>(0xA000, 0), 0x0909, 2); }},
        {"a long run of words", [] { fmemsetw(Far<void>(0xA000, 0), 0x0909, 40); }},
        {"a fill of an odd count", [] { fmemset(Far<void>(0xA000, 0), 0, 3); }},
        {"a far copy", [] { fmemcpy(Far<void>(0x1000, 0), Far<void>(0x2000, 0), 4); }},
        {"a poll", [] { (void)inpUntil(0x3DA, 0x08, 0x08); }},
        {"far memory of the heap", [] { (void)farmalloc(16); }},
    };
    const pc::Machine before;
    for (const Case& c : cases) {
        EXPECT_THROW(c.call(), std::logic_error) << c.what;
        EXPECT_THROW(c.call(), std::logic_error) << c.what << ", again";
    }
    EXPECT_EQ(pc::Machine::current(), nullptr);
    const pc::Machine after;
    EXPECT_EQ(after.now(), before.now());
    EXPECT_EQ(after.opCount(), before.opCount());
}
