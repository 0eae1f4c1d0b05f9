// The music player kit: EdLib songs (packed, version 4) on the AdLib's FM chip, behind
// one far entry point with the function code in AH, as the module that loads songs
// calls it (farcall(PLAYER, ...)). It reads the song in place from the block it was
// given and drives the chip through ports 0x388/0x389.
//
//   0  BX:CX = the song block (segment, offset): a block of the far heap, whose length
//      the heap knows; 0:0 forgets the block. The song is checked against that length
//      first; carry set when the block does not hold a song this kit plays, which then
//      knows no song, and DX:AX points to a line that says why (a zero-terminated
//      string of the kit's data). All voices silenced, playback reset.
//   1  stop: all voices silenced, playback reset; the song stays known.
//   2  BX = subsong: playback of it starts (carry set when there is no such subsong).
//   3  one tick. Uses SI and DI as working registers.
//   4  the song's facts, no effect on playback: AX = ticks per second (the rate that
//      code 3 wants), BX = the number of subsongs, CX = the register writes the next
//      tick makes (FFFFh: not known before it plays); carry set, no song.
//   5  BL & 63 = the master attenuation, 0.75 dB a step (0 loudest) from now on.
//   6  detection through the chip's timers: carry clear when the chip answers. Runs
//      with interrupts disabled and returns with them enabled.
// Other codes do nothing. DS and ES come back as they went in.
#pragma once

#include "pc/runtime.h"

void PLAYER(REGS& r);

// The time one register write takes on the bus, in master clock ticks: two port
// writes and the 27 status reads of the chip's delays.
inline constexpr unsigned fmWriteTicks = 29 * 14;
