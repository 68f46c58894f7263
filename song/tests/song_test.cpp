/*
 * Checks how a song numbers, finds and removes its modules, how a module's lines are replaced from
 * a list widget, and how lines and bytes in an arena live beside those on the heap. The song tests
 * change a song through NewModule, Append or Remove and read it back as plain vectors with Numbers
 * and LinesOf, so one comparison covers count, order and content. The last tests hold the text
 * forms of module numbers to tables of cases, negative and out-of-range values included.
 */
#include "song/list_widget.h"
#include "song/song.h"

#include "song/tests/song_builders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

// Keeps list order and duplicates, so a comparison also catches a module that is misplaced or one
// too many.
std::vector<int32_t> Numbers(const Song& song) {
    std::vector<int32_t> numbers;
    for (const ModuleBucket& module : Buckets<const ModuleBucket>(song.modules)) {
        numbers.push_back(module.number);
    }
    return numbers;
}

// A song holding exactly these module numbers, in this order.
std::unique_ptr<Song> SongWith(std::initializer_list<int32_t> numbers) {
    // A default song already holds module 1, which would stand ahead of the given numbers.
    // Appending directly, not through NewModule, allows duplicates such as {5, 2, 5}.
    auto song = std::make_unique<Song>(Song::NoModules{});
    for (int32_t n : numbers) {
        song->modules.Append(new ModuleBucket(n));
    }
    return song;
}

TEST(Song, ANewSongHoldsModuleOneWithTheDefaultLine) {
    Song song;
    EXPECT_EQ(song.modules.Count(), 1);
    // An ASSERT, because the next line dereferences what FindModule gives and must not run when
    // module 1 is absent.
    ASSERT_EQ(Numbers(song), (std::vector<int32_t>{1}));
    EXPECT_EQ(LinesOf(*song.FindModule(1)), (std::vector<std::string>{"#PLAY s."}));
}

TEST(Song, EveryNewModuleIsAModuleOfItsOwnWithLinesOfItsOwn) {
    Song song;
    ASSERT_EQ(song.NewModule(), 2);
    ASSERT_EQ(song.NewModule(), 3);
    EXPECT_EQ(Numbers(song), (std::vector<int32_t>{1, 2, 3}));
    ModuleBucket* one = song.FindModule(1);
    ModuleBucket* two = song.FindModule(2);
    ModuleBucket* three = song.FindModule(3);
    // Ends the test before a null module is dereferenced below.
    ASSERT_TRUE(one != nullptr && two != nullptr && three != nullptr);
    EXPECT_TRUE(one != two && two != three && one != three);
    EXPECT_EQ(two->number, 2);
    // A line added to one module shows in no other.
    two->lines->Append(new LineBucket("#PLAY c"));
    EXPECT_EQ(LinesOf(*one), (std::vector<std::string>{"#PLAY s."}));
    EXPECT_EQ(LinesOf(*two), (std::vector<std::string>{"#PLAY s.", "#PLAY c"}));
    EXPECT_EQ(LinesOf(*three), (std::vector<std::string>{"#PLAY s."}));
    // The number search leaves nothing of its own behind in the song.
    EXPECT_EQ(song.modules.Count(), 3);
    EXPECT_EQ(song.NewModule(), 4);
    EXPECT_EQ(LinesOf(*song.FindModule(4)), (std::vector<std::string>{"#PLAY s."}));
}

// `before` is the module numbers in list order; `given` is what NewModule must return and also the
// number expected at the list's end.
struct NewModuleCase {
    std::vector<int32_t> before;
    int32_t given;
};

class NewModule : public testing::TestWithParam<NewModuleCase> {};

TEST_P(NewModule, GivesTheSmallestFreeNumberAndAppendsIt) {
    auto song = std::make_unique<Song>(Song::NoModules{});
    for (int32_t n : GetParam().before) {
        song->modules.Append(new ModuleBucket(n));
    }
    EXPECT_EQ(song->NewModule(), GetParam().given);
    // The modules already there keep their places: {1, 3} becomes {1, 3, 2}, not a sorted list.
    std::vector<int32_t> expected = GetParam().before;
    expected.push_back(GetParam().given);
    EXPECT_EQ(Numbers(*song), expected);
    // The new module is the last one and holds the default line alone.
    const auto* last = static_cast<const ModuleBucket*>(song->modules.Tail());
    EXPECT_EQ(LinesOf(*last), (std::vector<std::string>{"#PLAY s."}));
}

// List order does not matter and duplicates take up one number, so {1, 1, 2} gives 3. Numbers
// below 1 fill no gap: {0, -4, 1} gives 2. With {2147483647, 1} the answer is 2, where highest
// plus one would overflow.
INSTANTIATE_TEST_SUITE_P(Gaps, NewModule,
                         testing::Values(NewModuleCase{{1, 2, 3}, 4}, NewModuleCase{{1, 3}, 2},
                                         NewModuleCase{{2, 3}, 1}, NewModuleCase{{}, 1},
                                         NewModuleCase{{3, 1, 2}, 4}, NewModuleCase{{0, -4, 1}, 2},
                                         NewModuleCase{{1, 1, 2}, 3},
                                         NewModuleCase{{2147483647, 1}, 2},
                                         NewModuleCase{{5, 4, 3, 2, 1}, 6}));

TEST(Song, NewModuleRefillsTheGapADeletedModuleLeft) {
    Song song;
    song.NewModule();
    song.NewModule();
    // The key only carries the number to match and stays on the stack. Remove hands back the
    // list's own module, which the caller then has to delete.
    ModuleBucket key(2);
    delete song.modules.Remove(key);
    EXPECT_EQ(song.NewModule(), 2);
    EXPECT_EQ(Numbers(song), (std::vector<int32_t>{1, 3, 2}));
}

TEST(Song, FindGivesTheFirstModuleWithTheNumber) {
    auto song = SongWith({5, 2, 5});
    // Compares addresses, since both modules numbered 5 would pass a comparison of numbers.
    EXPECT_EQ(song->FindModule(5), song->modules.Head());
    EXPECT_EQ(song->FindModule(7), nullptr);
    // The model's own key search gives the same.
    ModuleBucket key(5);
    EXPECT_EQ(song->modules.Find(key), song->modules.Head());
}

TEST(ModuleBucket, TakeLinesCopiesTheEntriesInOrder) {
    ModuleBucket module(1);
    module.lines->Append(new LineBucket("old"));
    MemoryListWidget list;
    list.AddString("#PLAY c");
    list.AddString("not a play line");
    // Replaces what the module held, so "old" must be gone, and takes entries unfiltered, even one
    // that is no #PLAY line.
    module.TakeLines(list);
    EXPECT_EQ(LinesOf(module), (std::vector<std::string>{"#PLAY c", "not a play line"}));
    MemoryListWidget empty;
    // An empty list is no special case: it leaves the module without lines.
    module.TakeLines(empty);
    EXPECT_EQ(module.lines->Count(), 0);
}

// Lines placed in a song's arena and lines on the heap share one list and go the same ways:
// Remove and delete, TakeLines over them, a chain deleted behind a bucket, the song's end.
// (The sanitizer build checks that no memory is freed twice or lost.)
TEST(LineBucket, ArenaLinesAndHeapLinesEndAlike) {
    // The song owns the arena used below, so no arena line may outlive it.
    Song song(Song::NoModules{});
    auto* module = new ModuleBucket(1);
    song.modules.Append(module);
    const std::string longText(300, 'x'); // longer than a small-string buffer
    module->lines->Append(LineBucket::PlaceIn(song.lineArena, song.lineArena.Copy("#PLAY a")));
    module->lines->Append(new LineBucket(longText));
    module->lines->Append(LineBucket::PlaceIn(song.lineArena, song.lineArena.Copy(longText)));
    module->lines->Append(new LineBucket(""));
    EXPECT_EQ(LinesOf(*module), (std::vector<std::string>{"#PLAY a", longText, longText, ""}));

    // A chain of arena and heap lines deleted from its head, as a GBucket deletes what
    // follows it.
    GBucket* chain = LineBucket::PlaceIn(song.lineArena, song.lineArena.Copy("head"));
    chain->SetNext(new LineBucket("heap"));
    chain->GetNext()->SetNext(LineBucket::PlaceIn(song.lineArena, {}));
    delete chain;

    MemoryListWidget list;
    list.AddString("#PLAY b");
    module->TakeLines(list); // deletes the four lines above
    EXPECT_EQ(LinesOf(*module), (std::vector<std::string>{"#PLAY b"}));

    auto* other = new ModuleBucket(2);
    other->lines->Append(LineBucket::PlaceIn(song.lineArena, song.lineArena.Copy("#PLAY c")));
    song.modules.Append(other);
    ModuleBucket key(2);
    // Ends a module with an arena line while the song and its arena live on. Module 1 is left for
    // the song's own end.
    delete song.modules.Remove(key);
    EXPECT_EQ(song.modules.Count(), 1);
}

TEST(LineArena, KeepsEveryPieceApartAlignedAndWhole) {
    LineArena arena;
    struct Piece {
        size_t size;
        size_t align;
    };
    // Small pieces, then one bigger than any block, then small ones again.
    const Piece pieces[] = {{1, 1}, {40, 8}, {3, 1}, {40, 8}, {20u << 20, 16}, {7, 4}, {40, 8}};
    std::vector<std::pair<unsigned char*, size_t>> given;
    for (const Piece& p : pieces) {
        auto* at = static_cast<unsigned char*>(arena.Allocate(p.size, p.align));
        EXPECT_EQ(reinterpret_cast<uintptr_t>(at) % p.align, 0u) << p.size;
        // Fills each piece with its own index, 0 to 6. The check waits until all are written, so a
        // later piece overlapping an earlier one shows.
        std::fill(at, at + p.size, static_cast<unsigned char>(given.size()));
        given.emplace_back(at, p.size);
    }
    for (size_t i = 0; i < given.size(); ++i) {
        const auto [at, size] = given[i];
        EXPECT_TRUE(std::all_of(at, at + size, [i](unsigned char c) { return c == i; })) << i;
    }
    // Long enough to lie outside the string object, so a move can hand over the bytes at the same
    // address. A short string may keep its text inside itself, so "short" below is compared by
    // content alone.
    std::string bytes(100, 'b');
    const char* where = bytes.data();
    const std::string_view adopted = arena.Adopt(std::move(bytes));
    EXPECT_EQ(adopted.data(), where); // not copied: views into the bytes stay valid
    EXPECT_EQ(arena.Adopt("short"), "short");
    EXPECT_EQ(arena.Copy("copied"), "copied");
    EXPECT_TRUE(arena.Copy("").empty());
}

TEST(NumberText, PadsBelowTen) {
    // Every number below ten gets a "0" in front, negative ones too, so -5 becomes "0-5".
    // LeadingNumber reads that back as 0, not -5.
    const std::pair<int32_t, const char*> cases[] = {{1, "01"},  {9, "09"},    {0, "00"},
                                                     {10, "10"}, {123, "123"}, {-5, "0-5"}};
    for (auto [n, text] : cases) {
        EXPECT_EQ(NumberText(n), text) << n;
    }
}

TEST(LeadingNumber, ReadsLikeAtoi) {
    // Reading skips leading blanks, takes one sign and stops at the first character that is no
    // digit; without digits the result is 0. Values out of range stop at the int32_t limits, where
    // atoi itself promises nothing.
    const std::pair<const char*, int32_t> cases[] = {{"07", 7},
                                                     {"105", 105},
                                                     {"x", 0},
                                                     {"", 0},
                                                     {" 12", 12},
                                                     {"-3", -3},
                                                     {"0-5", 0},
                                                     {"12ab", 12},
                                                     {"+4", 4},
                                                     {"99999999999", 2147483647},
                                                     {"-99999999999", -2147483647 - 1}};
    for (auto [text, n] : cases) {
        EXPECT_EQ(LeadingNumber(text), n) << text;
    }
}

} // namespace
