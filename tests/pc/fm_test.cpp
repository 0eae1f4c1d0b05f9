// The FM chip's timers as a detection routine reads them, and its sound in the
// machine's time.
#include <gtest/gtest.h>

#include "pc/machine.h"
#include "pc/runtime.h"
#include "support/machine_fixture.h"

namespace {

using testing_support::ScopedMachine;

void put(uint8_t reg, uint8_t value) {
    outp(0x388, reg);
    outp(0x389, value);
}

// Spends t master ticks of bus time in status reads.
void wait(pc::Machine& m, uint64_t ticks) {
    const uint64_t end = m.now() + ticks;
    while (m.now() < end) inp(0x388);
}

TEST(Fm, TimerFlagsRiseAtTheOverflowUnlessMaskedAndResetTogether) {
    struct Case {
        uint8_t presetReg, preset, control;
        uint64_t step;
        uint8_t flags; // after the overflow
    };
    const Case cases[] = {
        {0x02, 0xFF, 0x21, pc::Opl::timer1Step, 0xC0},      // timer 1, masks timer 2
        {0x03, 0xFF, 0x42, pc::Opl::timer2Step, 0xA0},      // timer 2, masks timer 1
        {0x02, 0xF0, 0x01, 16 * pc::Opl::timer1Step, 0xC0}, // 16 steps from F0h
        {0x02, 0xFF, 0x41, pc::Opl::timer1Step, 0x00},      // timer 1 masked: no flag
    };
    for (const Case& c : cases) {
        ScopedMachine m;
        put(0x04, 0x60);
        put(0x04, 0x80);
        EXPECT_EQ(inp(0x388) & 0xE0, 0);
        put(c.presetReg, c.preset);
        put(0x04, c.control);
        EXPECT_EQ(inp(0x388) & 0xE0, 0) << "no flag before the overflow";
        wait(m, c.step - 200);
        EXPECT_EQ(inp(0x388) & 0xE0, 0) << "still before the overflow";
        wait(m, 400);
        EXPECT_EQ(inp(0x388) & 0xE0, c.flags);
        put(0x04, 0x80);
        EXPECT_EQ(inp(0x388) & 0xE0, 0) << "the IRQ reset clears both flags";
    }
}

TEST(Fm, WithoutTheCardThePortsFloat) {
    ScopedMachine m(pc::Adapter::VGA, pc::Beam::Accelerated, false);
    EXPECT_EQ(inp(0x388), 0xFF);
    EXPECT_EQ(pc::chips(m).fm, nullptr);
}

// A note keyed on sounds from the sample its write falls in; before it, silence.
TEST(Fm, SoundStartsAtTheSampleOfTheKeyOn) {
    ScopedMachine m;
    std::vector<int16_t> sound;
    pc::chips(m).fm->setSink([&sound](const pc::AudioBlock& b) {
        EXPECT_EQ(b.firstSample, sound.size() / 2);
        sound.insert(sound.end(), b.samples.begin(), b.samples.end());
    });
    const uint8_t voice[][2] = {{0x20, 0x01}, {0x40, 0x10}, {0x60, 0xF0}, {0x80, 0x77}, {0x23, 0x01},
                                {0x43, 0x00}, {0x63, 0xF0}, {0x83, 0x77}, {0xA0, 0x98}};
    for (auto& r : voice) put(r[0], r[1]);
    wait(m, 1000 * pc::Opl::ticksPerSample);
    const uint64_t keyOn = m.now() / pc::Opl::ticksPerSample;
    put(0xB0, 0x31);
    wait(m, 2000 * pc::Opl::ticksPerSample);
    pc::chips(m).fm->flush(m.now());
    ASSERT_GE(sound.size() / 2, keyOn + 1000);
    int peakBefore = 0, peakAfter = 0;
    for (size_t i = 0; i < 2 * keyOn; ++i) peakBefore = std::max(peakBefore, std::abs(int(sound[i])));
    for (size_t i = 2 * keyOn; i < sound.size(); ++i) peakAfter = std::max(peakAfter, std::abs(int(sound[i])));
    EXPECT_EQ(peakBefore, 0);
    EXPECT_GT(peakAfter, 1000);
}

} // namespace
