// The music driver around the demo: the song never changes what the demo shows, and its
// ticks come at the song's rate within a few milliseconds, each tick's writes the
// player's own in their order. Longer and wider: scripts/music-frames.sh.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "demo/demo.h"
#include "edlib/player.h"
#include "host/outputs/hash.h"
#include "pc/machine.h"
#include "pc/pc.h"
#include "support/machine_fixture.h"

namespace {

const std::string songPath = "assets/music/egatorus.d00";

std::vector<uint64_t> displayedHashes(pc::Adapter adapter, pc::Program program, const std::vector<std::string>& args,
                                      int frames) {
    pc::Pc machine({.adapter = adapter});
    std::vector<uint64_t> hashes;
    machine.onFrame([&](const pc::Frame& f) {
        if (f.graphics && int(hashes.size()) < frames) hashes.push_back(host::frameHash(f.rgb()));
    });
    machine.run(program, args, frames);
    EXPECT_EQ(machine.lastRun().end, pc::RunEnd::Exited);
    return hashes;
}

// The frames of the two runs are the same in the same order, but for the first few: the
// driver's work before the demo (the chip's detection and reset, the song's read and
// check) moves the demo's mode set to another point of its frame, so that the logo
// alone, shown while the demo builds its tables, may stand one frame more or less.
// Returns the shift of the rest, or a message.
std::string sameFrames(const std::vector<uint64_t>& plain, const std::vector<uint64_t>& music) {
    constexpr size_t settled = 6;
    for (int shift : {0, -1, 1}) {
        size_t i = settled, differ = 0, compared = 0;
        for (; i < plain.size(); ++i) {
            const long j = long(i) + shift;
            if (j < 0 || size_t(j) >= music.size()) continue;
            ++compared;
            differ += music[size_t(j)] != plain[i];
        }
        if (differ == 0 && compared + 8 >= plain.size()) return "";
    }
    size_t first = settled;
    while (first < plain.size() && first < music.size() && plain[first] == music[first]) ++first;
    return "frames differ from frame " + std::to_string(first);
}

TEST(MusicDriver, TheSongNeverChangesAFrame) {
    struct Case {
        pc::Adapter adapter;
        std::vector<std::string> counts;
        int frames;
    };
    // The demo's own counts on both cards, and counts of the sweep's kind: the split right
    // after the retrace, the bottom phase late, the frame loop's flip a few lines away.
    const Case cases[] = {
        {pc::Adapter::VGA, {}, 3000},
        {pc::Adapter::EGA, {}, 3000},
        {pc::Adapter::VGA, {"3000", "8000"}, 2000},
        {pc::Adapter::VGA, {"500", "10400"}, 2000},
        {pc::Adapter::EGA, {"111", "10400"}, 2000},
        {pc::Adapter::VGA, {"999", "2000"}, 1000},
        {pc::Adapter::VGA, {"5200", "65535"}, 1000},
    };
    for (const Case& c : cases) {
        std::vector<std::string> withSong{songPath, "0"};
        withSong.insert(withSong.end(), c.counts.begin(), c.counts.end());
        const auto plain = displayedHashes(c.adapter, demo::main, c.counts, c.frames);
        const auto music = displayedHashes(c.adapter, demo::mainWithMusic, withSong, c.frames);
        ASSERT_EQ(plain.size(), size_t(c.frames));
        EXPECT_EQ(sameFrames(plain, music), "") << (c.adapter == pc::Adapter::EGA ? "EGA" : "VGA") << " "
                                                << (c.counts.empty() ? "5200 10400" : c.counts[0] + " " + c.counts[1]);
    }
}

// What a run with the song did: the clock's interrupts, the ticks played and the FM
// register writes, each with its time.
struct SongRun {
    std::vector<uint64_t> clockEntries, tickStarts;
    struct Write {
        uint64_t at;
        uint8_t reg, value;
    };
    std::vector<Write> writes;
};

SongRun songRun(pc::Adapter adapter, int frames) {
    pc::Pc machine({.adapter = adapter});
    SongRun run;
    machine.onTrace([&](const pc::Frame&, std::span<const pc::Record> records) {
        for (const pc::Record& r : records) {
            if (r.kind == pc::Record::Enter && r.address == 0x70) run.clockEntries.push_back(r.tick);
            if (r.kind == pc::Record::Phase && r.phase && std::strcmp(r.phase->name, "song tick") == 0)
                run.tickStarts.push_back(r.tick);
            if (r.kind == pc::Record::Register && r.reg == pc::Reg::Fm)
                run.writes.push_back({r.tick, r.index, uint8_t(r.value)});
        }
    });
    machine.run(demo::mainWithMusic, {songPath, "0"}, frames);
    return run;
}

// The ticks' writes as the player makes them alone, one tick after another.
std::vector<std::pair<uint8_t, uint8_t>> playerAlone(unsigned ticks) {
    std::ifstream in(songPath, std::ios::binary);
    const std::vector<uint8_t> song{std::istreambuf_iterator<char>(in), {}};
    testing_support::ScopedMachine m;
    Far<void> block = farmalloc(song.size());
    fmemcpy(block, song.data(), song.size());
    std::vector<std::pair<uint8_t, uint8_t>> writes;
    REGS r{};
    r.h.ah = 0;
    r.x.bx = FP_SEG(block);
    farcall(PLAYER, &r, &r);
    r = REGS{};
    r.h.ah = 2;
    farcall(PLAYER, &r, &r);
    pc::chips(m).fm->onWrite = [&](uint8_t reg, uint8_t value, uint64_t) { writes.push_back({reg, value}); };
    for (unsigned t = 0; t < ticks; ++t) {
        r = REGS{};
        r.h.ah = 3;
        farcall(PLAYER, &r, &r);
    }
    pc::chips(m).fm->onWrite = nullptr;
    return writes;
}

// From the demo's first frame the ticks follow the song's rate: against its 70 Hz grid
// nine in ten lie within a few milliseconds (the clock's 1/1024 s steps and the waits
// for room, the longest the bottom phase's wait for the retrace with interrupts off),
// a long tick that finds no room before a flip waits a frame, and none is let go.
// Measured on the machine's clock.
TEST(MusicDriver, TicksComeWithinAFewMillisecondsOfTheirTime) {
    for (pc::Adapter adapter : {pc::Adapter::VGA, pc::Adapter::EGA}) {
        const SongRun run = songRun(adapter, 700);
        const size_t played = run.tickStarts.size();
        const pc::TimingFacts t = pc::timingFacts(adapter);
        const double seconds = 700 / t.frameRate.value();
        EXPECT_NEAR(double(played), 70 * seconds, 70 * 0.5) << "every tick from the first frame on";
        const double perTick = double(pc::masterClockHz) / 70;
        std::vector<double> late;
        for (size_t k = 0; k < played; ++k)
            late.push_back((double(run.tickStarts[k] - run.tickStarts[0]) - double(k) * perTick) /
                           double(pc::masterClockHz) * 1000);
        std::sort(late.begin(), late.end());
        const double median = late[played / 2], ninety = late[played * 9 / 10], worst = late.back();
        std::printf(
            "%s: %zu ticks over %.1f s, later than the song's grid by %.2f ms (median), %.2f (9 in 10), %.2f at "
            "most; earliest %.2f\n",
            adapter == pc::Adapter::EGA ? "EGA" : "VGA", played, seconds, median, ninety, worst, late[0]);
        EXPECT_GT(late[0], -0.1) << "milliseconds";
        EXPECT_LT(ninety, 5.0) << "milliseconds";
        EXPECT_LT(worst, 15.0) << "milliseconds";

        // The writes of the ticks are the player's alone, in their order.
        const auto alone = playerAlone(unsigned(played));
        std::vector<std::pair<uint8_t, uint8_t>> inRun;
        for (const auto& w : run.writes)
            if (w.at >= run.tickStarts[0]) inRun.push_back({w.reg, w.value});
        inRun.resize(std::min(inRun.size(), alone.size()));
        EXPECT_EQ(inRun, std::vector(alone.begin(), alone.begin() + long(inRun.size())));
        EXPECT_GT(inRun.size(), alone.size() * 9 / 10);
    }
}

// The DOS program's driver: quiet without a card, a damaged song's line kept for after
// the demo, nothing to say when the song plays.
std::string songBeside;
std::string said;
int besideProgram(int argc, char** argv) {
    const int code = demo::mainWithSongBeside(songBeside.c_str(), argc, argv);
    said = demo::whyNoMusic();
    return code;
}

TEST(MusicDriver, BesideTheProgramItIsQuietWithoutACardAndKeepsWhyASongDoesNotPlay) {
    const std::string cut = testing::TempDir() + "egatorus_cut.d00";
    {
        std::ifstream in(songPath, std::ios::binary);
        const std::vector<char> song{std::istreambuf_iterator<char>(in), {}};
        std::ofstream(cut, std::ios::binary).write(song.data(), 2000);
    }
    struct Case {
        bool card;
        std::string song;
        const char* says; // nullptr: nothing
        bool plays;
    };
    const Case cases[] = {
        {true, songPath, nullptr, true},
        {false, songPath, nullptr, false},
        {true, cut, "not a song the player takes", false},
    };
    for (const Case& c : cases) {
        pc::Pc machine({.fm = c.card});
        size_t keyOns = 0;
        machine.onTrace([&](const pc::Frame&, std::span<const pc::Record> records) {
            for (const pc::Record& r : records)
                keyOns += r.kind == pc::Record::Register && r.reg == pc::Reg::Fm && r.index >= 0xB0 &&
                          r.index <= 0xB8 && (r.value & 0x20);
        });
        songBeside = c.song;
        said = "(not run)";
        EXPECT_EQ(machine.run(besideProgram, {}, 200), 0);
        if (c.says)
            EXPECT_NE(said.find(c.says), std::string::npos) << said;
        else
            EXPECT_EQ(said, "") << c.song;
        EXPECT_EQ(keyOns > 0, c.plays) << c.song << (c.card ? "" : ", no card");
    }
    std::remove(cut.c_str());
}

} // namespace
