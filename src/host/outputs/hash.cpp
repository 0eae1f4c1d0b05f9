#include "host/outputs/hash.h"

#include <cinttypes>
#include <cstdio>

namespace host {

uint64_t frameHash(const uint32_t* rgb, int pixels) {
    uint64_t h = 0xCBF29CE484222325u;
    for (int i = 0; i < pixels; ++i) {
        h ^= rgb[i];
        h *= 0x100000001B3u;
    }
    return h;
}

std::string frameHashLine(uint64_t number, uint64_t hash) {
    char line[48];
    std::snprintf(line, sizeof line, "%" PRIu64 " %016" PRIx64, number, hash);
    return line;
}

} // namespace host
