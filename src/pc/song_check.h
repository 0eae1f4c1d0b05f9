// The player's song format (EdLib packed, version 4) checked against its length before
// the decoder sees it. The decoder trusts the file's offsets and indices; a song that
// passes here names nothing outside itself, so the decoder reads only inside it.
//
// The layout, little-endian words:
//   header (119 bytes): "JCH" 26h 02h 66h, type 0, version 4, speed (ticks per second),
//     subsong count, sound card 0, name, author and a spare field (32 bytes each), then
//     the offsets of the subsong table, the pattern table, the instruments, the info
//     text and the special-effect table, and an end mark;
//   subsong table: per subsong nine track offsets (0: the voice is silent), nine
//     volumes and five spare bytes (32 bytes);
//   track: a speed word, then the order list: pattern numbers, each one optionally led
//     by a transpose (8000h-81FFh), ended by FFFEh (stop) or FFFFh and the position to
//     jump to;
//   pattern table: the offset of each pattern; a pattern is event words up to FFFFh;
//   instrument: 16 bytes (11 register values, tune level, timer, sustain/release for
//     the hard restart, 2 spare);
//   special effect: 8 bytes (instrument word, half-note, modulator level and step,
//     duration, the next effect's index or FFFFh).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace pc {

struct SongFacts {
    unsigned subsongs = 0;
    unsigned ticksPerSecond = 0;
};

// True when the song holds; otherwise why (one short phrase) goes to *why.
bool checkSong(const uint8_t* data, size_t size, SongFacts* facts, std::string* why);

} // namespace pc
