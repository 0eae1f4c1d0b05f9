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
    (void)pc::farRead8(0x3000, 0x10);          // RAM
    pc::farWrite16(0x3000, 0x10, 0x1234);      // RAM, one word cycle
    pc::farWrite8(0xA000, 0x10, 0x0F);         // video memory, a byte cycle
    pc::farWrite16(0xA000, 0x10, 0x0F0F);      // video memory, two byte cycles
    (void)pc::farRead16(0xAFFF, 0x000F);       // video memory, then RAM above the window
    r.x.ax = 0x0100; // the keyboard status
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
        {pc::Adapter::VGA, 0, 0},       {pc::Adapter::VGA, 454, 0},       {pc::Adapter::VGA, 455, 1},
        {pc::Adapter::VGA, 37 * 455, 37}, {pc::Adapter::VGA, 449 * 455 - 1, 448},
        {pc::Adapter::EGA, 911, 0},     {pc::Adapter::EGA, 912, 1},       {pc::Adapter::EGA, 262 * 912 - 1, 261},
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
