// STACKS.EXE file: the interrupt entry under the two conditions the demo meets only by
// chance. Channel 0 is sped up and vector 8 taken by a counting handler; then
//   - the program halts with SS, SP and DS on a block of the far heap, as when an
//     interrupt comes in the middle of DOS: each entry must reach the handler with the
//     program's data segment, on the program's interrupt stack;
//   - the handler turns interrupts on and waits for the next one, as the demo's handler
//     does after re-arming the timer: the nested entry must stay on the stack it finds,
//     below the outer handler's frame.
// Then the vector and the system's rate are given back. The results go to the file as
// text: "foreign" entries seen on the interrupt stack from the foreign stack, "nested"
// the deepest nesting, "below" 1 when the nested frame lay below the outer one, "badds"
// entries that found DS or SS other than the program's data segment.
#include "dos/dos.h"
#include "tools/dos/probe.h"

extern "C" uint8_t __interrupt_stack_bottom[], __interrupt_stack_top[];

namespace {

volatile uint16_t entries = 0, depth = 0, deepest = 0, onInterruptStack = 0, badDs = 0;
volatile bool onForeignStack = false, nestWanted = false, nestedBelow = false;
volatile uintptr_t outerFrame = 0;

// The data segment as the entry code keeps it, in the code segment.
uint16_t programSegment() {
    uint16_t s;
    asm volatile("movw %%cs:dataSegment, %0" : "=r"(s));
    return s;
}
uint16_t stackSegment() {
    uint16_t s;
    asm volatile("movw %%ss, %0" : "=r"(s));
    return s;
}

bool within(uintptr_t p, const uint8_t* lo, const uint8_t* hi) {
    return p >= reinterpret_cast<uintptr_t>(lo) && p < reinterpret_cast<uintptr_t>(hi);
}

void countingIrq() {
    outp(0x20, 0x20);
    volatile uint8_t frame = 0;
    const auto here = reinterpret_cast<uintptr_t>(&frame);
    if (dos::dataSegment() != programSegment() || stackSegment() != programSegment()) badDs = uint16_t(badDs + 1);
    entries = uint16_t(entries + 1);
    depth = uint16_t(depth + 1);
    if (depth > deepest) deepest = depth;
    if (depth == 1 && onForeignStack && within(here, __interrupt_stack_bottom, __interrupt_stack_top))
        onInterruptStack = uint16_t(onInterruptStack + 1);
    if (depth == 2) nestedBelow = here < outerFrame;
    if (depth == 1 && nestWanted) {
        nestWanted = false;
        outerFrame = here;
        const uint16_t before = entries;
        enable();
        while (entries == before) {
        }
        disable();
    }
    depth = uint16_t(depth - 1);
}

// Halts `times` interrupts long with SS:SP and DS in segment seg.
void haltOnForeignStack(uint16_t seg, uint32_t times) {
    asm volatile("pushw %%ds\n\t"
                 "movw %%ss, %%dx\n\t"
                 "movl %%esp, %%ebx\n\t"
                 "cli\n\t"
                 "movw %w1, %%ss\n\t"
                 "movl $0x3F0, %%esp\n\t"
                 "movw %w1, %%ds\n\t"
                 "sti\n"
                 "1:\thlt\n\t"
                 "decl %0\n\t"
                 "jnz 1b\n\t"
                 "cli\n\t"
                 "movw %%dx, %%ss\n\t"
                 "movl %%ebx, %%esp\n\t"
                 "popw %%ds\n\t"
                 "sti"
                 : "+c"(times)
                 : "r"(seg)
                 : "edx", "ebx", "memory");
}

} // namespace

int programMain(int argc, char** argv) {
    if (argc != 2) return 2;
    Far<void> block = farmalloc(1024);
    if (!block) return 1;

    const FarProc old = getvect(8);
    setvect(8, countingIrq);
    SetTimerRate(1000);

    onForeignStack = true;
    haltOnForeignStack(block.seg, 20);
    onForeignStack = false;
    const uint16_t foreign = onInterruptStack;

    nestWanted = true;
    while (nestWanted) halt();

    setvect(8, old);
    loadTimerChannel(0x36, 0);
    farfree(block);

    char text[128];
    char* p = probe::putLine(text, "foreign", foreign);
    p = probe::putLine(p, "nested", deepest);
    p = probe::putLine(p, "below", nestedBelow);
    probe::putLine(p, "badds", badDs);
    return dos::writeTextFile(argv[1], text) ? 0 : 1;
}
