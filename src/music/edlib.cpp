#include "music/edlib.h"

#include <cstdio>
#include <cstring>

#include "edlib/player.h"

Far<void> pSongData;
NearImage pSongDataImage(&pSongData, sizeof pSongData);
char songStatus[160] = "";
NearImage songStatusImage(songStatus, sizeof songStatus);

namespace {

// One call of the player. Whatever registers it changes stay in the record; the
// caller's own are untouched.
REGS player(uint8_t code, uint16_t bx = 0, uint16_t cx = 0) {
    REGS r{};
    r.h.ah = code;
    r.x.bx = bx;
    r.x.cx = cx;
    farcall(PLAYER, &r, &r);
    return r;
}

void refuse(const char* name, const char* why) { std::snprintf(songStatus, sizeof songStatus, "%s: %s", name, why); }

} // namespace

int16_t CheckAdLib() { return (player(6).x.flags & flagCarry) ? 0 : 1; }

int32_t fsize(dos::FILE* f) {
    const long at = dos::ftell(f);
    dos::fseek(f, 0, dos::seekEnd);
    const long length = dos::ftell(f);
    dos::fseek(f, at, dos::seekSet);
    return int32_t(length);
}

// The stream reads near memory only: the file comes through a buffer, 1 KB at a time.
// Every chunk is read even after a short one, but then the whole read has failed.
uint16_t _ffread(Far<void> dst, uint16_t size, uint16_t count, dos::FILE* f) {
    static uint8_t buffer[1024];
    uint16_t total = uint16_t(size * count);
    bool whole = true;
    uint16_t result;
    do {
        const uint16_t chunk = total < sizeof buffer ? total : uint16_t(sizeof buffer);
        result = uint16_t(dos::fread(buffer, chunk, 1, f));
        if (chunk && result != 1) whole = false;
        fmemcpy(dst, buffer, chunk);
        dst = dst + chunk;
        total = uint16_t(total - chunk);
    } while (total != 0);
    return whole ? result : 0;
}

void LoadSong(const char* name) {
    songStatus[0] = 0;
    dos::FILE* f = dos::fopen(name, "rb");
    if (!f) return refuse(name, "cannot be opened");
    const int32_t length = fsize(f);
    // The read count is 16 bits: a song is smaller than 64 KB.
    const char* why = length <= 0 ? "is empty" : length >= 0x10000 ? "is 64 KB or more" : nullptr;
    Far<void> block;
    if (!why && !(block = farmalloc((unsigned long)length))) why = "does not fit in the far heap";
    if (!why && _ffread(block, uint16_t(length), 1, f) != 1) why = "could not be read whole";
    dos::fclose(f);
    if (!why) {
        const REGS r = player(0, FP_SEG(block), FP_OFF(block));
        if (!(r.x.flags & flagCarry)) {
            pSongData = block;
            return;
        }
        // The player's line, from its own data, up to its end.
        char line[128];
        const Far<char> from = MK_FP<char>(r.x.dx, r.x.ax);
        size_t n = 0;
        while (n < sizeof line - 1 && (line[n] = from[long(n)]) != 0) ++n;
        line[n] = 0;
        std::snprintf(songStatus, sizeof songStatus, "%s: not a song the player takes: %s", name, line);
    } else {
        refuse(name, why);
    }
    if (block) farfree(block);
}

// The player must let go of the block before it goes back to the heap.
void FreeSong() {
    if (!pSongData) return;
    StopSong();
    player(0, 0, 0);
    farfree(pSongData);
    pSongData = Far<void>();
}

void PlaySong(uint16_t subsong) { player(2, subsong); }
void StopSong() { player(1); }
void PlayTick() { player(3); }
