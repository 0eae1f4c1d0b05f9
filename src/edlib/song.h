// The song as the player kit reads it: EdLib packed, version 4, in one block of far
// memory, read there in place and checked against the block's length before it plays.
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
//   instrument: 16 bytes (11 register values, fine tune, timer, sustain/release for
//     the hard restart, 2 spare);
//   special effect: 8 bytes (instrument word, half-note, modulator level and step,
//     duration, the next effect's index or FFFFh).
#pragma once

#include <cstdint>

#include "pc/runtime.h"

inline constexpr uint16_t headerBytes = 119, subsongBytes = 32, instrumentBytes = 16, effectBytes = 8;
// Where the header keeps its offsets.
inline constexpr uint16_t atSpeed = 8, atSubsongs = 9, atSubsongTable = 107, atPatternTable = 109, atInstruments = 111,
                          atInfo = 113, atEffects = 115;

extern Far<uint8_t> pSong; // the block the kit took, null when it knows none
extern uint16_t songLength;

// Bytes of the song; past its end every byte reads as 0, so that no read leaves the
// block whatever offset a table names. Offsets are 32 bits: a table's offset plus an
// index times a record's size can pass 64 KB.
uint8_t songByte(uint32_t at);
uint16_t songWord(uint32_t at);
// The bytes [at, at + bytes) lie inside the song.
inline bool songHas(uint32_t at, uint32_t bytes) { return at <= songLength && bytes <= songLength - at; }

// Why a block holds no song this kit plays: the number of a line of the kit's data.
enum SongProblem : uint8_t {
    songHolds,
    notAHeapBlock,
    shorterThanItsHeader,
    noSignature,
    notVersion4,
    noSubsongs,
    tickRateZero,
    subsongTablePastEnd,
    tablePastEnd,
    noInstrument,
    trackPastEnd,
    trackWithoutEnd,
    jumpPastEnd,
    jumpNowhere,
    loopWithoutNote,
    orderNotTaken,
    transposeWithoutPattern,
    patternMissing,
    patternWithoutEnd,
    instrumentMissing,
    effectMissing,
    effectInstrumentMissing,
    songProblems
};

// The song in pSong, songLength bytes: songHolds when every track of every subsong, every
// pattern they play, every instrument and effect those name lie inside it and every
// loop plays a note; otherwise the first problem found.
SongProblem CheckSong();

// The line that says what a problem is: a zero-terminated string in the kit's far data.
Far<char> SongProblemText(SongProblem p);
