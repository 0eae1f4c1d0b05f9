// The music player kit: one far entry point (PLAYER in runtime.h) with the function
// code in AH. It drives the FM chip through ports 0x388/0x389 with the delays the chip
// needs, as bus operations of the machine.
//
//   0  BX:CX = the song block (segment, offset); 0:0 forgets the block. The song is
//      decoded from the machine's memory and checked first; carry set when the block
//      does not hold a song this player takes, which then knows no song, and DX:AX
//      points to a line that says why (a zero-terminated string of the player's
//      data). All voices silenced, playback reset.
//   1  stop: all voices silenced, playback reset; the song stays known.
//   2  BX = subsong: playback of it starts (carry set when there is no such subsong).
//   3  one tick. Uses BP, SI and DI as working registers.
//   4  BX = subsong: the song's facts, no effect on playback: AX = ticks per second
//      (the rate that code 3 wants), BX = the number of subsongs; carry set, no song.
//   5  BL & 63 = the master attenuation, 0.75 dB a step (0 loudest) from now on.
//   6  detection through the chip's timers: carry clear when the chip answers. Runs
//      with interrupts disabled and returns with them enabled.
// Other codes do nothing. DS and ES come back as they went in.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pc/runtime.h"

class Cd00Player;

namespace pc {

class Memory;

// The player answers in the carry flag, as the flags word and its copy in cflag.
inline void setCarry(REGS& r, bool set) {
    r.x.flags = uint16_t(set ? r.x.flags | flagCarry : r.x.flags & ~flagCarry);
    r.x.cflag = r.x.flags & flagCarry;
}

class Player {
  public:
    explicit Player(Memory& memory);
    ~Player();
    void call(REGS& r);

    bool knowsSong() const { return decoder_ != nullptr; }
    bool playing() const { return playing_; }
    const std::string& refusal() const { return refusal_; } // why the last block was not taken

    static constexpr uint16_t dataSegment = 0x0680, reasonOffset = 0x0000, reasonSize = 128;

  private:
    class Chip;
    class Block;
    bool take(uint16_t seg, uint16_t off);
    void forget();
    void silence();
    bool detect();

    Memory& memory_;
    std::unique_ptr<Chip> chip_;
    std::unique_ptr<Cd00Player> decoder_;
    std::vector<uint8_t> song_;
    unsigned subsongs_ = 0, rate_ = 0;
    bool playing_ = false;
    std::string refusal_;
};

} // namespace pc
