#include "pc/song_check.h"

#include <cstring>
#include <set>
#include <vector>

namespace pc {

namespace {

constexpr size_t headerSize = 119;
constexpr size_t subsongSize = 32;
constexpr size_t instrumentSize = 16;
constexpr size_t effectSize = 8;

class Checker {
  public:
    Checker(const uint8_t* d, size_t n) : d_(d), n_(n) {}

    bool has(size_t at, size_t bytes) const { return at <= n_ && bytes <= n_ - at; }
    uint16_t word(size_t at) const { return uint16_t(d_[at] | d_[at + 1] << 8); }

    bool run(SongFacts* facts, std::string* why) {
        if (n_ < headerSize) return fail(why, "shorter than its header");
        if (std::memcmp(d_, "JCH\x26\x02\x66", 6) != 0) return fail(why, "no song signature");
        if (d_[6] != 0 || d_[7] != 4 || d_[10] != 0) return fail(why, "not a version 4 song for the AdLib");
        const unsigned speed = d_[8], subsongs = d_[9];
        if (subsongs == 0) return fail(why, "no subsongs");
        if (speed == 0) return fail(why, "a tick rate of 0");
        const size_t tpoin = word(107), seqptr = word(109), instptr = word(111), infoptr = word(113),
                     spfxptr = word(115);
        if (!has(tpoin, subsongs * subsongSize)) return fail(why, "its subsong table runs past its end");
        if (seqptr >= n_ || instptr >= n_ || infoptr >= n_ || spfxptr >= n_)
            return fail(why, "a table that starts past its end");
        seq_ = seqptr;
        inst_ = instptr;
        spfx_ = spfxptr;
        // The decoder plays instrument 0 on every voice until a track sets another.
        if (!instrument(0)) return fail(why, "no instrument");
        for (unsigned s = 0; s < subsongs; ++s)
            for (unsigned v = 0; v < 9; ++v) {
                const size_t track = word(tpoin + s * subsongSize + 2 * v);
                if (track && !checkTrack(track)) return fail(why, problem_);
            }
        if (facts) *facts = {subsongs, speed};
        return true;
    }

  private:
    static bool fail(std::string* why, const char* what) {
        if (why) *why = what;
        return false;
    }
    bool bad(const char* what) {
        problem_ = what;
        return false;
    }
    bool instrument(size_t i) const { return has(inst_ + i * instrumentSize, instrumentSize); }

    bool checkTrack(size_t at) {
        if (!has(at, 4)) return bad("a track that runs past its end");
        patternAt_.clear();
        sounding_.clear();
        const size_t orders = at + 2;
        for (size_t pos = 0;; ++pos) {
            const size_t w = orders + 2 * pos;
            if (!has(w, 2)) return bad("a track without an end");
            uint16_t ord = word(w);
            if (ord == 0xFFFE) return true;
            if (ord == 0xFFFF) {
                if (!has(w + 2, 2)) return bad("a track jump past its end");
                // Only back into the part already checked, onto a pattern number.
                const uint16_t to = word(w + 2);
                if (to >= pos || !patternAt_.count(to)) return bad("a track jump to a place it does not have");
                // The decoder reads on within one tick until an event that lasts: a
                // loop of patterns without a note, a rest or a hold would never end.
                if (sounding_.lower_bound(to) == sounding_.end()) return bad("a track that loops without a note");
                return true;
            }
            patternAt_.insert(pos);
            if (ord >= 0x8000) {
                if (ord > 0x81FF) return bad("an order that this player does not take");
                ++pos; // a transpose names the pattern that follows it
                if (!has(orders + 2 * pos, 2)) return bad("a track without an end");
                ord = word(orders + 2 * pos);
                if (ord >= 0x8000) return bad("a transpose without a pattern");
            }
            if (!checkPattern(ord)) return false;
            patternAt_.insert(pos);
            if (sounds_.count(ord)) sounding_.insert(pos);
        }
    }

    bool checkPattern(uint16_t number) {
        if (checked_.count(number)) return true;
        if (!has(seq_ + 2 * size_t(number), 2)) return bad("a pattern the song does not have");
        const size_t at = word(seq_ + 2 * size_t(number));
        for (size_t p = at;; p += 2) {
            if (!has(p, 2)) return bad("a pattern without an end");
            const uint16_t e = word(p);
            if (e == 0xFFFF) break;
            if ((e >> 8) < 0x40) { // a note, a rest or a hold: it lasts a tick or more
                sounds_.insert(number);
                continue;
            }
            const unsigned fx = e >> 12, op = e & 0x0FFF;
            if (fx == 0xC && !instrument(op)) return bad("an instrument the song does not have");
            if (fx == 0xB && !checkEffect(op)) return false;
        }
        checked_.insert(number);
        return true;
    }

    // A special effect names an instrument and the effect that follows it.
    bool checkEffect(size_t i) {
        std::set<size_t> seen;
        while (i != 0xFFFF && !seen.count(i)) {
            if (!has(spfx_ + i * effectSize, effectSize)) return bad("an effect the song does not have");
            const size_t e = spfx_ + i * effectSize;
            if (!instrument(word(e) & 0x0FFF)) return bad("an effect with an instrument the song does not have");
            seen.insert(i);
            i = word(e + 6);
        }
        return true;
    }

    const uint8_t* d_;
    size_t n_;
    size_t seq_ = 0, inst_ = 0, spfx_ = 0;
    std::set<size_t> patternAt_;
    std::set<size_t> sounding_;  // order positions of patterns that hold an event that lasts
    std::set<uint16_t> checked_;
    std::set<uint16_t> sounds_;  // patterns that hold one
    const char* problem_ = "";
};

} // namespace

bool checkSong(const uint8_t* data, size_t size, SongFacts* facts, std::string* why) {
    return Checker(data, size).run(facts, why);
}

} // namespace pc
