#include "oracle.h"

#include <fstream>
#include <iterator>
#include <string>

#include "edlib/player.h"
#include "library_file.h"
#include "pc/machine.h"
#include "support/machine_fixture.h"

namespace oracle {

namespace {

// The library's chip: every write recorded with the tick under way.
class RecordingChip : public Copl {
  public:
    std::vector<Write>* out = nullptr;
    uint32_t tick = 0;
    void write(int reg, int val) override {
        if (currChip == 0 && out && tick) out->push_back({tick, uint8_t(reg), uint8_t(val)});
    }
    void init() override {}
};

class Library : public Cd00Player {
  public:
    using Cd00Player::Cd00Player;
    Song copy() const { return Song(filedata, filedata + filesize); }
};

} // namespace

bool libraryWrites(const Song& song, unsigned subsong, unsigned ticks, std::vector<Write>* out, Song* trimmed) {
    RecordingChip chip;
    Library player(&chip);
    // The loader goes by the name's ending only for the oldest versions.
    if (!player.load("song.d00", SongFile(song))) return false;
    if (trimmed) *trimmed = player.copy();
    player.rewind(int(subsong));
    chip.out = out;
    for (uint32_t t = 1; t <= ticks; ++t) {
        chip.tick = t;
        player.update();
    }
    return true;
}

Song treeSong() {
    std::ifstream in("assets/music/egatorus.d00", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

Far<void> songBlock(const Song& song) {
    Far<void> b = farmalloc(song.size());
    if (b) fmemcpy(b, song.data(), song.size());
    return b;
}

REGS kitCall(uint8_t code, uint16_t bx, uint16_t cx) {
    REGS r{};
    r.h.ah = code;
    r.x.bx = bx;
    r.x.cx = cx;
    farcall(PLAYER, &r, &r);
    return r;
}

bool kitWrites(const Song& song, unsigned subsong, unsigned ticks, std::vector<Write>* out) {
    testing_support::ScopedMachine m;
    const Far<void> block = songBlock(song);
    if (!block) return false;
    if (kitCall(0, FP_SEG(block), FP_OFF(block)).x.flags & flagCarry) return false;
    if (kitCall(2, uint16_t(subsong)).x.flags & flagCarry) return false;
    uint32_t tick = 0;
    pc::chips(m).fm->onWrite = [&](uint8_t reg, uint8_t value, uint64_t) { out->push_back({tick, reg, value}); };
    for (tick = 1; tick <= ticks; ++tick) kitCall(3);
    pc::chips(m).fm->onWrite = nullptr;
    return true;
}

unsigned ticksIn(const Song& song, unsigned seconds) { return song.size() > 8 ? song[8] * seconds : 0; }
unsigned subsongsOf(const Song& song) { return song.size() > 9 ? song[9] : 0; }

// ---- songs ----

namespace {

// A small generator of our own, the same on every platform (the standard's
// distributions are not).
struct Random {
    uint64_t state;
    explicit Random(uint32_t seed) : state(seed * 0x9E3779B97F4A7C15ull + 1) {}
    uint32_t next() {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return uint32_t(state >> 33);
    }
    unsigned below(unsigned n) { return n ? next() % n : 0; }
    bool chance(unsigned percent) { return below(100) < percent; }
};

void putWord(Song& s, size_t at, unsigned w) {
    s[at] = uint8_t(w);
    s[at + 1] = uint8_t(w >> 8);
}
void addWord(Song& s, unsigned w) {
    s.push_back(uint8_t(w));
    s.push_back(uint8_t(w >> 8));
}

// One event of a pattern: mostly notes of every kind, then the effects, a few that do
// nothing.
unsigned event(Random& r, unsigned instruments, unsigned effects) {
    if (r.chance(55)) {
        const unsigned cnt = r.chance(75) ? r.below(0x20) : 0x20 + r.below(0x20); // a tie from 20h
        unsigned note;
        switch (r.below(10)) {
        case 0: note = r.chance(50) ? 0 : 0x80; break; // rest
        case 1: note = 0x7E; break;                    // hold
        case 2: note = 0x81 + r.below(0x7F); break;    // locked
        case 3: note = r.below(0x100); break;          // anything
        default: note = 12 + r.below(84); break;
        }
        return cnt << 8 | note;
    }
    switch (r.below(12)) {
    case 0: return 0x6000 | r.below(r.chance(80) ? 8 : 0x1000); // cut
    case 1: return 0x7000 | r.below(0x1000);                    // vibrato
    case 2:
    case 3: return 0x9000 | r.below(0x1000);  // level
    case 4: return 0xB000 | r.below(effects); // special effect
    case 5:
    case 6: return 0xC000 | r.below(instruments);                // instrument
    case 7: return 0xD000 | r.below(r.chance(70) ? 64 : 0x1000); // slide up
    case 8: return 0xE000 | r.below(r.chance(70) ? 64 : 0x1000); // slide down
    case 9: return 0x4000 | r.below(0x2000);                     // nothing (4x, 5x)
    case 10: return 0xA000 | r.below(0x1000);                    // nothing
    default: return 0xF000 | r.below(0xFFF);                     // nothing, not FFFFh
    }
}

} // namespace

Song generatedSong(uint32_t seed) {
    Random r(seed);
    const unsigned subsongs = 1 + r.below(3), instruments = 1 + r.below(8), effects = 1 + r.below(6);
    const unsigned patterns = 1 + r.below(12);
    static const uint8_t speeds[] = {18, 35, 50, 70, 70, 70, 100, 140};
    Song s(119, 0);
    const char signature[] = "JCH\x26\x02\x66";
    for (int i = 0; i < 6; ++i) s[i] = uint8_t(signature[i]);
    s[7] = 4;
    s[8] = speeds[r.below(sizeof speeds)];
    s[9] = uint8_t(subsongs);
    for (int i = 11; i < 107; ++i) s[i] = uint8_t(r.chance(70) ? 'a' + r.below(26) : ' ');
    putWord(s, 117, 0xFFFF);

    putWord(s, 113, unsigned(s.size())); // the info text
    for (unsigned i = 0, n = r.below(20); i < n; ++i) s.push_back(uint8_t('A' + r.below(26)));
    s.push_back(0);

    // The tracks first, each with its patterns' numbers; the tables' offsets after.
    std::vector<std::vector<unsigned>> tracks(subsongs * 9);
    std::vector<unsigned> speedOf(subsongs * 9);
    for (unsigned t = 0; t < tracks.size(); ++t) {
        if (r.chance(15)) continue; // a silent voice
        speedOf[t] = r.chance(90) ? 1 + r.below(0x7F) : r.chance(50) ? 0 : 0x80 + r.below(0xFF80);
        std::vector<unsigned>& o = tracks[t];
        const unsigned length = 1 + r.below(10);
        for (unsigned i = 0; i < length; ++i) {
            if (r.chance(25)) o.push_back(0x8000 | r.below(0x200)); // transpose, up or down
            o.push_back(r.below(patterns));
        }
        if (r.chance(40)) {
            o.push_back(0xFFFE);
        } else {
            o.push_back(0xFFFF);
            o.push_back(r.below(unsigned(o.size() - 1)));
        }
    }
    const size_t subsongTable = s.size();
    putWord(s, 107, unsigned(subsongTable));
    s.resize(s.size() + subsongs * 32);
    for (unsigned t = 0; t < tracks.size(); ++t) {
        const size_t entry = subsongTable + (t / 9) * 32;
        s[entry + 18 + t % 9] = uint8_t(r.chance(80) ? r.below(64) : r.below(256));
        if (tracks[t].empty()) continue;
        putWord(s, entry + 2 * (t % 9), unsigned(s.size()));
        addWord(s, speedOf[t]);
        for (unsigned w : tracks[t]) addWord(s, w);
    }
    putWord(s, 109, unsigned(s.size()));
    const size_t patternTable = s.size();
    s.resize(s.size() + 2 * patterns);
    for (unsigned p = 0; p < patterns; ++p) {
        putWord(s, patternTable + 2 * p, unsigned(s.size()));
        const unsigned events = 1 + r.below(24);
        bool sounds = false;
        for (unsigned e = 0; e < events; ++e) {
            const unsigned w = event(r, instruments, effects);
            sounds |= (w >> 8) < 0x40;
            addWord(s, w);
        }
        if (!sounds) addWord(s, 0x0500 | (12 + r.below(84))); // every loop plays a note
        addWord(s, 0xFFFF);
    }
    putWord(s, 111, unsigned(s.size()));
    for (unsigned i = 0; i < instruments * 16; ++i) s.push_back(uint8_t(r.next()));
    putWord(s, 115, unsigned(s.size()));
    for (unsigned e = 0; e < effects; ++e) {
        addWord(s, r.below(instruments) | (r.chance(30) ? 0x8000 : 0) | (r.below(8) << 12 & 0x7000));
        s.push_back(uint8_t(r.next()));                       // half-note
        s.push_back(uint8_t(r.chance(25) ? 0xFF : r.next())); // modulator level
        s.push_back(uint8_t(r.below(7) - 3));                 // its step
        s.push_back(uint8_t(r.below(12)));                    // duration
        addWord(s, r.chance(35) ? 0xFFFF : r.below(effects)); // the next
    }
    return s;
}

Song mutatedSong(const Song& from, uint32_t seed) {
    Random r(seed);
    Song s = from;
    for (unsigned i = 0, n = 1 + r.below(4); i < n; ++i) {
        const size_t at = r.chance(10) ? 107 + r.below(10) : 119 + r.below(unsigned(s.size() - 119));
        s[at] = r.chance(50) ? uint8_t(r.next()) : uint8_t(s[at] ^ (1u << r.below(8)));
    }
    return s;
}

} // namespace oracle
