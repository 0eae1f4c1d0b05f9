// libFuzzer over a song's way from bytes to sound: the block in the far heap, the
// player's check and decoder (code 0), every subsong started (code 2), and many ticks
// (code 3) through the module, then the song stopped and freed as the demo's shut-down
// does. Anything the input does must end in a refusal or in playing; never in a fault
// of the host.
#include <cstddef>
#include <cstdint>

#include "edlib/player.h"
#include "music/edlib.h"
#include "pc/machine.h"

namespace {
constexpr int ticksPerSubsong = 400; // some 6 s of a song at 70 ticks per second
constexpr unsigned maxSubsongs = 4;
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size >= 0x10000) return 0; // the module refuses these before the player sees them
    pc::Machine m;
    pc::MachineScope scope(m);
    Far<void> block = farmalloc(size);
    if (!block) return 0;
    fmemcpy(block, data, size);

    REGS r{};
    r.h.ah = 0;
    r.x.bx = FP_SEG(block);
    r.x.cx = FP_OFF(block);
    farcall(PLAYER, &r, &r);
    if (r.x.flags & flagCarry) {
        farfree(block);
        return 0;
    }
    pSongData = block;
    r = REGS{};
    r.h.ah = 4;
    farcall(PLAYER, &r, &r);
    const unsigned subsongs = r.x.bx;
    for (unsigned s = 0; s <= subsongs && s <= maxSubsongs; ++s) { // one past the last: refused
        PlaySong(uint16_t(s));
        for (int t = 0; t < ticksPerSubsong; ++t) PlayTick();
    }
    FreeSong();
    return 0;
}
