// The kit's sound against the library's: both drive the same chip through the same
// port writes and delays (the kit's chip layer), the library's song player behind a far
// procedure of the test's own, and both are ticked at the same machine times. The
// sound that comes out is the same, sample for sample, and so is every write's time:
// where a tick runs when it ran before, the kit changes nothing that can be heard.
#include <gtest/gtest.h>

#include "edlib/chip.h"
#include "edlib/player.h"
#include "library_file.h"
#include "oracle.h"
#include "pc/machine.h"
#include "support/machine_fixture.h"

namespace {

using oracle::Song;

// The library's chip: the kit's own port writes and silence.
class BusChip : public Copl {
  public:
    void write(int reg, int val) override {
        if (currChip == 0) fmWrite(uint8_t(reg), uint8_t(val));
    }
    void init() override { fmSilence(); }
};

BusChip libraryChip;
Cd00Player* library = nullptr;

// Codes 2 and 3 as the kit serves them, by the library's player.
void LibraryPlayer(REGS& r) {
    if (r.h.ah == 2) library->rewind(r.x.bx);
    if (r.h.ah == 3) library->update();
}

struct Sound {
    std::vector<int16_t> samples;
    std::vector<std::pair<uint64_t, uint16_t>> writes; // time, register << 8 | value
};

// The song started, then `ticks` ticks at their own times from half a second on.
Sound play(const Song& song, bool kit, unsigned ticks) {
    testing_support::ScopedMachine m;
    disable(); // the BIOS's timer interrupt stays out of it
    Sound out;
    pc::chips(m).fm->setSink(
        [&](const pc::AudioBlock& b) { out.samples.insert(out.samples.end(), b.samples.begin(), b.samples.end()); });
    pc::chips(m).fm->onWrite = [&](uint8_t reg, uint8_t value, uint64_t t) {
        out.writes.push_back({t, uint16_t(reg << 8 | value)});
    };
    // The chip's synthesis runs from its first voice register on (silent until then):
    // from here in both, so that its oscillators and envelope clocks stand alike.
    fmWrite(0x20, 0);
    REGS r{};
    Cd00Player player(&libraryChip);
    if (kit) {
        Far<void> b = farmalloc(song.size());
        fmemcpy(b, song.data(), song.size());
        r.h.ah = 0;
        r.x.bx = FP_SEG(b);
        farcall(PLAYER, &r, &r);
    } else {
        // As the kit takes a song: silenced, the waves let through, silenced.
        player.load("song.d00", oracle::SongFile(song));
        fmSilence();
        library = &player;
    }
    const FarProcedure entry = kit ? PLAYER : LibraryPlayer;
    r = REGS{};
    r.h.ah = 2;
    farcall(entry, &r, &r);
    const uint64_t start = pc::masterClockHz / 2;
    for (unsigned t = 0; t < ticks; ++t) {
        m.advanceTo(start + t * pc::masterClockHz / 70);
        r = REGS{};
        r.h.ah = 3;
        farcall(entry, &r, &r);
    }
    m.advanceTo(start + ticks * pc::masterClockHz / 70);
    m.flushAudio();
    library = nullptr;
    out.samples.erase(out.samples.begin(), out.samples.begin() + long(2 * pc::sampleAt(start)));
    std::erase_if(out.writes,
                  [&](const auto& w) { return w.first < start; }); // the starts differ: the kit reads its block
    return out;
}

TEST(Sound, TheKitsIsTheLibrarysSampleForSampleAtTheSameTicks) {
    const Song tree = oracle::treeSong();
    ASSERT_FALSE(tree.empty()) << "run from the source tree";
    for (const Song& song : {tree, oracle::generatedSong(7), oracle::generatedSong(11)}) {
        const unsigned ticks = 70 * 15;
        const Sound kit = play(song, true, ticks), lib = play(song, false, ticks);
        ASSERT_GT(kit.samples.size(), 2u * 15 * 49000);
        EXPECT_EQ(kit.writes, lib.writes);
        size_t first = 0;
        while (first < kit.samples.size() && first < lib.samples.size() && kit.samples[first] == lib.samples[first])
            ++first;
        EXPECT_TRUE(kit.samples == lib.samples)
            << "the samples differ from " << first / 2 << " of " << kit.samples.size() / 2;
        size_t sounding = 0;
        for (int16_t s : kit.samples) sounding += s != 0;
        EXPECT_GT(sounding, kit.samples.size() / 4) << "it plays";
    }
}

} // namespace
