// The player kit's own promises: its codes as a caller sees them, the scaling of levels
// as the songs' format defines it, a tick's writes leaving back to back, and no read
// outside the song's block, whatever the block holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "edlib/player.h"
#include "edlib/replay.h"
#include "oracle.h"
#include "pc/clock.h"
#include "pc/machine.h"
#include "support/machine_fixture.h"

namespace {

using testing_support::ScopedMachine;

using oracle::kitCall;
using oracle::songBlock;
using oracle::treeSong;

bool carry(const REGS& r) { return r.x.flags & flagCarry; }

std::string lineAt(uint16_t seg, uint16_t off) {
    std::string s;
    for (Far<char> p(seg, off); char c = *p; ++p) s += c;
    return s;
}

struct Written {
    uint8_t reg, value;
    uint64_t at;
};
std::vector<Written> watch(pc::Machine& m, const std::function<void()>& what) {
    std::vector<Written> w;
    pc::chips(m).fm->onWrite = [&](uint8_t reg, uint8_t value, uint64_t t) { w.push_back({reg, value, t}); };
    what();
    pc::chips(m).fm->onWrite = nullptr;
    return w;
}

// 63 - (63 - level) / 63.0 * (63 - volume), truncated, in the songs' own floating point,
// for every pair of bytes: the kit has it in integers.
TEST(Levels, ScaledAsTheSongsFormulaForEveryLevelAndVolume) {
    int differ = 0;
    for (int level = 0; level < 256; ++level)
        for (int volume = 0; volume < 256; ++volume) {
            const int expected = int(63 - ((63 - level) / 63.0) * (63 - volume));
            differ += ScaledLevel(uint8_t(level), uint8_t(volume)) != expected;
        }
    EXPECT_EQ(differ, 0);
}

TEST(Codes, FactsAndTheNextTicksWrites) {
    ScopedMachine m;
    EXPECT_TRUE(carry(kitCall(4))) << "no song";
    const Far<void> b = songBlock(treeSong());
    ASSERT_FALSE(carry(kitCall(0, FP_SEG(b), FP_OFF(b))));
    REGS r = kitCall(4);
    EXPECT_FALSE(carry(r));
    EXPECT_EQ(r.x.ax, 70);
    EXPECT_EQ(r.x.bx, 2);
    EXPECT_EQ(r.x.cx, 0) << "not playing";
    ASSERT_FALSE(carry(kitCall(2, 1)));
    for (int t = 0; t < 300; ++t) {
        const uint16_t ahead = kitCall(4).x.cx;
        const size_t made = watch(m, [] { kitCall(3); }).size();
        ASSERT_EQ(made, ahead) << "tick " << t + 1;
    }
    EXPECT_TRUE(carry(kitCall(2, 2))) << "there is no subsong 2";
    EXPECT_FALSE(carry(kitCall(2, 0)));
}

// The master attenuation: a carrier's level is raised by it (63 at most), its key
// scaling bits kept; nothing else changes.
TEST(Codes, AttenuationLowersTheCarriersAndNothingElse) {
    const oracle::Song song = treeSong();
    auto run = [&](uint8_t attenuation) {
        ScopedMachine m;
        const Far<void> b = songBlock(song);
        kitCall(0, FP_SEG(b), FP_OFF(b));
        kitCall(5, uint16_t(attenuation | 0xC0)); // the high bits of BL mean nothing
        kitCall(2, 0);
        return watch(m, [] {
            for (int t = 0; t < 400; ++t) kitCall(3);
        });
    };
    const auto loud = run(0);
    for (uint8_t a : {1, 10, 63}) {
        const auto soft = run(a);
        ASSERT_EQ(soft.size(), loud.size());
        int carriers = 0;
        for (size_t i = 0; i < loud.size(); ++i) {
            ASSERT_EQ(soft[i].reg, loud[i].reg);
            const unsigned op = loud[i].reg - 0x40u;
            if (loud[i].reg >= 0x40 && loud[i].reg <= 0x55 && (op & 7) >= 3 && (op & 7) <= 5) {
                const unsigned level = std::min(63u, (loud[i].value & 63u) + a);
                EXPECT_EQ(soft[i].value, (loud[i].value & 0xC0) | level) << "write " << i;
                ++carriers;
            } else {
                EXPECT_EQ(soft[i].value, loud[i].value) << "write " << i;
            }
        }
        EXPECT_GT(carriers, 100);
    }
}

TEST(Codes, StopSilencesAndStartingAgainPlaysTheSame) {
    ScopedMachine m;
    const Far<void> b = songBlock(treeSong());
    kitCall(0, FP_SEG(b), FP_OFF(b));
    auto play = [&] {
        kitCall(2, 0);
        return watch(m, [] {
            for (int t = 0; t < 200; ++t) kitCall(3);
        });
    };
    const auto first = play();
    kitCall(1);
    for (int v = 0; v < 9; ++v) EXPECT_FALSE(pc::chips(m).fm->reg(uint8_t(0xB0 + v)) & 0x20) << "voice " << v;
    EXPECT_TRUE(watch(m, [] { kitCall(3); }).empty()) << "stopped, a tick writes nothing";
    const auto again = play();
    ASSERT_EQ(first.size(), again.size());
    for (size_t i = 0; i < first.size(); ++i)
        ASSERT_TRUE(first[i].reg == again[i].reg && first[i].value == again[i].value) << "write " << i;
}

TEST(Codes, ARefusalPointsToItsLineAndTheKitKnowsNoSong) {
    ScopedMachine m;
    const oracle::Song good = treeSong();
    struct Case {
        const char* name;
        oracle::Song bytes;
        const char* line;
    };
    const Case cases[] = {
        {"short", oracle::Song(good.begin(), good.begin() + 100), "shorter than its header"},
        {"version 3",
         [&] {
             auto s = good;
             s[7] = 3;
             return s;
         }(),
         "not a version 4 song for the AdLib"},
        {"no subsongs",
         [&] {
             auto s = good;
             s[9] = 0;
             return s;
         }(),
         "no subsongs"},
        {"cut", oracle::Song(good.begin(), good.begin() + long(good.size() - 200)), "past its end"},
    };
    for (const Case& c : cases) {
        const Far<void> b = songBlock(c.bytes);
        const REGS r = kitCall(0, FP_SEG(b), FP_OFF(b));
        EXPECT_TRUE(carry(r)) << c.name;
        EXPECT_NE(lineAt(r.x.dx, r.x.ax).find(c.line), std::string::npos) << c.name << ": " << lineAt(r.x.dx, r.x.ax);
        EXPECT_TRUE(carry(kitCall(4))) << c.name;
        EXPECT_TRUE(carry(kitCall(2, 0))) << c.name;
        farfree(b);
    }
    // Not a block of the far heap: the kit cannot know its length, and takes none.
    const REGS r = kitCall(0, 0x1234, 0);
    EXPECT_TRUE(carry(r));
    EXPECT_EQ(lineAt(r.x.dx, r.x.ax), "not a block of the far heap");
}

// From the far call to the tick's last write only the chip's ports are touched: the
// writes go out back to back, each its two port writes and the 27 status reads of its
// delays, and the song's reading for the tick after comes after them.
TEST(Timing, ATicksWritesLeaveBackToBackAtItsStart) {
    ScopedMachine m;
    disable(); // the BIOS's timer interrupt stays out of it
    const Far<void> b = songBlock(treeSong());
    kitCall(0, FP_SEG(b), FP_OFF(b));
    kitCall(2, 0);
    for (int t = 0; t < 100; ++t) {
        const uint16_t ahead = kitCall(4).x.cx;
        m.trace.enabled = true;
        m.trace.log.clear();
        const uint64_t start = m.now();
        const auto w = watch(m, [] { kitCall(3); });
        m.trace.enabled = false;
        ASSERT_EQ(w.size(), ahead);
        size_t i = 0;
        for (const pc::Record& r : m.trace.log) {
            if (!r.busOperation()) continue;
            if (r.tick >= w.back().at) break;
            ASSERT_TRUE((r.kind == pc::Record::In || r.kind == pc::Record::Out) &&
                        (r.address == 0x388 || r.address == 0x389))
                << "tick " << t + 1 << ", operation " << i << ": " << pc::describe(r);
            ++i;
        }
        EXPECT_EQ(w.back().at - w.front().at, (ahead - 1u) * uint64_t(fmWriteTicks)) << "tick " << t + 1;
        // The far call, then the first address and its delay: 4 status reads.
        EXPECT_EQ(w.front().at - start, pc::cost::farCall + 5 * pc::cost::ioAccess) << "tick " << t + 1;
    }
}

// A song whose second tick sets the level 200 times before its note: 400 writes, more
// than the kit reads ahead. That tick is read as it plays, and is the library's still.
TEST(Timing, ATickLongerThanTheListIsReadAsItPlays) {
    oracle::Song s(119, 0);
    const char signature[] = "JCH\x26\x02\x66";
    for (int i = 0; i < 6; ++i) s[i] = uint8_t(signature[i]);
    s[7] = 4, s[8] = 70, s[9] = 1;
    auto word = [&s](unsigned w) {
        s.push_back(uint8_t(w));
        s.push_back(uint8_t(w >> 8));
    };
    auto at = [&s](size_t where, unsigned w) {
        s[where] = uint8_t(w);
        s[where + 1] = uint8_t(w >> 8);
    };
    at(113, 118); // the info text: the header's last byte, 0
    at(107, unsigned(s.size()));
    s.resize(s.size() + 32);
    at(119, unsigned(s.size())); // voice 0's track: speed 80h, pattern 0, stop
    word(0x80), word(0), word(0xFFFE);
    at(109, unsigned(s.size()));
    word(unsigned(s.size() + 2));
    for (int i = 0; i < 200; ++i) word(0x9000 | (i & 63));
    word(0x0030), word(0xFFFF);
    at(111, unsigned(s.size()));
    for (int i = 0; i < 16; ++i) s.push_back(i == 10 ? 1 : 0x11); // both operators sound
    at(115, unsigned(s.size()));
    for (int i = 0; i < 8; ++i) s.push_back(0xFF);

    std::vector<oracle::Write> kit, library;
    ASSERT_TRUE(oracle::kitWrites(s, 0, 20, &kit));
    ASSERT_TRUE(oracle::libraryWrites(s, 0, 20, &library));
    EXPECT_EQ(kit, library);
    EXPECT_GT(std::count_if(kit.begin(), kit.end(), [](const oracle::Write& w) { return w.tick == 2; }), 400);

    ScopedMachine m;
    const Far<void> b = songBlock(s);
    ASSERT_FALSE(carry(kitCall(0, FP_SEG(b), FP_OFF(b))));
    kitCall(2, 0);
    kitCall(3);
    EXPECT_EQ(kitCall(4).x.cx, 0xFFFF) << "not known before it plays";
    EXPECT_GT(watch(m, [] { kitCall(3); }).size(), 400u);
    EXPECT_EQ(kitCall(4).x.cx, 18) << "the next is read ahead again";
}

// Every read the kit makes lies inside the song's block, for songs it takes and songs
// it refuses: whole, cut short at every length, and changed at random.
TEST(Reads, NeverOutsideTheSongsBlock) {
    const oracle::Song tree = treeSong();
    std::vector<oracle::Song> songs;
    for (size_t n = 1; n < tree.size(); n += 19) songs.push_back(oracle::Song(tree.begin(), tree.begin() + long(n)));
    for (uint32_t seed = 1; seed <= 200; ++seed) songs.push_back(oracle::mutatedSong(tree, seed));
    for (uint32_t seed = 1; seed <= 30; ++seed) songs.push_back(oracle::generatedSong(seed));
    songs.push_back(tree);
    int taken = 0;
    for (const oracle::Song& song : songs) {
        ScopedMachine m;
        const Far<void> b = songBlock(song);
        const uint32_t from = pc::linear(FP_SEG(b), FP_OFF(b)), to = from + uint32_t(song.size());
        m.trace.enabled = true;
        const bool took = !carry(kitCall(0, FP_SEG(b), FP_OFF(b)));
        taken += took;
        for (unsigned s = 0; s < 3; ++s) {
            kitCall(2, uint16_t(s));
            for (int t = 0; t < 100; ++t) {
                kitCall(3);
                for (const pc::Record& r : m.trace.log) {
                    if (r.kind != pc::Record::Read) continue;
                    ASSERT_TRUE(r.address >= from && r.address < to)
                        << song.size() << " bytes: a read at " << r.address - from;
                }
                m.trace.log.clear();
            }
        }
    }
    EXPECT_GT(taken, 100);
}

} // namespace
