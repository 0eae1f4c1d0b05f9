#include "edlib/song.h"

Far<uint8_t> pSong;
uint16_t songLength = 0;
static NearImage songImage(&pSong, sizeof pSong);
static NearImage songLengthImage(&songLength, sizeof songLength);

uint8_t songByte(uint32_t at) { return at < songLength ? uint8_t(pSong[long(at)]) : 0; }

uint16_t songWord(uint32_t at) { return uint16_t(songByte(at) | songByte(at + 1) << 8); }

// ---- the kit's lines ----

namespace {

constexpr unsigned lineBytes = 64;
struct Lines {
    char text[songProblems][lineBytes];
};
// The kit's own data segment, where a caller finds the line for a refusal.
alignas(16) constexpr Lines lines = {{
    "",
    "not a block of the far heap",
    "shorter than its header",
    "no song signature",
    "not a version 4 song for the AdLib",
    "no subsongs",
    "a tick rate of 0",
    "its subsong table runs past its end",
    "a table that starts past its end",
    "no instrument",
    "a track that runs past its end",
    "a track without an end",
    "a track jump past its end",
    "a track jump to a place it does not have",
    "a track that loops without a note",
    "an order that this player does not take",
    "a transpose without a pattern",
    "a pattern the song does not have",
    "a pattern without an end",
    "an instrument the song does not have",
    "an effect the song does not have",
    "an effect with an instrument the song does not have",
}};
FarImage linesImage(0x0900, &lines, sizeof lines);

} // namespace

Far<char> SongProblemText(SongProblem p) {
    return Far<char>(linesImage.segment(), uint16_t((p < songProblems ? p : 0) * lineBytes));
}

// ---- the check ----

namespace {

// Patterns are numbered below 8000h, effects below 2000h (each takes 8 of the song's
// bytes). One bit for each: checked already, and holds an event that lasts.
uint8_t patternChecked[0x8000 / 8], patternSounds[0x8000 / 8], effectChecked[0x2000 / 8];

bool bit(const uint8_t* set, uint32_t i) { return set[i >> 3] & (1u << (i & 7)); }
void setBit(uint8_t* set, uint32_t i) { set[i >> 3] = uint8_t(set[i >> 3] | 1u << (i & 7)); }

uint16_t patternTable, instrumentTable, effectTable;

bool instrumentThere(uint32_t i) { return songHas(instrumentTable + i * instrumentBytes, instrumentBytes); }

// A special effect names an instrument and the effect that follows it. An effect
// checked once (on this walk or an earlier one) has had the rest of its chain checked
// too, or is being walked round a loop.
SongProblem CheckEffect(uint32_t i) {
    while (i != 0xFFFF && !(i < 0x2000 && bit(effectChecked, i))) {
        const uint32_t e = effectTable + i * effectBytes;
        if (!songHas(e, effectBytes)) return effectMissing;
        if (!instrumentThere(songWord(e) & 0x0FFF)) return effectInstrumentMissing;
        setBit(effectChecked, i); // inside the song, so below 2000h
        i = songWord(e + 6);
    }
    return songHolds;
}

SongProblem CheckPattern(uint16_t number) {
    if (bit(patternChecked, number)) return songHolds;
    const uint32_t entry = patternTable + 2u * number;
    if (!songHas(entry, 2)) return patternMissing;
    for (uint32_t p = songWord(entry);; p += 2) {
        if (!songHas(p, 2)) return patternWithoutEnd;
        const uint16_t e = songWord(p);
        if (e == 0xFFFF) break;
        if ((e >> 8) < 0x40) { // a note, a rest or a hold: it lasts a row or more
            setBit(patternSounds, number);
            continue;
        }
        const unsigned fx = e >> 12, op = e & 0x0FFF;
        if (fx == 0xC && !instrumentThere(op)) return instrumentMissing;
        if (fx == 0xB) {
            const SongProblem p = CheckEffect(op);
            if (p != songHolds) return p;
        }
    }
    setBit(patternChecked, number);
    return songHolds;
}

// A row of a track is read on within one tick until an event that lasts: a loop of
// patterns without a note, a rest or a hold would never end. A jump goes back to a
// position already walked, each of which holds a pattern number or leads one.
SongProblem CheckTrack(uint32_t at) {
    if (!songHas(at, 4)) return trackPastEnd;
    const uint32_t orders = at + 2;
    uint32_t lastSounding = UINT32_MAX; // the last position that plays an event that lasts
    for (uint32_t pos = 0;; ++pos) {
        const uint32_t w = orders + 2 * pos;
        if (!songHas(w, 2)) return trackWithoutEnd;
        uint16_t ord = songWord(w);
        if (ord == 0xFFFE) return songHolds;
        if (ord == 0xFFFF) {
            if (!songHas(w + 2, 2)) return jumpPastEnd;
            const uint16_t to = songWord(w + 2);
            if (to >= pos) return jumpNowhere;
            if (lastSounding == UINT32_MAX || lastSounding < to) return loopWithoutNote;
            return songHolds;
        }
        if (ord >= 0x8000) {
            if (ord > 0x81FF) return orderNotTaken;
            ++pos; // a transpose leads the pattern that follows it
            if (!songHas(orders + 2 * pos, 2)) return trackWithoutEnd;
            ord = songWord(orders + 2 * pos);
            if (ord >= 0x8000) return transposeWithoutPattern;
        }
        const SongProblem p = CheckPattern(ord);
        if (p != songHolds) return p;
        if (bit(patternSounds, ord)) lastSounding = pos;
    }
}

void clear(uint8_t* set, unsigned bytes) {
    for (unsigned i = 0; i < bytes; ++i) set[i] = 0;
}

} // namespace

SongProblem CheckSong() {
    if (songLength < headerBytes) return shorterThanItsHeader;
    static const uint8_t signature[] = {'J', 'C', 'H', 0x26, 0x02, 0x66};
    for (unsigned i = 0; i < sizeof signature; ++i)
        if (songByte(i) != signature[i]) return noSignature;
    if (songByte(6) != 0 || songByte(7) != 4 || songByte(10) != 0) return notVersion4;
    const unsigned subsongs = songByte(atSubsongs);
    if (subsongs == 0) return noSubsongs;
    if (songByte(atSpeed) == 0) return tickRateZero;
    const uint16_t subsongTable = songWord(atSubsongTable);
    patternTable = songWord(atPatternTable);
    instrumentTable = songWord(atInstruments);
    effectTable = songWord(atEffects);
    if (!songHas(subsongTable, subsongs * subsongBytes)) return subsongTablePastEnd;
    if (patternTable >= songLength || instrumentTable >= songLength || songWord(atInfo) >= songLength ||
        effectTable >= songLength)
        return tablePastEnd;
    // Instrument 0 plays on every voice until a track sets another.
    if (!instrumentThere(0)) return noInstrument;
    clear(patternChecked, sizeof patternChecked);
    clear(patternSounds, sizeof patternSounds);
    clear(effectChecked, sizeof effectChecked);
    for (unsigned s = 0; s < subsongs; ++s)
        for (unsigned v = 0; v < 9; ++v) {
            const uint16_t track = songWord(subsongTable + s * subsongBytes + 2 * v);
            if (!track) continue;
            const SongProblem p = CheckTrack(track);
            if (p != songHolds) return p;
        }
    return songHolds;
}
