// The timer interrupt: its hand-over from the system and back, the interval-timer
// utilities, and the two-phase raster-split handler with the page-flip handshake.
#pragma once

#include <cstdint>

#include "pc/runtime.h"

extern FarProc Old1C;           // the interrupt 8 handler before SetTimerIrq
extern uint8_t rate;            // 0: the coming interrupt is a bottom phase; 1: a split phase
extern int32_t timer;           // frame counter: +8 per bottom phase
extern volatile int16_t doSwap; // flip request: 1 from the frame loop, 0 from the handler
extern uint16_t delayTime;      // PIT clocks from the retrace's start to the split
extern uint16_t bottomTime;     // PIT clocks from the split to the bottom phase
// The counts of a command line that names none: the split lands just below the logo
// and the bottom phase just above the scroller.
inline constexpr uint16_t defaultDelayTime = 5200, defaultBottomTime = 10400;

inline constexpr uint32_t pitInputHz = 1193180;

// Channel 0: command byte, then the count low byte first, with two NOPs as the I/O
// delay between the two writes to port 0x40, all with interrupts off so the three
// bytes reach the PIT as one unit.
void loadTimerChannel(uint8_t command, uint16_t count);

void SetTimerIrq();
void RestoreTimer();
void SetTimerRate(uint16_t frequency);
int32_t getticks();
int32_t getrtc();
void TimerIRQ();
