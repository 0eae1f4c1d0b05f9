// The player kit beside the library it must agree with: the same song played by both,
// tick by tick, and each one's FM register writes. The library's player is the oracle
// here and nowhere else. And songs to play: made from a seed, with every event, effect
// and order the format has, or the tree's own song with a few bytes changed.
#pragma once

#include <cstdint>
#include <vector>

#include "pc/runtime.h"

namespace oracle {

struct Write {
    uint32_t tick; // the tick that made it, from 1
    uint8_t reg, value;
    friend bool operator==(const Write&, const Write&) = default;
};
using Song = std::vector<uint8_t>;

// The tree's own song, read from the source tree (empty elsewhere).
Song treeSong();
// The song's bytes in a block of the far heap, as the kit takes a song; null when the
// heap has no room.
Far<void> songBlock(const Song& song);
// One call of the kit, AH = code, on a fresh set of registers; they come back as the
// kit leaves them.
REGS kitCall(uint8_t code, uint16_t bx = 0, uint16_t cx = 0);

// The kit on a machine: the song in a block of the far heap, subsong started, ticks
// ticks played. False when the kit refuses the song.
bool kitWrites(const Song& song, unsigned subsong, unsigned ticks, std::vector<Write>* out);
// The library's player over the same bytes. trimmed: the song as the library's loader
// leaves its own copy (it cuts the name fields and the info text short in place).
bool libraryWrites(const Song& song, unsigned subsong, unsigned ticks, std::vector<Write>* out,
                   Song* trimmed = nullptr);

Song generatedSong(uint32_t seed);
Song mutatedSong(const Song& from, uint32_t seed);

// Ticks in the given seconds of the song at its own rate; its subsong count.
unsigned ticksIn(const Song& song, unsigned seconds);
unsigned subsongsOf(const Song& song);

} // namespace oracle
