// The FM chip of an AdLib card (a YM3812) as the player kit drives it: the register
// writes with the delays the chip needs after each, its silence, and its detection.
#pragma once

#include <cstdint>

#include "pc/runtime.h"

inline constexpr uint16_t fmAddress = 0x388, fmData = 0x389; // status is read at 0x388

extern uint8_t attenuation; // 0.75 dB steps added to the carriers' levels, 0-63

// One register write. After an address write the chip needs 3.3 us and after a data
// write 23 us before the next write; the time goes in reads of the status port, about
// 1 us each on the bus.
void fmWrite(uint8_t reg, uint8_t value);
// Every operator at its softest with the fastest release, every voice keyed off, then
// the rest of the chip cleared, register by register.
void fmSilence();
// The timers' test: true when a chip answers.
bool fmDetect();
