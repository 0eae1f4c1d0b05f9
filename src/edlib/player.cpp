#include "edlib/player.h"

#include "edlib/chip.h"
#include "edlib/replay.h"
#include "edlib/song.h"

namespace {

bool known = false, playing = false;
uint8_t subsongs = 0, ticksPerSecond = 0;
NearImage knownImage(&known, sizeof known);
NearImage playingImage(&playing, sizeof playing);

// The kit answers in the carry flag, as the flags word and its copy in cflag.
void setCarry(REGS& r, bool set) {
    r.x.flags = uint16_t(set ? r.x.flags | flagCarry : r.x.flags & ~flagCarry);
    r.x.cflag = r.x.flags & flagCarry;
}

void Stop() {
    fmSilence();
    playing = false;
    ForgetAhead();
}

void Forget() {
    if (known) Stop();
    known = playing = false;
    pSong = Far<uint8_t>();
    songLength = 0;
}

// The block's length is what the far heap gave it: a block that is not the far heap's
// is no song. A song is below 64 KB, as its offsets are; a longer block is read as far
// as they reach.
SongProblem Take(uint16_t seg, uint16_t off) {
    Forget();
    const unsigned long bytes = farmsize(Far<void>(seg, 0));
    if (bytes <= off) return notAHeapBlock;
    pSong = Far<uint8_t>(seg, off);
    songLength = bytes - off > 0xFFFF ? 0xFFFF : uint16_t(bytes - off);
    const SongProblem p = CheckSong();
    if (p != songHolds) {
        pSong = Far<uint8_t>();
        songLength = 0;
        return p;
    }
    known = true;
    subsongs = songByte(atSubsongs);
    ticksPerSecond = songByte(atSpeed);
    TakeTables();
    // As a song starts (the chip silenced, the operators' wave selection let through),
    // then silenced again: known, not playing.
    fmSilence();
    fmWrite(0x01, 0x20);
    fmSilence();
    return songHolds;
}

} // namespace

void PLAYER(REGS& r) {
    switch (r.h.ah) {
    case 0:
        if (r.x.bx == 0 && r.x.cx == 0) {
            Forget();
            setCarry(r, false);
        } else if (const SongProblem p = Take(r.x.bx, r.x.cx); p != songHolds) {
            const Far<char> line = SongProblemText(p);
            r.x.dx = FP_SEG(line);
            r.x.ax = FP_OFF(line);
            setCarry(r, true);
        } else {
            setCarry(r, false);
        }
        break;
    case 1: Stop(); break; // code 2 rewinds the subsong it starts
    case 2:
        if (known && r.x.bx < subsongs) {
            fmSilence();
            fmWrite(0x01, 0x20);
            RewindSong(uint8_t(r.x.bx));
            playing = true;
            ReadTickAhead();
            setCarry(r, false);
        } else {
            setCarry(r, true);
        }
        break;
    case 3:
        if (playing) PlayTickAhead();
        r.x.si = r.x.di = 0xFFFF; // the working registers, as the kit leaves them
        break;
    case 4:
        setCarry(r, !known);
        if (known) {
            r.x.ax = ticksPerSecond;
            r.x.bx = subsongs;
            r.x.cx = playing ? WritesAhead() : 0;
        }
        break;
    case 5: attenuation = r.h.bl & 63; break;
    case 6:
        disable();
        setCarry(r, !fmDetect());
        enable();
        break;
    default: break;
    }
}
