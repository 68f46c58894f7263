/*
 * Checks the walk along a song's order, which gives one entry per number with the module found,
 * its visit number and its lines. Walk copies the entries into plain values that compare as a
 * whole; the last test calls Next by hand to check the counts and the end.
 */
#include "song/song_walk.h"

#include "song/tests/song_builders.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// What the walk gives for one entry, written out for comparison.
struct Seen {
    size_t index;
    int32_t number;
    bool hasModule;
    size_t visit;
    bool firstVisit;
    std::vector<std::string> lines;

    bool operator==(const Seen&) const = default;
};

std::vector<Seen> Walk(const Song& song, const std::vector<int32_t>& order) {
    const ModuleIndex modules(song);
    std::vector<Seen> seen;
    for (const SongEntry& entry : SongWalk(order, modules)) {
        std::vector<std::string> lines;
        for (const LineBucket& line : entry.Lines()) {
            lines.emplace_back(line.text);
        }
        // An entry without a module gets visit 0 here, so the comparison does not depend on what
        // the walk leaves there.
        seen.push_back({entry.index, entry.number, entry.module != nullptr,
                        entry.module != nullptr ? entry.visit : 0, entry.firstVisit, lines});
    }
    return seen;
}

TEST(SongWalk, GivesEachEntryItsFirstModuleOfTheNumberOrNone) {
    // Two modules numbered 1: the second is shadowed, as in the export.
    const auto song = MakeSong({{1, {"#PLAY a", "#PLAY b"}}, {2, {"#PLAY c"}}, {1, {"#PLAY z"}}});
    // Visits number the modules in the order first reached: module 2 gets 0 and module 1 gets 1,
    // and both keep them when they return. The missing 9 uses up no number.
    const std::vector<Seen> expected = {
        {0, 2, true, 0, true, {"#PLAY c"}},
        {1, 9, false, 0, false, {}},
        {2, 1, true, 1, true, {"#PLAY a", "#PLAY b"}},
        {3, 2, true, 0, false, {"#PLAY c"}},
        {4, 1, true, 1, false, {"#PLAY a", "#PLAY b"}},
    };
    EXPECT_EQ(Walk(*song, {2, 9, 1, 2, 1}), expected);
}

TEST(SongWalk, AnEmptyOrderOrSongGivesNothingToPlay) {
    const auto song = MakeSong({{1, {"#PLAY a"}}});
    EXPECT_TRUE(Walk(*song, {}).empty());
    const auto empty = MakeSong({});
    // A number without a module still yields an entry, only with no lines.
    const std::vector<Seen> expected = {{0, 1, false, 0, false, {}}};
    EXPECT_EQ(Walk(*empty, {1}), expected);
}

TEST(SongWalk, CountsTheModulesItReaches) {
    const auto song = MakeSong({{1, {}}, {2, {}}, {3, {}}});
    const ModuleIndex modules(*song);
    const std::vector<int32_t> order = {3, 3, 7, 1, 3};
    SongWalk walk(order, modules);
    size_t entries = 0;
    while (walk.Next() != nullptr) {
        ++entries;
    }
    EXPECT_EQ(entries, order.size());
    EXPECT_EQ(walk.Visited(), 2u); // modules 3 and 1; 7 is none, 2 is never reached
    // Asking again after the end still gives null.
    EXPECT_EQ(walk.Next(), nullptr);
}

} // namespace
