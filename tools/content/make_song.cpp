// Writes the demo's own song in the player's format (EdLib packed, version 4):
//
//     make_song [assets/music/egatorus.d00]
//
// Two subsongs over one progression in A minor (Am F C G | Am F G E):
//   0  "Torus" (about 29 s, then from the top): lead, bass, a three-voice pad, an
//      arpeggio, kick and hi-hat; rows at 17.5 per second, a sixteenth is two rows.
//   1  "Afterglow" (about 21 s): the first half slower, lead over the pad, arpeggio and
//      a held bass, no drums.
// Notes are 12 * octave + semitone (C = 0); octave 4 holds A = 440 Hz.
#include "tools/usage.h"
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// One note of a voice: a pitch (0: a rest) held for a number of sixteenths.
struct Note {
    int pitch, sixteenths;
};
using Bar = std::vector<Note>;

enum : int { C = 0, Cs, D, Ds, E, F, Fs, G, Gs, A, As, B };
constexpr int n(int pc, int octave) { return 12 * octave + pc; }

// Register values of an instrument, in the order the player loads them: carrier
// attack/decay, sustain/release, level, character, wave; modulator attack/decay,
// sustain/release, level, character, wave; feedback and connection.
struct Instrument {
    uint8_t data[11];
};
const Instrument instruments[] = {
    {{0xF3, 0x35, 0x00, 0x21, 0x00, 0xF2, 0x45, 0x1A, 0x22, 0x00, 0x0A}}, // 0 lead: bright, sustained
    {{0xF5, 0x48, 0x00, 0x21, 0x00, 0xF6, 0x68, 0x12, 0x21, 0x00, 0x0C}}, // 1 bass: plucked
    {{0x53, 0x24, 0x00, 0x61, 0x00, 0x62, 0x24, 0x26, 0x61, 0x00, 0x02}}, // 2 pad: slow, with vibrato
    {{0xF6, 0x57, 0x00, 0x01, 0x00, 0xF5, 0x67, 0x22, 0x07, 0x00, 0x04}}, // 3 arpeggio: bell
    {{0xF8, 0xF7, 0x00, 0x00, 0x00, 0xF8, 0xF8, 0x3F, 0x00, 0x00, 0x00}}, // 4 kick: a falling sine
    {{0xFA, 0xF9, 0x03, 0x0F, 0x00, 0xFA, 0xF9, 0x00, 0x0F, 0x00, 0x0E}}, // 5 hi-hat: noisy
};

struct Chord {
    int root;     // bass, octave 2
    int tones[3]; // pad, octaves 3-4
};
const Chord Am{n(A, 2), {n(A, 3), n(C, 4), n(E, 4)}}, Fm{n(F, 2), {n(F, 3), n(A, 3), n(C, 4)}},
    Cm{n(C, 3), {n(G, 3), n(C, 4), n(E, 4)}}, Gm{n(G, 2), {n(G, 3), n(B, 3), n(D, 4)}},
    Em{n(E, 2), {n(Gs, 3), n(B, 3), n(E, 4)}};
const Chord progression[8] = {Am, Fm, Cm, Gm, Am, Fm, Gm, Em};

const Bar melody[16] = {
    {{n(E, 5), 4}, {n(D, 5), 2}, {n(C, 5), 2}, {n(B, 4), 4}, {n(C, 5), 4}},
    {{n(A, 4), 6}, {n(C, 5), 2}, {n(F, 5), 4}, {n(E, 5), 4}},
    {{n(G, 4), 4}, {n(C, 5), 2}, {n(E, 5), 2}, {n(G, 5), 6}, {n(E, 5), 2}},
    {{n(D, 5), 8}, {n(B, 4), 4}, {n(G, 4), 4}},
    {{n(E, 5), 2}, {n(E, 5), 2}, {n(A, 5), 4}, {n(G, 5), 2}, {n(E, 5), 2}, {n(C, 5), 4}},
    {{n(F, 5), 4}, {n(E, 5), 2}, {n(D, 5), 2}, {n(C, 5), 4}, {n(A, 4), 4}},
    {{n(B, 4), 4}, {n(D, 5), 4}, {n(G, 5), 4}, {n(F, 5), 2}, {n(D, 5), 2}},
    {{n(E, 5), 8}, {n(Gs, 4), 4}, {n(B, 4), 4}},
    {{n(A, 5), 4}, {n(G, 5), 2}, {n(E, 5), 2}, {n(D, 5), 4}, {n(E, 5), 4}},
    {{n(C, 5), 4}, {n(A, 4), 2}, {n(C, 5), 2}, {n(F, 5), 6}, {n(A, 5), 2}},
    {{n(G, 5), 6}, {n(E, 5), 2}, {n(C, 5), 4}, {n(E, 5), 4}},
    {{n(D, 5), 4}, {n(G, 5), 4}, {n(B, 5), 4}, {n(A, 5), 2}, {n(G, 5), 2}},
    {{n(A, 5), 6}, {n(E, 5), 2}, {n(C, 5), 4}, {n(E, 5), 4}},
    {{n(F, 5), 2}, {n(G, 5), 2}, {n(A, 5), 4}, {n(C, 6), 4}, {n(A, 5), 4}},
    {{n(B, 4), 2}, {n(C, 5), 2}, {n(D, 5), 4}, {n(B, 4), 4}, {n(G, 4), 4}},
    {{n(A, 4), 12}, {0, 4}},
};

// A pattern: the instrument, then each note as one event held for its rows.
struct Song {
    std::vector<Bytes> patterns;
    int add(int instrument, const Bar& bar, int rowsPerSixteenth = 2) {
        Bytes p;
        auto word = [&p](unsigned w) {
            p.push_back(uint8_t(w));
            p.push_back(uint8_t(w >> 8));
        };
        word(0xC000u | unsigned(instrument));
        for (const Note& note : bar) {
            int rows = note.sixteenths * rowsPerSixteenth;
            // One event holds at most 32 rows; longer notes go on as holds.
            bool first = true;
            while (rows > 0) {
                const int take = rows > 32 ? 32 : rows;
                const unsigned pitch = first ? unsigned(note.pitch) : (note.pitch ? 0x7Eu : 0u);
                word(unsigned(take - 1) << 8 | pitch);
                rows -= take;
                first = false;
            }
        }
        word(0xFFFF);
        patterns.push_back(p);
        return int(patterns.size() - 1);
    }
};

Bar bassBar(const Chord& c) {
    const int r = c.root, o = c.root + 12;
    return {{r, 2}, {r, 2}, {o, 2}, {r, 2}, {r, 2}, {o, 2}, {r, 2}, {o, 2}};
}
Bar arpBar(const Chord& c) {
    const int a = c.tones[0] + 12, b = c.tones[1] + 12, d = c.tones[2] + 12;
    return {{a, 1}, {b, 1},      {d, 1},      {a + 12, 1}, {d, 1}, {b, 1}, {a, 1}, {b, 1},
            {d, 1}, {a + 12, 1}, {b + 12, 1}, {a + 12, 1}, {d, 1}, {b, 1}, {a, 1}, {d, 1}};
}
const Bar kickBar = {{n(E, 2), 8}, {n(E, 2), 8}};
const Bar hatBar = {{0, 2}, {n(C, 7), 2}, {0, 2}, {n(C, 7), 2}, {0, 2}, {n(C, 7), 2}, {0, 2}, {n(C, 7), 2}};

struct Track {
    unsigned speed;
    std::vector<int> order; // pattern numbers, then a jump back to the first
};

Bytes build() {
    Song song;
    // Subsong 0: voices lead, bass, pad x3, arpeggio, kick, hat.
    std::vector<Track> tracks0(8, Track{32, {}}), tracks1(6, Track{22, {}});
    for (int bar = 0; bar < 16; ++bar) {
        const Chord& c = progression[bar % 8];
        tracks0[0].order.push_back(song.add(0, melody[bar]));
        tracks0[1].order.push_back(song.add(1, bassBar(c)));
        for (int v = 0; v < 3; ++v) tracks0[2 + v].order.push_back(song.add(2, {{c.tones[v], 16}}));
        tracks0[5].order.push_back(song.add(3, arpBar(c)));
        tracks0[6].order.push_back(song.add(4, kickBar));
        tracks0[7].order.push_back(song.add(5, hatBar));
    }
    // Subsong 1: the first eight bars, slower, bass held.
    for (int bar = 0; bar < 8; ++bar) {
        const Chord& c = progression[bar];
        tracks1[0].order.push_back(song.add(0, melody[bar]));
        tracks1[1].order.push_back(song.add(1, {{c.root, 8}, {c.root + 12, 8}}));
        for (int v = 0; v < 3; ++v) tracks1[2 + v].order.push_back(song.add(2, {{c.tones[v], 16}}));
        tracks1[5].order.push_back(song.add(3, arpBar(c)));
    }
    const uint8_t volumes0[9] = {2, 0, 14, 16, 16, 18, 0, 22, 0}, volumes1[9] = {4, 2, 12, 14, 14, 14, 0, 0, 0};

    Bytes out(119, 0);
    auto put16 = [&out](size_t at, unsigned w) {
        out[at] = uint8_t(w);
        out[at + 1] = uint8_t(w >> 8);
    };
    auto append16 = [&out](unsigned w) {
        out.push_back(uint8_t(w));
        out.push_back(uint8_t(w >> 8));
    };
    std::memcpy(out.data(), "JCH\x26\x02\x66", 6);
    out[6] = 0;  // type
    out[7] = 4;  // version
    out[8] = 70; // ticks per second
    out[9] = 2;  // subsongs
    out[10] = 0; // sound card: AdLib
    auto text = [&out](size_t at, const char* s) {
        std::memset(out.data() + at, ' ', 32);
        std::memcpy(out.data() + at, s, std::strlen(s));
    };
    text(11, "Torus");
    text(43, "egatorus");
    text(75, "");

    const size_t info = out.size();
    const char* infoText = "Torus / Afterglow";
    out.insert(out.end(), infoText, infoText + std::strlen(infoText) + 1);

    const size_t tpoin = out.size();
    out.resize(out.size() + 2 * 32, 0);
    auto writeTracks = [&](unsigned subsong, const std::vector<Track>& tracks, const uint8_t* volumes) {
        for (size_t v = 0; v < tracks.size(); ++v) {
            put16(tpoin + subsong * 32 + 2 * v, unsigned(out.size()));
            append16(tracks[v].speed);
            for (int p : tracks[v].order) append16(unsigned(p));
            append16(0xFFFF);
            append16(0); // from the top
        }
        for (size_t v = 0; v < 9; ++v) out[tpoin + subsong * 32 + 18 + v] = volumes[v];
    };
    writeTracks(0, tracks0, volumes0);
    writeTracks(1, tracks1, volumes1);

    const size_t seq = out.size();
    out.resize(out.size() + 2 * song.patterns.size(), 0);
    for (size_t i = 0; i < song.patterns.size(); ++i) {
        put16(seq + 2 * i, unsigned(out.size()));
        out.insert(out.end(), song.patterns[i].begin(), song.patterns[i].end());
    }

    const size_t inst = out.size();
    for (const Instrument& i : instruments) {
        out.insert(out.end(), i.data, i.data + 11);
        out.push_back(0);    // fine tune
        out.push_back(0xFF); // hard restart timer: never
        out.push_back(0);    // hard restart sustain/release
        out.push_back(0);
        out.push_back(0);
    }
    const size_t spfx = out.size(); // one unused effect, so that the table is there
    const uint8_t none[8] = {0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
    out.insert(out.end(), none, none + 8);

    put16(107, unsigned(tpoin));
    put16(109, unsigned(seq));
    put16(111, unsigned(inst));
    put16(113, unsigned(info));
    put16(115, unsigned(spfx));
    put16(117, 0xFFFF);
    return out;
}

} // namespace

int main(int argc, char** argv) {
    if (const int end =
            tools::helpOrUnknownOption(argc, argv, "usage: make_song [song.d00]  (default assets/music/egatorus.d00)");
        end >= 0)
        return end;
    const std::string path = argc > 1 ? argv[1] : "assets/music/egatorus.d00";
    const Bytes song = build();
    const std::string temp = path + ".tmp";
    std::FILE* f = std::fopen(temp.c_str(), "wb");
    if (!f || std::fwrite(song.data(), 1, song.size(), f) != song.size() || std::fclose(f) != 0 ||
        std::rename(temp.c_str(), path.c_str()) != 0) {
        std::fprintf(stderr, "make_song: cannot write %s\n", path.c_str());
        return 1;
    }
    std::printf("make_song: wrote %s (%zu bytes)\n", path.c_str(), song.size());
    return 0;
}
