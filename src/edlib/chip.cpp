#include "edlib/chip.h"

uint8_t attenuation = 0;
static NearImage attenuationImage(&attenuation, sizeof attenuation);

namespace {

constexpr int addressDelay = 4, dataDelay = 23; // status reads

// The level registers (0x40 + operator) of the nine voices' carriers: the operators
// whose level is the voice's loudness (the modulators' levels shape the tone instead).
// The operators come in three groups of six, 0x00-0x05, 0x08-0x0D and 0x10-0x15, each
// three modulators and then their three carriers.
bool carrierLevel(uint8_t reg) {
    if (reg < 0x40 || reg > 0x55) return false;
    const unsigned inGroup = (reg - 0x40u) & 7;
    return inGroup >= 3 && inGroup <= 5;
}

} // namespace

void fmWrite(uint8_t reg, uint8_t value) {
    if (attenuation && carrierLevel(reg)) {
        const unsigned level = (value & 63u) + attenuation;
        value = uint8_t((value & 0xC0) | (level < 63 ? level : 63));
    }
    outp(fmAddress, reg);
    for (int i = 0; i < addressDelay; ++i) inp(fmAddress);
    outp(fmData, value);
    for (int i = 0; i < dataDelay; ++i) inp(fmAddress);
}

// A release rate of 0 would hold a keyed-off envelope where it is for good: a voice
// left faintly sounding. So the levels and release rates go first, then the key-offs.
void fmSilence() {
    for (unsigned r = 0x40; r <= 0x55; ++r) fmWrite(uint8_t(r), 0x3F);
    for (unsigned r = 0x80; r <= 0x95; ++r) fmWrite(uint8_t(r), 0x0F);
    for (unsigned r = 0xB0; r <= 0xB8; ++r) fmWrite(uint8_t(r), 0);
    for (unsigned r = 0x01; r <= 0xF5; ++r) {
        const bool timers = r >= 0x02 && r <= 0x04;
        const bool done = (r >= 0x40 && r <= 0x55) || (r >= 0x80 && r <= 0x95) || (r >= 0xB0 && r <= 0xB8);
        if (!timers && !done) fmWrite(uint8_t(r), 0);
    }
}

// Both timers stopped and their flags reset: the status reads no flag. Timer 1 started
// from FFh: after more than 80 us the status reads its flag (and the IRQ bit).
bool fmDetect() {
    fmWrite(0x04, 0x60);
    fmWrite(0x04, 0x80);
    const uint8_t before = inp(fmAddress);
    fmWrite(0x02, 0xFF);
    fmWrite(0x04, 0x21);
    for (int i = 0; i < 100; ++i) inp(fmAddress);
    const uint8_t after = inp(fmAddress);
    fmWrite(0x04, 0x60);
    fmWrite(0x04, 0x80);
    return (before & 0xE0) == 0x00 && (after & 0xE0) == 0xC0;
}
