// A resident music driver around the demo, as a loader of the time would have it:
//
//     EGATORUS.EXE song subsong [the demo's arguments]
//
// It finds the FM chip, loads the song, starts the subsong and ticks the player from
// the AT real-time clock's periodic interrupt (IRQ 8), then runs the demo as it is and
// stops and frees the song after it. The demo's timer (IRQ 0, channel 0) stays the
// demo's: the clock's interrupt is a source of its own, and its rate (1,024 Hz, the
// BIOS's) is divided down to the song's tick rate by an accumulator, as resident
// drivers did for rates the clock cannot make.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "demo/demo.h"
#include "demo/start_up.h"
#include "music/edlib.h"
#include "pc/runtime.h"

namespace {

constexpr int clockVector = 0x70; // IRQ 8
constexpr unsigned clockHz = 1024;

unsigned tickRate = 0;     // the song's ticks per second
unsigned accumulator = 0;  // in clock interrupts times tickRate
volatile bool inTick = false;
constexpr PhaseName songTick{"song tick", 0x2FB8B0};
FarProc oldClock;
NearImage tickRateImage(&tickRate, sizeof tickRate);
NearImage accumulatorImage(&accumulator, sizeof accumulator);
NearImage inTickImage(&inTick, sizeof inTick);
NearImage oldClockImage(&oldClock, sizeof oldClock);

uint8_t cmosRead(uint8_t reg) {
    outp(0x70, reg);
    return inp(0x71);
}
void cmosWrite(uint8_t reg, uint8_t value) {
    outp(0x70, reg);
    outp(0x71, value);
}

// The clock's flag is read (which lowers its request), both controllers told, and then
// interrupts go back on, so that the demo's raster interrupt is never held up by the
// player. A tick that falls due while the last one still runs waits for the next.
void ClockIRQ() {
    phase(songTick);
    cmosRead(0x0C);
    outp(0xA0, 0x20);
    outp(0x20, 0x20);
    accumulator += tickRate;
    if (accumulator < clockHz || inTick) return;
    accumulator -= clockHz;
    inTick = true;
    enable();
    PlayTick();
    disable();
    inTick = false;
}

void startClock() {
    disable();
    oldClock = getvect(clockVector);
    setvect(clockVector, ClockIRQ);
    cmosWrite(0x0A, uint8_t((cmosRead(0x0A) & 0xF0) | 0x06)); // 1,024 Hz
    cmosWrite(0x0B, uint8_t(cmosRead(0x0B) | 0x40));          // periodic interrupt on
    outp(0xA1, uint8_t(inp(0xA1) & ~0x01));                   // IRQ 8
    outp(0x21, uint8_t(inp(0x21) & ~0x04));                   // the cascade
    cmosRead(0x0C);
    enable();
}

void stopClock() {
    disable();
    cmosWrite(0x0B, uint8_t(cmosRead(0x0B) & ~0x40));
    cmosRead(0x0C);
    setvect(clockVector, oldClock);
    enable();
}

} // namespace

namespace demo {

int mainWithMusic(int argc, char** argv) {
    phase(startingUp);
    if (argc < 3) return main(argc, argv);
    std::vector<char*> demoArgs{argv[0]};
    demoArgs.insert(demoArgs.end(), argv + 3, argv + argc);
    const int demoArgc = int(demoArgs.size());
    demoArgs.push_back(nullptr);
    const char* song = argv[1];
    const auto subsong = uint16_t(std::strtoul(argv[2], nullptr, 10));

    if (!CheckAdLib()) {
        std::fputs("egatorus: no FM chip answers at port 388h; the demo runs without music\n", stderr);
        return main(demoArgc, demoArgs.data());
    }
    LoadSong(song);
    if (!pSongData) {
        std::fprintf(stderr, "egatorus: %s; the demo runs without music\n", songStatus);
        return main(demoArgc, demoArgs.data());
    }
    REGS r{};
    r.h.ah = 4; // the song's tick rate and subsong count
    farcall(PLAYER, &r, &r);
    if (subsong >= r.x.bx) {
        std::fprintf(stderr, "egatorus: %s has %u subsong(s), no subsong %u; the demo runs without music\n", song,
                     unsigned(r.x.bx), unsigned(subsong));
        FreeSong();
        return main(demoArgc, demoArgs.data());
    }
    tickRate = r.x.ax;
    accumulator = 0;
    PlaySong(subsong);
    startClock();
    const int code = main(demoArgc, demoArgs.data());
    stopClock();
    StopSong();
    FreeSong();
    return code;
}

} // namespace demo
