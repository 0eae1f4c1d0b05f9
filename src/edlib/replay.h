// The replay of a song: nine voices, each a track of patterns, advanced one tick at a
// time. A tick's register writes are read from the song one tick ahead and kept in a
// list, so that when the tick comes they go out back to back at its time, with none of
// the song's reading before them; a tick with more writes than the list holds is read
// as it plays instead.
#pragma once

#include <cstdint>

// Where the song's tables are, taken from its header once it has been checked.
void TakeTables();
// Every voice at the start of the subsong, as its entry in the subsong table says.
void RewindSong(uint8_t subsong);
// Reads the next tick ahead, its writes into the list.
void ReadTickAhead();
// Plays the tick read ahead (or reads and plays it now), then reads the next one.
void PlayTickAhead();
// The next tick read ahead no longer counts (the song stopped or starts anew).
void ForgetAhead();
// The register writes the next tick makes, or 0xFFFF when it is read only as it plays.
uint16_t WritesAhead();

// An operator's level under the voice's volume, both as the song gives them (a byte
// each; 63 is silent): 63 - (63 - level) / 63 * (63 - volume), truncated toward zero.
int16_t ScaledLevel(uint8_t level, uint8_t volume);
