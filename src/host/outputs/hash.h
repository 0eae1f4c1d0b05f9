// The fingerprint of a frame: 64-bit FNV-1a over its 320 x 200 pixels, taken as one
// 0x00RRGGBB word each (xor the word, multiply by the FNV prime). The same pixels give
// the same hash on every host, so a list of them replays a run.
#pragma once

#include <cstdint>
#include <string>

namespace host {
uint64_t frameHash(const uint32_t* rgb, int pixels = 320 * 200);
// "<number> <hash as 16 hexadecimal digits>", the line --frame-hashes prints.
std::string frameHashLine(uint64_t number, uint64_t hash);
} // namespace host
