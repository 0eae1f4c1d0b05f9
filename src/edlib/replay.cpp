#include "edlib/replay.h"

#include "edlib/chip.h"
#include "edlib/song.h"

namespace {

constexpr uint16_t noEffect = 0xFFFF;
// The first operator of each voice; its carrier is 3 above.
constexpr uint8_t operatorOf[9] = {0x00, 0x01, 0x02, 0x08, 0x09, 0x0A, 0x10, 0x11, 0x12};
// F-numbers of C to B in the block of a note's octave (the block is the note / 12).
constexpr uint16_t noteNumber[12] = {340, 363, 385, 408, 432, 458, 485, 514, 544, 577, 611, 647};
// Fields of an instrument past its eleven register values.
constexpr unsigned fineTune = 11, restartTime = 12, restartRelease = 13;

struct Voice {
    uint32_t orders;   // the track's order list; unused while speed is 0
    uint16_t position; // in the order list, in words
    uint16_t row;      // in the pattern, in words
    uint16_t delay;    // counts up by speed; past 7Fh a row is due
    uint16_t speed;
    uint16_t rest; // rows still to wait
    uint16_t freq; // block and F-number, before fine tune and slide
    uint16_t instrument;
    uint16_t effect, nextEffect; // the special effect playing, the one the next note starts
    int16_t transpose, slide, slideValue, vibratoSpeed;
    uint8_t key, volume, channelVolume, modulatorLevel;
    uint8_t vibratoDepth, vibratoCount, effectDelay, nextNote, note;
    uint8_t effectsSet; // bit 0 vibrato, bit 1 slide: set in this row, kept by its note
};
Voice voices[9];

uint16_t patternTable, instrumentTable, effectTable, subsongTable;

// ---- the tick's writes ----

constexpr unsigned listSize = 256;
uint8_t listRegister[listSize], listValue[listSize];
uint16_t listed = 0;
bool listing = false, listFull = false, listReady = false;
NearImage listReadyImage(&listReady, sizeof listReady);
NearImage listingImage(&listing, sizeof listing);

void put(unsigned reg, unsigned value) {
    if (!listing) return fmWrite(uint8_t(reg), uint8_t(value));
    if (listed == listSize) {
        listFull = true;
        return;
    }
    listRegister[listed] = uint8_t(reg);
    listValue[listed] = uint8_t(value);
    ++listed;
}

// ---- the song's records ----

bool instrumentThere(uint16_t i) { return songHas(instrumentTable + uint32_t(i) * instrumentBytes, instrumentBytes); }
uint8_t instrumentByte(uint16_t i, unsigned field) {
    return songByte(instrumentTable + uint32_t(i) * instrumentBytes + field);
}
uint32_t effectAt(uint16_t i) { return effectTable + uint32_t(i) * effectBytes; }
bool effectThere(uint16_t i) { return songHas(effectAt(i), effectBytes); }

uint16_t frequencyOf(uint8_t note) { return uint16_t(noteNumber[note % 12] + ((note / 12) << 10)); }

// ---- one voice ----

void SetFrequency(unsigned v) {
    const Voice& c = voices[v];
    uint16_t f = c.freq;
    if (instrumentThere(c.instrument)) f = uint16_t(f + instrumentByte(c.instrument, fineTune));
    f = uint16_t(f + uint16_t(c.slideValue));
    put(0xA0 + v, f & 0xFF);
    put(0xB0 + v, ((f >> 8) & 31) | (c.key ? 32 : 0));
}

// The carrier's level scaled by the volume; the modulator's too when the voice adds
// the two operators (connection bit 1), since then it sounds as well.
void SetVolume(unsigned v) {
    const Voice& c = voices[v];
    if (!instrumentThere(c.instrument)) return;
    const uint8_t carrier = instrumentByte(c.instrument, 2), modulator = instrumentByte(c.instrument, 7);
    const unsigned op = operatorOf[v];
    put(0x43 + op, uint16_t(ScaledLevel(carrier & 63, c.volume) + (carrier & 192)));
    if (instrumentByte(c.instrument, 10) & 1)
        put(0x40 + op, uint16_t(ScaledLevel(c.modulatorLevel, c.volume) + (modulator & 192)));
    else
        put(0x40 + op, uint16_t(c.modulatorLevel + (modulator & 192)));
}

void SetInstrument(unsigned v) {
    const uint16_t i = voices[v].instrument;
    if (!instrumentThere(i)) return;
    const unsigned op = operatorOf[v];
    put(0x63 + op, instrumentByte(i, 0));
    put(0x83 + op, instrumentByte(i, 1));
    put(0x23 + op, instrumentByte(i, 3));
    put(0xE3 + op, instrumentByte(i, 4));
    put(0x60 + op, instrumentByte(i, 5));
    put(0x80 + op, instrumentByte(i, 6));
    put(0x20 + op, instrumentByte(i, 8));
    put(0xE0 + op, instrumentByte(i, 9));
    put(0xC0 + v, instrumentByte(i, 10));
}

// Keyed off first, so that the new note's envelope starts from its attack.
void PlayNote(unsigned v) {
    put(0xB0 + v, 0);
    SetInstrument(v);
    voices[v].key = 1;
    SetFrequency(v);
    SetVolume(v);
}

void Vibrato(unsigned v) {
    Voice& c = voices[v];
    if (!c.vibratoDepth) return;
    if (c.vibratoCount) {
        --c.vibratoCount;
    } else {
        c.vibratoCount = c.vibratoDepth;
        c.vibratoSpeed = int16_t(-c.vibratoSpeed);
    }
    c.freq = uint16_t(c.freq + uint16_t(c.vibratoSpeed));
    SetFrequency(v);
}

// A special effect plays for its duration in ticks, then hands over to the next in its
// chain with that one's instrument and half-note; every tick it steps the modulator.
void SpecialEffect(unsigned v) {
    Voice& c = voices[v];
    if (c.effect == noEffect) return;
    if (c.effectDelay) {
        --c.effectDelay;
    } else {
        c.effect = songWord(effectAt(c.effect) + 6);
        if (c.effect == noEffect || !effectThere(c.effect)) {
            c.effect = noEffect;
            return;
        }
        const uint32_t e = effectAt(c.effect);
        const uint16_t instrument = songWord(e);
        c.effectDelay = songByte(e + 5);
        c.instrument = instrument & 0x0FFF;
        if (songByte(e + 3) != 0xFF) c.modulatorLevel = songByte(e + 3);
        SetInstrument(v);
        const uint8_t note = (instrument & 0x8000) ? songByte(e + 2) : uint8_t(songByte(e + 2) + c.note);
        c.freq = frequencyOf(note);
        SetFrequency(v);
    }
    c.modulatorLevel = uint8_t((c.modulatorLevel + int8_t(songByte(effectAt(c.effect) + 4))) & 63);
    SetVolume(v);
}

// A note, a rest (0 or 80h) or a hold (7Eh), lasting cnt more rows. A note above 80h
// is locked: it ignores the track's transpose. cnt 20h and up ties the note to the one
// before: new pitch, no new attack.
void NoteEvent(unsigned v, uint8_t cnt, uint8_t note) {
    Voice& c = voices[v];
    if (note == 0 || note == 0x80) {
        c.key = 0;
        SetFrequency(v);
    }
    if (note == 0 || note == 0x80 || note == 0x7E) {
        c.rest = cnt;
        c.nextNote = 0;
        return;
    }
    if (!(c.effectsSet & 1)) c.vibratoDepth = 0;
    if (!(c.effectsSet & 2)) c.slideValue = c.slide = 0;
    note = note > 0x80 ? uint8_t(note - 0x80) : uint8_t(note + c.transpose);
    c.note = note;
    if (c.nextEffect != noEffect && cnt < 0x20 && effectThere(c.nextEffect)) {
        c.effect = c.nextEffect;
        const uint32_t e = effectAt(c.effect);
        const uint16_t instrument = songWord(e);
        note = (instrument & 0x8000) ? songByte(e + 2) : uint8_t(note + songByte(e + 2));
        c.instrument = instrument & 0x0FFF;
        c.effectDelay = songByte(e + 5);
        const uint8_t level = songByte(e + 3);
        c.modulatorLevel = level != 0xFF ? level : uint8_t(instrumentByte(c.instrument, 7) & 63);
    }
    c.freq = frequencyOf(note);
    if (cnt < 0x20) {
        PlayNote(v);
    } else {
        SetFrequency(v);
        cnt = uint8_t(cnt - 0x20);
    }
    c.rest = cnt;
}

// The effects of a row come before its note. False when the event ends the row.
bool EffectEvent(unsigned v, unsigned fx, uint16_t op) {
    Voice& c = voices[v];
    switch (fx) {
    case 0x6: { // cut: instrument 0 keyed in its place for the rows given
        const uint16_t instrument = c.instrument;
        c.instrument = 0;
        PlayNote(v);
        c.instrument = instrument;
        c.rest = op;
        return false;
    }
    case 0x7:
        c.vibratoSpeed = int16_t(op & 0xFF);
        c.vibratoDepth = uint8_t(op >> 8);
        c.vibratoCount = uint8_t(op >> 9);
        c.effectsSet |= 1;
        break;
    case 0x9:
        c.volume = uint8_t(op & 63);
        c.volume = c.volume + c.channelVolume < 63 ? uint8_t(c.volume + c.channelVolume) : 63;
        SetVolume(v);
        break;
    case 0xB: c.nextEffect = op; break;
    case 0xC:
        c.nextEffect = c.effect = noEffect;
        c.instrument = op;
        c.modulatorLevel = instrumentThere(op) ? uint8_t(instrumentByte(op, 7) & 63) : 0;
        break;
    case 0xD:
        c.slide = int16_t(op);
        c.effectsSet |= 2;
        break;
    case 0xE:
        c.slide = int16_t(-op);
        c.effectsSet |= 2;
        break;
    default: break;
    }
    return true;
}

// The row due: the order list gives the pattern, the pattern the events, read on until
// one that lasts. Ends without a note when the track ends or names what is not there.
// A voice that reads more than 64 K words in one tick stops there until its next row,
// so that no song, however it was made, holds the machine in a tick.
void ReadRow(unsigned v) {
    Voice& c = voices[v];
    uint32_t budget = 0x10000;
    for (;;) {
        const auto order = [&c](uint32_t pos) { return songWord(c.orders + 2 * pos); };
        const auto orderThere = [&c](uint32_t pos) { return songHas(c.orders + 2 * pos, 2); };
        if (!orderThere(c.position) || !--budget) return;
        uint16_t ord = order(c.position);
        if (ord == 0xFFFE) return;
        if (ord == 0xFFFF) {
            if (!orderThere(c.position + 1u)) return;
            c.position = order(c.position + 1u);
            continue;
        }
        if (ord >= 0x9000) { // a speed, with the pattern before it
            c.speed = ord & 0xFF;
            ord = c.position > 0 ? order(c.position - 1u) : 0;
            ++c.position;
        } else if (ord >= 0x8000) {
            c.transpose = int16_t(ord & 0xFF);
            if (ord & 0x100) c.transpose = int16_t(-c.transpose);
            if (!orderThere(c.position + 1u)) return;
            ord = order(++c.position);
        }
        const uint32_t entry = patternTable + 2u * ord;
        if (!songHas(entry, 2) || songWord(entry) + 2u > songLength) return;
        const uint32_t pattern = songWord(entry);
        c.effectsSet = 0;
        for (;;) {
            if (!--budget) return;
            const uint16_t e = songHas(pattern + 2u * c.row, 2) ? songWord(pattern + 2u * c.row) : 0xFFFF;
            if (e == 0xFFFF) { // the pattern's end: on to the next order
                c.row = 0;
                ++c.position;
                break;
            }
            ++c.row;
            c.nextNote = (songHas(pattern + 2u * c.row, 2) ? songWord(pattern + 2u * c.row) : 0) & 0x7F;
            if ((e >> 8) < 0x40) return NoteEvent(v, uint8_t(e >> 8), uint8_t(e));
            if (!EffectEvent(v, e >> 12, e & 0x0FFF)) return;
        }
    }
}

// The voice's row counter: a row is due each time delay passes 7Fh. While it counts,
// a note due next row gets the hard restart: its release set as the row comes near.
void AdvanceVoice(unsigned v) {
    Voice& c = voices[v];
    if (c.delay <= 0x7F) {
        if (c.delay == instrumentByte(c.instrument, restartTime) && c.nextNote)
            put(0x83 + operatorOf[v], instrumentByte(c.instrument, restartRelease));
        c.delay = uint16_t(c.delay + c.speed);
        return;
    }
    if (!c.speed) return;
    c.delay = uint16_t((c.delay & 0x7F) + c.speed);
    if (c.rest) {
        --c.rest;
        return;
    }
    ReadRow(v);
}

// Every voice's running effects first, then every voice's rows.
void TickSong() {
    for (unsigned v = 0; v < 9; ++v) {
        Voice& c = voices[v];
        c.slideValue = int16_t(c.slideValue + c.slide);
        SetFrequency(v);
        Vibrato(v);
        SpecialEffect(v);
    }
    for (unsigned v = 0; v < 9; ++v) AdvanceVoice(v);
}

// The voices as they were before a tick read ahead that did not fit the list.
Voice before[9];

} // namespace

void ReadTickAhead() {
    for (unsigned v = 0; v < 9; ++v) before[v] = voices[v];
    listed = 0;
    listFull = false;
    listing = true;
    TickSong();
    listing = false;
    listReady = !listFull;
    if (listFull)
        for (unsigned v = 0; v < 9; ++v) voices[v] = before[v];
}

namespace {

// Levels and volumes above 63 (an effect's modulator level, a subsong's volume with its
// spare bit) meet in products the exact formula and the songs' own floating-point one
// truncate differently: in these, an exact multiple of 63 came out a hair short. Each
// is (level << 8 | volume); there the level is one step nearer 0.
constexpr uint16_t shortByAHair[] = {
    0xF0E7, 0xF0D2, 0xF093, 0xF069, 0xE8FC, 0xE154, 0xE0FC, 0xE0F3, 0xE0EA, 0xE0E1, 0xE0D8, 0xE0A2,
    0xE099, 0xE090, 0xE06C, 0xD8FC, 0xD8F5, 0xD8EE, 0xD8E7, 0xD8E0, 0xD8D9, 0xD8A8, 0xD8A1, 0xD89A,
    0xD893, 0xD88C, 0xD870, 0xD869, 0xD0FC, 0xC954, 0xC8FC, 0xC0FC, 0xC0A8, 0x9069, 0x8C6C, 0x8469,
};

} // namespace

int16_t ScaledLevel(uint8_t level, uint8_t volume) {
    const int32_t p = 63 - int32_t(level), q = 63 - int32_t(volume);
    const int32_t scaled = (63 * 63 - p * q) / 63; // truncated toward zero
    if (p < 0 && q < 0 && (p * q) % 63 == 0)
        for (uint16_t key : shortByAHair)
            if (key == (level << 8 | volume)) return int16_t(scaled > 0 ? scaled - 1 : scaled + 1);
    return int16_t(scaled);
}

void TakeTables() {
    subsongTable = songWord(atSubsongTable);
    patternTable = songWord(atPatternTable);
    instrumentTable = songWord(atInstruments);
    effectTable = songWord(atEffects);
}

void RewindSong(uint8_t subsong) {
    const uint32_t entry = subsongTable + uint32_t(subsong) * subsongBytes;
    for (unsigned v = 0; v < 9; ++v) {
        Voice& c = voices[v];
        c = Voice{};
        const uint16_t track = songWord(entry + 2 * v);
        if (track && songHas(track, 4)) {
            c.speed = songWord(track);
            c.orders = track + 2u;
        }
        c.effect = c.nextEffect = noEffect;
        c.channelVolume = songByte(entry + 18 + v) & 0x7F; // bit 7 is spare
        c.volume = c.channelVolume;
    }
    listReady = false;
}

void PlayTickAhead() {
    if (listReady)
        for (unsigned i = 0; i < listed; ++i) fmWrite(listRegister[i], listValue[i]);
    else
        TickSong();
    ReadTickAhead();
}

void ForgetAhead() { listReady = false; }

uint16_t WritesAhead() { return listReady ? listed : 0xFFFF; }
