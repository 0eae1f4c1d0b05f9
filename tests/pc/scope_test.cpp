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
