// The song module over the machine's DOS streams, far heap and player kit.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "edlib/player.h"
#include "music/edlib.h"
#include "pc/machine.h"
#include "support/machine_fixture.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ScopedMachine;

const char* const songPath = "assets/music/egatorus.d00";

std::vector<uint8_t> fileBytes(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}
std::vector<uint8_t> songBytes() { return fileBytes(songPath); }

// A file of the test's own, removed afterwards.
struct TempFile {
    std::string path;
    explicit TempFile(const std::vector<uint8_t>& bytes, const std::string& name = "song") {
        path = (fs::temp_directory_path() / ("egatorus_" + name + "_" + std::to_string(::getpid()))).string();
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
    }
    ~TempFile() { fs::remove(path); }
};

// What the kit says of itself (code 4): whether it knows a song, and whether the next
// tick has register writes to make, which it has only while a subsong plays.
bool kitKnowsSong() {
    REGS r{};
    r.h.ah = 4;
    farcall(PLAYER, &r, &r);
    return !(r.x.flags & flagCarry);
}
bool kitPlays() {
    REGS r{};
    r.h.ah = 4;
    farcall(PLAYER, &r, &r);
    return !(r.x.flags & flagCarry) && r.x.cx != 0;
}

std::vector<uint8_t> counting(size_t n) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = uint8_t(i * 7 + 3);
    return v;
}

TEST(SongRead, FileComesInChunksOfAtMost1024Bytes) {
    struct Case {
        size_t bytes;
        std::vector<size_t> chunks;
        uint16_t result;
    };
    const Case cases[] = {{2500, {1024, 1024, 452}, 1}, {1024, {1024}, 1}, {0, {0}, 0}};
    for (const Case& c : cases) {
        ScopedMachine m;
        TempFile file(counting(c.bytes));
        std::vector<size_t> reads;
        pc::chips(m).dos.onRead = [&reads](size_t n) { reads.push_back(n); };
        dos::FILE* f = dos::fopen(file.path.c_str(), "rb");
        ASSERT_NE(f, nullptr);
        Far<void> block = farmalloc(4096);
        EXPECT_EQ(_ffread(block, uint16_t(c.bytes), 1, f), c.result) << c.bytes;
        EXPECT_EQ(reads, c.chunks) << c.bytes;
        std::vector<uint8_t> back(c.bytes);
        fmemcpy(back.data(), block, back.size());
        EXPECT_EQ(back, counting(c.bytes)) << c.bytes;
        dos::fclose(f);
    }
}

TEST(SongRead, AShortChunkFailsTheWholeReadEvenWhenTheLastIsWhole) {
    ScopedMachine m;
    TempFile file(counting(1500));
    dos::FILE* f = dos::fopen(file.path.c_str(), "rb");
    dos::fseek(f, 600, dos::seekSet); // 900 bytes left of 2048 asked: the first chunk is short
    Far<void> block = farmalloc(2048);
    EXPECT_EQ(_ffread(block, 1024, 2, f), 0);
    dos::fclose(f);
}

TEST(SongRead, SizeLeavesThePositionWhereItWas) {
    ScopedMachine m;
    TempFile file(counting(3000));
    dos::FILE* f = dos::fopen(file.path.c_str(), "rb");
    dos::fseek(f, 100, dos::seekSet);
    EXPECT_EQ(fsize(f), 3000);
    EXPECT_EQ(dos::ftell(f), 100);
    dos::fclose(f);
}

TEST(Song, LoadsIntoTheFarHeapAndFreesOnce) {
    ScopedMachine m;
    const auto bytes = songBytes();
    ASSERT_FALSE(bytes.empty()) << "run from the source tree";
    const unsigned long freeBefore = farcoreleft();
    LoadSong(songPath);
    ASSERT_TRUE(pSongData) << songStatus;
    EXPECT_STREQ(songStatus, "");
    std::vector<uint8_t> inBlock(bytes.size());
    fmemcpy(inBlock.data(), pSongData, inBlock.size());
    EXPECT_EQ(inBlock, bytes) << "the block holds the file unchanged";
    EXPECT_TRUE(kitKnowsSong());
    EXPECT_LT(farcoreleft(), freeBefore);

    // Another block takes the freed space; a second FreeSong must not release it.
    FreeSong();
    EXPECT_FALSE(pSongData);
    EXPECT_FALSE(kitKnowsSong()) << "the player lets go before the block is freed";
    Far<void> other = farmalloc(64);
    ASSERT_TRUE(other);
    FreeSong();
    EXPECT_NE(pc::chips(m).memory.blockBytes(other.seg), 0u) << "the second FreeSong released nothing";
    EXPECT_EQ(pc::chips(m).dos.openFiles(), 0u);
}

TEST(Song, FilesThatHoldNoSongLoadNothingAndSayWhy) {
    auto good = songBytes();
    auto damaged = good;
    // The first pattern's set-instrument event names instrument 0x0FF, which the song
    // does not have.
    const size_t seq = size_t(good[109] | good[110] << 8);
    const size_t firstPattern = size_t(good[seq] | good[seq + 1] << 8);
    damaged[firstPattern] = 0xFF;
    damaged[firstPattern + 1] = 0xC0;
    auto truncated = std::vector<uint8_t>(good.begin(), good.begin() + long(good.size() / 2));
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        bool exists;
        const char* says;
    };
    const Case cases[] = {
        {"missing", {}, false, "cannot be opened"},
        {"empty", {}, true, "is empty"},
        {"truncated", truncated, true, "not a song the player takes"},
        {"damaged", damaged, true, "an instrument the song does not have"},
        {"big", std::vector<uint8_t>(70000, 1), true, "64 KB or more"},
        {"text", std::vector<uint8_t>(500, 'x'), true, "no song signature"},
        // Found by fuzzing: a track loops over patterns that hold only effects, and the
        // decoder would read them round and round within one tick.
        {"loop", fileBytes("tests/music/data/loops_without_a_note.d00"), true, "a track that loops without a note"},
    };
    for (const Case& c : cases) {
        ScopedMachine m;
        std::string path = "/nonexistent/egatorus/song.d00";
        std::unique_ptr<TempFile> file;
        if (c.exists) {
            file = std::make_unique<TempFile>(c.bytes, c.name);
            path = file->path;
        }
        const unsigned long freeBefore = farcoreleft();
        LoadSong(path.c_str());
        EXPECT_FALSE(pSongData) << c.name;
        EXPECT_NE(std::string(songStatus).find(c.says), std::string::npos) << c.name << ": " << songStatus;
        EXPECT_EQ(farcoreleft(), freeBefore) << c.name << ": the block goes back";
        EXPECT_FALSE(kitKnowsSong()) << c.name;
        EXPECT_EQ(pc::chips(m).dos.openFiles(), 0u) << c.name;
        PlaySong(0);
        for (int i = 0; i < 10; ++i) PlayTick(); // nothing to play, nothing read
    }
}

TEST(Song, DetectionWithAndWithoutTheChipLeavesInterruptsOn) {
    for (bool fm : {true, false}) {
        ScopedMachine m(pc::Adapter::VGA, pc::Beam::Accelerated, fm);
        disable();
        EXPECT_EQ(CheckAdLib(), fm ? 1 : 0);
        EXPECT_TRUE(pc::chips(m).cpu.interruptFlag) << fm;
    }
}

// Which subsong plays shows in the voices it keys on: subsong 1 has no drums, so voice
// 6 (the kick) stays silent there.
TEST(Song, PlaySongStartsTheSubsongItNames) {
    for (uint16_t subsong : {0, 1}) {
        ScopedMachine m;
        LoadSong(songPath);
        ASSERT_TRUE(pSongData) << songStatus;
        PlaySong(subsong);
        EXPECT_TRUE(kitPlays());
        bool kick = false, lead = false;
        for (int i = 0; i < 200; ++i) {
            PlayTick();
            kick |= pc::chips(m).fm->reg(0xB6) & 0x20;
            lead |= pc::chips(m).fm->reg(0xB0) & 0x20;
        }
        EXPECT_TRUE(lead) << subsong;
        EXPECT_EQ(kick, subsong == 0) << subsong;
        StopSong();
        for (int v = 0; v < 9; ++v) EXPECT_FALSE(pc::chips(m).fm->reg(uint8_t(0xB0 + v)) & 0x20) << "voice " << v;
        FreeSong();
    }
}

} // namespace

namespace {

// Spends machine time in reads of the chip's status port.
void waitTicks(pc::Machine& m, uint64_t ticks) {
    const uint64_t end = m.now() + ticks;
    while (m.now() < end) inp(0x388);
}

int peakOf(const std::vector<int16_t>& s, size_t from, size_t to) {
    int peak = 0;
    for (size_t i = 2 * from; i < 2 * to && i < s.size(); ++i) peak = std::max(peak, std::abs(int(s[i])));
    return peak;
}

} // namespace

// Silence after StopSong, at the player's level: the WAV of a run ends with the last
// displayed frame, before the demo's shut-down stops the song.
TEST(Song, IsLoudWhilePlayingAndSilentSoonAfterStopSong) {
    ScopedMachine m;
    std::vector<int16_t> sound;
    pc::chips(m).fm->setSink(
        [&sound](const pc::AudioBlock& b) { sound.insert(sound.end(), b.samples.begin(), b.samples.end()); });
    LoadSong(songPath);
    ASSERT_TRUE(pSongData) << songStatus;
    PlaySong(0);
    const uint64_t tick = pc::crystalHz / 70;
    for (int i = 0; i < 140; ++i) { // two seconds
        PlayTick();
        waitTicks(m, tick);
    }
    StopSong();
    const size_t stopped = size_t(m.now() / pc::Opl::ticksPerSample);
    waitTicks(m, pc::crystalHz / 2);
    pc::chips(m).fm->flush(m.now());
    const size_t rate = size_t(pc::audioRate.value());
    EXPECT_GT(peakOf(sound, stopped - rate, stopped), 4000) << "the second before the stop";
    // Softest, keyed off, released at the fastest rate: below -72 dB within 20 ms.
    EXPECT_LE(peakOf(sound, stopped + rate / 50, stopped + rate / 2), 8) << "from 20 ms after the stop: -72 dB";
    FreeSong();
}
