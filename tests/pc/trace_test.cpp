// The machine's records: what each bus operation costs and where the beam is when it
// begins, and the records in words.
#include <gtest/gtest.h>

#include "pc/machine.h"
#include "pc/runtime.h"
#include "support/machine_fixture.h"

namespace {

using pc::Record;
using pc::Reg;

constexpr PhaseName torus{"frame loop: draw the torus", 0x3FBF4F};
constexpr PhaseName group{"frame loop: draw the torus, depth group", 0x3FBF4F};
constexpr PhaseName face{"face", 0x3FBF4F};

Record reg(Reg r, uint8_t index, uint32_t value) {
    return {.value = value, .kind = Record::Register, .reg = r, .index = index};
}

} // namespace

TEST(Trace, DescribeSaysWhatARecordDid) {
    struct Case {
        Record record;
        const char* text;
    };
    const Case cases[] = {
        {{.address = 0x3DA, .value = 0x09, .width = 8, .kind = Record::In}, "in 3DA: 09"},
        {{.address = 0x3C4, .value = 0x0F02, .width = 16, .kind = Record::Out}, "out 3C4: 0F02"},
        {{.address = 0xA1F40, .value = 0x0F, .width = 8, .kind = Record::Write}, "write A1F40: 0F"},
        {{.address = 0x16, .value = 0x0100, .width = 16, .kind = Record::Int}, "int 16h, AX 0100"},
        {{.address = 0x08, .value = 1, .kind = Record::Enter}, "interrupt 08h taken, depth 1"},
        {{.address = 0x70, .value = 2, .kind = Record::Return}, "interrupt 70h returns, depth 2"},
        {reg(Reg::ColourSelect, 0x14, 4), "Colour Select 4"},
        {reg(Reg::StartAddress, 0x0D, 0x1F40), "start address 1F40"},
        {reg(Reg::Dac, 143, 63 << 16 | 63 << 8 | 31), "DAC 143 = 63,63,31"},
        {reg(Reg::DacIndex, 0, 143), "DAC write index 143"},
        {reg(Reg::Sequencer, 2, 0x0F), "Map Mask = 0F"},
        {reg(Reg::Graphics, 8, 0x80), "Bit Mask = 80"},
        {reg(Reg::Crtc, 0x13, 0x14), "Offset = 14"},
        {reg(Reg::Attribute, 3, 0x05), "palette 3 = 05"},
        {reg(Reg::Attribute, 0x10, 0x41), "Mode Control = 41"},
        {reg(Reg::Misc, 0, 0x63), "Miscellaneous Output 63"},
        {reg(Reg::TimerMode, 0, 0x34), "timer channel 0: mode 2, low then high byte"},
        {reg(Reg::TimerMode, 0, 0x00), "timer channel 0 latched"},
        {reg(Reg::TimerCount, 0, 5200), "timer channel 0 loaded with 5200"},
        {reg(Reg::TimerCount, 0, 65536), "timer channel 0 loaded with 65536"},
        {reg(Reg::InterruptController, 0, 0x20), "8259 end of interrupt"},
        {reg(Reg::InterruptController, 2, 0x20), "second 8259 end of interrupt"},
        {reg(Reg::InterruptController, 1, 0xFB), "8259 mask FB"},
        {reg(Reg::Cmos, 0x0B, 0x42), "CMOS register 0B = 42"},
        {reg(Reg::Fm, 0xB0, 0x2A), "FM register B0 = 2A"},
        {{.kind = Record::Phase, .phase = &torus}, "frame loop: draw the torus"},
        {{.value = 3, .width = 1, .kind = Record::Phase, .phase = &group}, "frame loop: draw the torus, depth group 3"},
        {{.value = 0, .width = 1, .kind = Record::Phase, .phase = &group}, "frame loop: draw the torus, depth group 0"},
        {{.kind = Record::Mark, .phase = &face}, "face"},
    };
    for (const Case& c : cases) EXPECT_EQ(pc::describe(c.record), c.text);
}

// Each bus record holds the processor for its bus cost, and the next operation begins
// where it ends.
TEST(Trace, ABusRecordCarriesItsCost) {
    testing_support::ScopedMachine m;
    REGS r{};
    r.x.ax = 0x000D; // the window at A0000 is the adapter's in a graphics mode
    int86(0x10, &r, &r);
    disable();
    m.trace.start();
    outp(0x3C4, 0x02);
    (void)inp(0x3DA);
    (void)pc::farRead8(0x3000, 0x10);     // RAM
    pc::farWrite16(0x3000, 0x10, 0x1234); // RAM, one word cycle
    pc::farWrite8(0xA000, 0x10, 0x0F);    // video memory, a byte cycle
    pc::farWrite16(0xA000, 0x10, 0x0F0F); // video memory, two byte cycles
    (void)pc::farRead16(0xAFFF, 0x000F);  // video memory, then RAM above the window
    r.x.ax = 0x0100;                      // the keyboard status
    int86(0x16, &r, &r);
    nop();
    m.trace.stop();
    const auto ops = testing_support::busOperations(m.trace.log);
    const uint16_t costs[] = {14, 14, 3, 3, 7, 14, 10, 140};
    ASSERT_EQ(ops.size(), std::size(costs));
    for (size_t i = 0; i < ops.size(); ++i) {
        EXPECT_EQ(ops[i].cost, costs[i]) << pc::describe(ops[i]);
        if (i + 1 < ops.size()) {
            EXPECT_EQ(ops[i + 1].tick, ops[i].tick + costs[i]) << pc::describe(ops[i]);
        }
    }
}

// The line is the beam's within its frame at the record's tick: 0 where the retrace
// begins, on either adapter.
TEST(Trace, ARecordCarriesTheLineTheBeamIsOn) {
    struct Case {
        pc::Adapter adapter;
        uint64_t into; // ticks into a frame
        uint16_t line;
    };
    const Case cases[] = {
        {pc::Adapter::VGA, 0, 0},
        {pc::Adapter::VGA, 454, 0},
        {pc::Adapter::VGA, 455, 1},
        {pc::Adapter::VGA, 37 * 455, 37},
        {pc::Adapter::VGA, 449 * 455 - 1, 448},
        {pc::Adapter::EGA, 911, 0},
        {pc::Adapter::EGA, 912, 1},
        {pc::Adapter::EGA, 262 * 912 - 1, 261},
    };
    for (const Case& c : cases) {
        testing_support::ScopedMachine m(c.adapter);
        disable();
        const uint64_t frame = pc::timingOf(c.adapter).ticksPerFrame();
        m.advanceTo((m.now() / frame + 2) * frame + c.into);
        m.trace.start();
        outp(0x3C4, 0x02);
        m.trace.stop();
        ASSERT_EQ(m.trace.log.size(), 1u);
        EXPECT_EQ(m.trace.log[0].line, c.line) << c.into << " ticks into a frame";
    }
}

// Each chip records the register a write reached, as it decodes it, at the tick of the
// OUT that made it; a write that reaches no register records nothing.
TEST(Trace, ChipsRecordTheirRegisterWritesDecoded) {
    using Texts = std::vector<std::string>;
    struct Case {
        const char* name;
        void (*op)();
        Texts vga, ega; // the Register records, in words
    };
    const Case cases[] = {
        {"map mask", [] { outp(0x3C4, 0x02), outp(0x3C5, 0x0F); }, {"Map Mask = 0F"}, {"Map Mask = 0F"}},
        {"index and data as a word", [] { outpw(0x3C4, 0x0602); }, {"Map Mask = 06"}, {"Map Mask = 06"}},
        {"an index past the last register", [] { outpw(0x3C4, 0x0107); }, {}, {}},
        {"bit mask", [] { outpw(0x3CE, 0x8008); }, {"Bit Mask = 80"}, {"Bit Mask = 80"}},
        {"start address, high then low",
         [] { outpw(0x3D4, 0x1F0C), outpw(0x3D4, 0x400D); },
         {"start address 1F00", "start address 1F40"},
         {"start address 1F00", "start address 1F40"}},
        {"offset", [] { outpw(0x3D4, 0x1413); }, {"Offset = 14"}, {"Offset = 14"}},
        {"Colour Select, which the EGA lacks",
         [] { (void)inp(0x3DA), outp(0x3C0, 0x34), outp(0x3C0, 0x04); },
         {"Colour Select 4"},
         {}},
        {"panning",
         [] { (void)inp(0x3DA), outp(0x3C0, 0x33), outp(0x3C0, 0x05); },
         {"Horizontal PEL Panning = 05"},
         {"Horizontal PEL Panning = 05"}},
        {"a palette register while the palette is in use",
         [] { (void)inp(0x3DA), outp(0x3C0, 0x23), outp(0x3C0, 5); },
         {},
         {}},
        {"a palette register loaded",
         [] { (void)inp(0x3DA), outp(0x3C0, 0x03), outp(0x3C0, 0x2A), outp(0x3C0, 0x20); },
         {"palette 3 = 2A"},
         {"palette 3 = 2A"}},
        {"a DAC entry, which the EGA lacks",
         [] { outp(0x3C8, 143), outp(0x3C9, 63), outp(0x3C9, 62), outp(0x3C9, 31); },
         {"DAC write index 143", "DAC 143 = 63,62,31"},
         {}},
        {"miscellaneous output", [] { outp(0x3C2, 0x63); }, {"Miscellaneous Output 63"}, {"Miscellaneous Output 63"}},
        {"a timer count",
         [] { outp(0x43, 0x34), outp(0x40, 0x50), outp(0x40, 0x14); },
         {"timer channel 0: mode 2, low then high byte", "timer channel 0 loaded with 5200"},
         {"timer channel 0: mode 2, low then high byte", "timer channel 0 loaded with 5200"}},
        {"a timer count of 0",
         [] { outp(0x43, 0x36), outp(0x40, 0), outp(0x40, 0); },
         {"timer channel 0: mode 3, low then high byte", "timer channel 0 loaded with 65536"},
         {"timer channel 0: mode 3, low then high byte", "timer channel 0 loaded with 65536"}},
        {"a timer count of one byte",
         [] { outp(0x43, 0x94), outp(0x42, 100); },
         {"timer channel 2: mode 2, low byte", "timer channel 2 loaded with 100"},
         {"timer channel 2: mode 2, low byte", "timer channel 2 loaded with 100"}},
        {"a timer latch", [] { outp(0x43, 0x00); }, {"timer channel 0 latched"}, {"timer channel 0 latched"}},
        {"the 8259s",
         [] { outp(0xA0, 0x20), outp(0x20, 0x20), outp(0x21, 0xB8); },
         {"second 8259 end of interrupt", "8259 end of interrupt", "8259 mask B8"},
         {"second 8259 end of interrupt", "8259 end of interrupt", "8259 mask B8"}},
        {"the CMOS clock",
         [] { outp(0x70, 0x0B), outp(0x71, 0x42); },
         {"CMOS register 0B = 42"},
         {"CMOS register 0B = 42"}},
        {"the FM chip", [] { outp(0x388, 0xB0), outp(0x389, 0x2A); }, {"FM register B0 = 2A"}, {"FM register B0 = 2A"}},
    };
    for (const pc::Adapter adapter : {pc::Adapter::VGA, pc::Adapter::EGA})
        for (const Case& c : cases) {
            testing_support::ScopedMachine m(adapter);
            REGS r{};
            r.x.ax = 0x000D;
            int86(0x10, &r, &r);
            disable();
            m.trace.start();
            c.op();
            m.trace.stop();
            Texts got;
            const Record* out = nullptr;
            for (const Record& rec : m.trace.log) {
                if (rec.kind == Record::Out) out = &rec;
                if (rec.kind != Record::Register) continue;
                got.push_back(pc::describe(rec));
                ASSERT_NE(out, nullptr) << c.name;
                EXPECT_EQ(rec.tick, out->tick) << c.name << ": " << got.back();
            }
            EXPECT_EQ(got, adapter == pc::Adapter::VGA ? c.vga : c.ega)
                << c.name << (adapter == pc::Adapter::VGA ? " on a VGA" : " on an EGA");
        }
}

// Naming a phase is no operation: no time passes, nothing is counted, no interrupt is
// taken before it; the trace keeps it with the current tick and line, and off it keeps
// nothing.
TEST(Trace, APhaseIsRecordedAndCostsTheMachineNothing) {
    testing_support::ScopedMachine m;
    enable();
    nop();
    m.raiseIrqBeforeOp(1); // due before the next operation, which phase() is not
    m.trace.start();
    const uint64_t t = m.now(), ops = m.opCount();
    phase(torus);
    phase(group, 3);
    mark(face);
    EXPECT_EQ(m.now(), t);
    EXPECT_EQ(m.opCount(), ops);
    nop();
    m.trace.stop();
    phase(torus);
    ASSERT_GE(m.trace.log.size(), 4u);
    EXPECT_EQ(m.trace.log[3].kind, Record::Enter) << "the interrupt comes before the next operation";
    EXPECT_EQ(m.trace.log.back().kind, Record::Return) << "and nothing is kept with the trace off";
    const Record want[] = {
        {.tick = t, .kind = Record::Phase, .phase = &torus},
        {.tick = t, .value = 3, .width = 1, .kind = Record::Phase, .phase = &group},
        {.tick = t, .kind = Record::Mark, .phase = &face},
    };
    for (size_t i = 0; i < 3; ++i) {
        Record got = m.trace.log[i];
        EXPECT_EQ(got.line, m.trace.lineAt(t));
        got.line = 0;
        EXPECT_EQ(got, want[i]) << pc::describe(m.trace.log[i]);
    }
}
