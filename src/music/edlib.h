// Song loading and the music player's interface. A song is loaded whole into one block
// of the far heap and handed to the player kit, which reads it from there; the module
// never looks inside it.
#pragma once

#include <cstdint>

#include "pc/runtime.h"

extern Far<void> pSongData; // the loaded song's block; null when no song is loaded

// Why the last LoadSong loaded no song, one short line; empty when it loaded one.
extern char songStatus[160];

int16_t CheckAdLib(); // 1 when the player finds an FM chip
void LoadSong(const char* name);
void FreeSong();
void PlaySong(uint16_t subsong);
void StopSong();
void PlayTick();

int32_t fsize(dos::FILE* f);
uint16_t _ffread(Far<void> dst, uint16_t size, uint16_t count, dos::FILE* f);
