// A resident music driver around the demo, as a loader of the time would have it:
//
//     EGATORUS.EXE song subsong [the demo's arguments]   (our machine's program)
//     EGATORUS.EXE [the demo's arguments]                (DOS: EGATORUS.D00 beside it)
//
// It finds the FM chip, loads the song, starts the subsong and ticks the player from
// the AT real-time clock's periodic interrupt (IRQ 8, 1,024 Hz, the BIOS's rate), then
// runs the demo as it is and stops and frees the song after it. The demo's timer (IRQ
// 0, channel 0) stays the demo's: the clock's interrupt is a source of its own. It only
// wakes the driver, though: the demo holds interrupts off for a millisecond and more
// while it waits for the retrace, and the clock's edges in such a stretch fall into
// one. The time itself is read from the timer's channel 2 (the speaker's, which the demo
// leaves alone), counting freely with the speaker off, and divided down to the song's
// tick rate by an accumulator.
//
// The song never changes what the demo shows. A tick is some 20 to 120 register writes
// of 34 us each: inside the raster handler it would hold up the split's register
// writes by lines, and in the frame loop it can make the loop miss its flip. So the
// clock interrupt counts the ticks that fall due and plays them only over the main flow
// (never inside the raster handler, whose interrupt it can nest in), and only where
// they cost the demo nothing:
//   - while the frame loop waits for its flip, when the tick is over before the timer's
//     next raster interrupt (the player says how many writes the next tick makes, the
//     timer's count how long until the interrupt); when that interrupt is nearer than
//     the next clock interrupt, this one waits for it with IRQ 8 masked, so that the
//     clock's entry never holds the raster interrupt up;
//   - while the loop draws, when the last frames' loops have finished that much earlier
//     than their flips, with a millisecond to spare.
// A tick waits for such a place, a few milliseconds at most with the demo's own counts.
#include <cstdio>

#include "demo/demo.h"
#include "demo/start_up.h"
#include "edlib/player.h"
#include "music/edlib.h"
#include "pc/runtime.h"
#include "timer/timer.h"

namespace {

constexpr int clockVector = 0x70; // IRQ 8
constexpr unsigned clockHz = 1024;
constexpr uint32_t timerHz = 1193182;               // the PIT's clock: the crystal / 12
constexpr uint32_t clockPeriod = timerHz / clockHz; // PIT clocks, 1,165.2 rounded down

unsigned tickRate = 0;    // the song's ticks per second
uint32_t accumulator = 0; // in PIT clocks times tickRate
uint16_t channel2 = 0;    // channel 2's count when last read
uint32_t clockTime = 0;   // PIT clocks since the clock started, as channel 2 counts them
// When the last clock interrupt that came over the frame loop's halt read channel 2: it
// came at its edge, and the next edge is a clock period later. 0: none lately.
uint32_t edgeTime = 0;
uint32_t rasterTime = 0; // when, at that entry, the next raster interrupt was due
uint8_t rasterPhase = 0; // the raster handler's phase then
// Ticks fallen due, counted by the clock interrupt, and ticks played, counted by the
// one that plays them: each has one writer, so no update of either can be lost to an
// interrupt that comes between its read and its write.
volatile uint16_t ticksDue = 0;
uint16_t ticksPlayed = 0;
volatile bool inTick = false;
// Ticks owed beyond this are let go: a song held up that long falls behind (it plays
// every tick, later) rather than rushing to catch up.
constexpr uint16_t mostOwed = 4;
uint8_t slaveMask = 0; // the second controller's mask with IRQ 8 let through
// How long before its flip each of the last frames' loops came to wait for it, in PIT
// clocks (as the first clock interrupt of its wait measured it); 0 until measured.
uint16_t spare[8] = {};
int32_t spareFrame = -1; // the frame counter when spare was last measured
constexpr PhaseName clockCount{"clock interrupt: counting to the song's tick", 0x1F6F6A};
constexpr PhaseName songTick{"song tick", 0x2FB8B0};
FarProc oldClock;
NearImage tickRateImage(&tickRate, sizeof tickRate);
NearImage accumulatorImage(&accumulator, sizeof accumulator);
NearImage channel2Image(&channel2, sizeof channel2);
NearImage clockTimeImage(&clockTime, sizeof clockTime);
NearImage edgeTimeImage(&edgeTime, sizeof edgeTime);
NearImage rasterTimeImage(&rasterTime, sizeof rasterTime);
NearImage rasterPhaseImage(&rasterPhase, sizeof rasterPhase);
NearImage ticksDueImage(&ticksDue, sizeof ticksDue);
NearImage ticksPlayedImage(&ticksPlayed, sizeof ticksPlayed);
NearImage inTickImage(&inTick, sizeof inTick);
NearImage slaveMaskImage(&slaveMask, sizeof slaveMask);
NearImage spareImage(spare, sizeof spare);
NearImage spareFrameImage(&spareFrame, sizeof spareFrame);
NearImage oldClockImage(&oldClock, sizeof oldClock);

uint8_t cmosRead(uint8_t reg) {
    outp(0x70, reg);
    return inp(0x71);
}
void cmosWrite(uint8_t reg, uint8_t value) {
    outp(0x70, reg);
    outp(0x71, value);
}

// Channel 2 latched and read: it counts down through 65,536 PIT clocks (55 ms) and
// round again, much longer than the clock's interrupts are ever apart.
uint16_t channel2Count() {
    outp(0x43, 0x80);
    const uint8_t lo = inp(0x42);
    return uint16_t(lo | inp(0x42) << 8);
}

// PIT clocks until the timer's next raster interrupt: channel 0 latched and read (the
// raster handler loads it only with interrupts off, so its three bytes and these three
// never interleave). UINT32_MAX when a raster interrupt came while it was read.
uint32_t untilRaster() {
    const uint8_t phaseBefore = rate;
    outp(0x43, 0x00);
    const uint8_t lo = inp(0x40);
    const uint8_t hi = inp(0x40);
    if (rate != phaseBefore) return UINT32_MAX;
    const uint16_t count = uint16_t(lo | hi << 8);
    return count ? count : 0x10000u;
}

// PIT clocks the next tick takes: its writes, and its reading of the tick after and
// the player's call around it with room to spare. UINT32_MAX when the player cannot
// say before it plays (a tick with more writes than it reads ahead).
uint32_t nextTickClocks() {
    REGS r{};
    r.h.ah = 4;
    farcall(PLAYER, &r, &r);
    if (r.x.cx == 0xFFFF) return UINT32_MAX;
    return uint32_t(r.x.cx) * ((fmWriteTicks + 11) / 12) + 300;
}

// The least of the last frames' spare time, once two frames have been measured.
uint32_t leastSpare() {
    uint32_t least = UINT32_MAX, measured = 0;
    for (uint16_t s : spare)
        if (s) {
            least = s < least ? s : least;
            ++measured;
        }
    return measured >= 2 ? least : 0;
}

void PlayOneTick() {
    ticksPlayed = uint16_t(ticksPlayed + 1);
    phase(songTick);
    PlayTick();
    phase(clockCount);
}

// The frame loop waits for its flip: ticks while they fit before the next raster
// interrupt. A clock interrupt whose entry (the processor's, with interrupts off) would
// fall on the raster interrupt is kept waiting at the controller, IRQ 8 masked, until
// the raster interrupt has been taken over the halt, as it is without the song. Only
// then: while masked, a second clock edge would be lost.
void WhileTheLoopWaits() {
    // PIT clocks, with room: from an edge to the entry's first read of channel 2, and a
    // clock interrupt's whole run (entry, counting, IRET) that only counts.
    constexpr uint32_t edgeToEntry = 20, clockRun = 40;
    for (int waits = 0; doSwap;) {
        const uint32_t until = untilRaster();
        if (until == UINT32_MAX) continue; // a raster interrupt came: measure again
        if (timer != spareFrame) {         // the first look in this frame's wait
            spareFrame = timer;
            const uint32_t toFlip = rate == 0 ? until : until + bottomTime; // the bottom phase flips
            spare[(uint32_t(timer) >> 3) & 7] = uint16_t(toFlip < 0xFFFF ? toFlip | 1 : 0xFFFF); // never 0
        }
        if (ticksPlayed != ticksDue && nextTickClocks() + 100 < until) {
            PlayOneTick();
            continue;
        }
        // The raster interrupt this entry saw coming, against the clock's next edge.
        const uint32_t nextEdge = edgeTime + clockPeriod;
        const bool thisOneEnds = until > clockRun; // this interrupt's own return
        const bool nextOneMeets = edgeTime && rate == rasterPhase &&
                                  uint32_t(rasterTime - (nextEdge - edgeToEntry)) <= edgeToEntry + clockRun;
        if (waits == 2 || (thisOneEnds && !nextOneMeets)) return;
        const uint8_t phaseBefore = rate;
        outp(0xA1, uint8_t(slaveMask | 0x01));
        while (rate == phaseBefore && doSwap) halt();
        outp(0xA1, slaveMask);
        nop(); // the edge held at the controller comes in here, over this handler
        ++waits;
    }
}

// Interrupts go back on first: the demo's raster interrupt, above this one at the
// controller, waits for nothing but this entry. The clock's flag is read (which lowers
// its request) and the time counted before the controllers are told, so that the next
// clock interrupt cannot come in between. Inside the raster handler this takes as
// little of its time as it can: there are counts at which its split interrupt comes
// 400 ticks after it turns interrupts on, and it must still come after the handler's
// own Colour Select.
void ClockIRQ() {
    phase(clockCount);
    enable();
    cmosRead(0x0C);
    // Inside the raster handler only the controllers are told: the time is counted by
    // the next interrupt over the main flow, channel 2 counting on meanwhile.
    const bool overTheMainFlow = interruptDepth() == 1;
    if (overTheMainFlow) {
        const uint16_t now = channel2Count();
        const uint16_t elapsed = uint16_t(channel2 - now);
        accumulator += uint32_t(elapsed) * tickRate;
        clockTime += elapsed;
        channel2 = now;
        while (accumulator >= timerHz) {
            accumulator -= timerHz;
            ticksDue = uint16_t(ticksDue + 1);
        }
        // Over the frame loop's halt (its wait, no tick playing) nothing held this entry
        // up: the clock's next edge is a period on, and whether it meets the raster
        // interrupt is known now.
        edgeTime = 0;
        if (doSwap && !inTick) {
            rasterPhase = rate;
            const uint32_t until = untilRaster();
            if (until != UINT32_MAX) {
                edgeTime = clockTime;
                rasterTime = clockTime + until;
            }
        }
    }
    outp(0xA0, 0x20);
    outp(0x20, 0x20);
    nop();                                  // an edge that came while this one counted comes in here, over it
    if (inTick || !overTheMainFlow) return; // inside the raster handler, or a tick
    inTick = true;
    // Until the frame loop first waits for a flip the demo is starting up, building its
    // tables while the logo shows, and every tick would hold it up: the song starts with
    // the demo's first frame.
    if (spareFrame < 0) ticksPlayed = ticksDue;
    if (uint16_t(ticksDue - ticksPlayed) > mostOwed) ticksPlayed = uint16_t(ticksDue - mostOwed);
    if (doSwap)
        WhileTheLoopWaits();
    else if (ticksPlayed != ticksDue && nextTickClocks() + 1200 < leastSpare())
        PlayOneTick();
    inTick = false;
}

void startClock() {
    disable();
    oldClock = getvect(clockVector);
    setvect(clockVector, ClockIRQ);
    cmosWrite(0x0A, uint8_t((cmosRead(0x0A) & 0xF0) | 0x06)); // 1,024 Hz
    cmosWrite(0x0B, uint8_t(cmosRead(0x0B) | 0x40));          // periodic interrupt on
    slaveMask = uint8_t(inp(0xA1) & ~0x01);
    outp(0xA1, slaveMask);                           // IRQ 8
    outp(0x21, uint8_t(inp(0x21) & ~0x04));          // the cascade
    outp(0x61, uint8_t((inp(0x61) & ~0x02) | 0x01)); // channel 2's gate open, speaker off
    outp(0x43, 0xB4);                                // channel 2: both bytes, mode 2
    outp(0x42, 0);
    outp(0x42, 0); // 65,536
    channel2 = channel2Count();
    cmosRead(0x0C);
    enable();
}

void stopClock() {
    disable();
    cmosWrite(0x0B, uint8_t(cmosRead(0x0B) & ~0x40));
    cmosRead(0x0C);
    outp(0x61, uint8_t(inp(0x61) & ~0x03)); // channel 2's gate closed again
    setvect(clockVector, oldClock);
    enable();
}

// A subsong number as the command line gives it: decimal digits, 0 for anything else.
uint16_t numberOf(const char* s) {
    unsigned n = 0;
    for (; *s >= '0' && *s <= '9' && n < 0x10000; ++s) n = n * 10 + unsigned(*s - '0');
    return *s || n >= 0x10000 ? 0 : uint16_t(n);
}

// Why the demo runs without music: said at once on our machine, where the host shows
// the line as it comes; kept on DOS, where the screen is the demo's until it ends.
char why[192] = "";
bool keepWhy = false;
NearImage whyImage(why, sizeof why);
NearImage keepWhyImage(&keepWhy, sizeof keepWhy);

void NoMusic() {
    if (!keepWhy) std::fprintf(stderr, "egatorus: %s; the demo runs without music\n", why);
}

// The demo with the song playing, when the chip answers and the song plays; else the
// demo alone. Without a card a quiet driver says nothing.
int RunWithSong(const char* song, uint16_t subsong, bool quiet, int argc, char** argv) {
    why[0] = 0;
    if (!CheckAdLib()) {
        if (!quiet) {
            std::snprintf(why, sizeof why, "no FM chip answers at port 388h");
            NoMusic();
        }
        return demo::main(argc, argv);
    }
    LoadSong(song);
    if (!pSongData) {
        std::snprintf(why, sizeof why, "%s", songStatus);
        NoMusic();
        return demo::main(argc, argv);
    }
    REGS r{};
    r.h.ah = 4; // the song's tick rate and subsong count
    farcall(PLAYER, &r, &r);
    if (subsong >= r.x.bx) {
        std::snprintf(why, sizeof why, "%s has %u subsong(s), no subsong %u", song, unsigned(r.x.bx),
                      unsigned(subsong));
        NoMusic();
        FreeSong();
        return demo::main(argc, argv);
    }
    tickRate = r.x.ax;
    accumulator = 0;
    ticksDue = 0;
    ticksPlayed = 0;
    PlaySong(subsong);
    startClock();
    const int code = demo::main(argc, argv);
    stopClock();
    StopSong();
    FreeSong();
    return code;
}

constexpr int mostArguments = 40;

} // namespace

namespace demo {

int mainWithMusic(int argc, char** argv) {
    phase(startingUp);
    if (argc < 3) return main(argc, argv);
    char* demoArgs[mostArguments + 2] = {argv[0]};
    int demoArgc = 1;
    for (int i = 3; i < argc && demoArgc <= mostArguments; ++i) demoArgs[demoArgc++] = argv[i];
    demoArgs[demoArgc] = nullptr;
    return RunWithSong(argv[1], numberOf(argv[2]), false, demoArgc, demoArgs);
}

int mainWithSongBeside(const char* song, int argc, char** argv) {
    phase(startingUp);
    keepWhy = true;
    return RunWithSong(song, 0, true, argc, argv);
}

const char* whyNoMusic() { return why; }

} // namespace demo
