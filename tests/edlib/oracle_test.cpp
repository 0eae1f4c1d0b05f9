// The kit's replay against the library's song player, write for write: the FM register
// writes of every tick, in order, for the tree's song and for songs made from seeds or
// changed a few bytes at a time. EGATORUS_ORACLE_SONGS and EGATORUS_ORACLE_SECONDS
// (scripts/kit-oracle.sh) make the second test as long as one likes.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "oracle.h"

namespace {

using namespace oracle;

unsigned fromEnvironment(const char* name, unsigned otherwise) {
    const char* v = std::getenv(name);
    return v && *v ? unsigned(std::strtoul(v, nullptr, 10)) : otherwise;
}

// The first write where two sequences part, for the message.
std::string firstDifference(const std::vector<Write>& a, const std::vector<Write>& b) {
    size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
    char text[160];
    auto one = [](const std::vector<Write>& w, size_t i) {
        char t[40];
        if (i < w.size())
            std::snprintf(t, sizeof t, "tick %u %02X=%02X", w[i].tick, w[i].reg, w[i].value);
        else
            std::snprintf(t, sizeof t, "(none)");
        return std::string(t);
    };
    std::snprintf(text, sizeof text, "write %zu of %zu/%zu: kit %s, library %s", i, a.size(), b.size(),
                  one(a, i).c_str(), one(b, i).c_str());
    return text;
}

TEST(KitAgainstTheLibrary, BothSubsongsOfTheTreesSongForAMinute) {
    const Song song = treeSong();
    ASSERT_FALSE(song.empty()) << "run from the source tree";
    for (unsigned subsong = 0; subsong < subsongsOf(song); ++subsong) {
        std::vector<Write> kit, library;
        ASSERT_TRUE(kitWrites(song, subsong, ticksIn(song, 60), &kit));
        ASSERT_TRUE(libraryWrites(song, subsong, ticksIn(song, 60), &library));
        EXPECT_GT(kit.size(), 18u * ticksIn(song, 60)) << "every tick sets all nine voices' frequencies";
        EXPECT_EQ(kit, library) << "subsong " << subsong << ": " << firstDifference(kit, library);
    }
}

// Songs the kit takes, every subsong of each. The library plays the copy its loader
// trimmed (name fields and info text cut short in place); where that changes what the
// kit would play, the song is not the one in the file and is counted apart.
TEST(KitAgainstTheLibrary, SongsMadeFromSeedsAndChangedBytes) {
    const unsigned wanted = fromEnvironment("EGATORUS_ORACLE_SONGS", 120);
    const unsigned seconds = fromEnvironment("EGATORUS_ORACLE_SECONDS", 8);
    const Song tree = treeSong();
    ASSERT_FALSE(tree.empty()) << "run from the source tree";
    unsigned taken = 0, refused = 0, trimmedApart = 0, subsongs = 0;
    uint64_t writes = 0;
    for (uint32_t seed = 1; taken < wanted; ++seed) {
        const Song song = seed % 3 ? generatedSong(seed) : mutatedSong(tree, seed);
        bool first = true, apart = false;
        for (unsigned subsong = 0; subsong < subsongsOf(song) && !apart; ++subsong) {
            const unsigned ticks = ticksIn(song, seconds);
            std::vector<Write> kit, library, kitOnTrimmed;
            Song trimmed;
            if (!kitWrites(song, subsong, ticks, &kit)) {
                ++refused;
                break;
            }
            ASSERT_TRUE(libraryWrites(song, subsong, ticks, &library, &trimmed)) << "seed " << seed;
            if (first) ++taken;
            first = false;
            if (trimmed != song && (!kitWrites(trimmed, subsong, ticks, &kitOnTrimmed) || kitOnTrimmed != kit)) {
                apart = true;
                ++trimmedApart;
                break;
            }
            ++subsongs;
            writes += kit.size();
            ASSERT_EQ(kit, library) << "seed " << seed << ", subsong " << subsong << ": "
                                    << firstDifference(kit, library);
        }
    }
    std::printf("%u songs taken (%u refused), %u subsongs of %u s each, %llu writes equal; %u songs the library's "
                "loader changed\n",
                taken, refused, subsongs, seconds, (unsigned long long)writes, trimmedApart);
    EXPECT_GE(taken - trimmedApart, wanted * 9 / 10) << "nearly all are compared";
}

} // namespace
