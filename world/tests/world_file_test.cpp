/*
 * Tests reading ZZT worlds and replacing the programs of their stats. Most worlds come from the
 * builder in world_builder.h, while broken ones are put together from raw pieces so that a single
 * fault stands out. ReadWorld maps the bytes to offsets and lengths, and the later calls take
 * those same bytes along with that map, so after a replacement the tests read the new bytes again
 * before they look at them. Byte ranges outside the change are compared with the input.
 */
#include "world/world_file.h"

#include "world/tests/world_builder.h"

#include <gtest/gtest.h>

namespace {

using world_test::BoardLayout;
using world_test::BuildWorld;
using world_test::PlayerStat;
using world_test::PutI16;
using world_test::StatLayout;
using world_test::WorldLayout;

// The first line "@Piano" and its carriage return take 7 bytes, so the instruction position 7
// given to this stat in Sample() is the start of the second line. The whole program is 31 bytes.
const std::string kPiano = "@Piano\r#PLAY cdef\r/i\r#play gab\r";
const std::string kGuard = "@guard\r#walk n\r";

// Board 1: the player, @Piano, an unnamed object, @guard with stat 5 bound
// to it and stat 6 bound to stat 5 (a chain, as the game writes three
// stats sharing one program), and a scroll named @note; bytes after the
// stats. Board 2 has another @Piano.
WorldLayout Sample() {
    // Tests refer to these stats by their place in the lists, so inserting or reordering one
    // changes the expected indices, holders and messages throughout.
    WorldLayout w;
    // An empty stat list makes the builder add the player, so this board too has one stat.
    w.boards.push_back(BoardLayout{"Title screen", {}, "", false});
    // The final `true` writes runs of 256 tiles with a count byte of 0, so the reader has to take
    // 0 as 256 to get through this board.
    BoardLayout music{"Music room", {}, "EXTRA\x01\x02", true};
    music.stats = {PlayerStat(),
                   StatLayout{10, 5, 3, 7, kPiano, 0, 36},
                   StatLayout{11, 5, 2, 0, "#play c\r", 0, 36},
                   StatLayout{12, 5, 3, 0, kGuard, 0, 36},
                   StatLayout{1, 25, 3, -1, "", 0, 36},
                   StatLayout{13, 5, 3, 4, "", 3, 36},
                   StatLayout{14, 5, 3, 0, "", 5, 36},
                   StatLayout{60, 1, 1, 0, "@note\rRead me.\r", 0, 10}};
    w.boards.push_back(music);
    BoardLayout other{
        "Other", {PlayerStat(), StatLayout{2, 2, 1, 0, "@PIANO\r#play c\r", 0, 36}}, "", false};
    w.boards.push_back(other);
    w.trailing = "TAIL";
    return w;
}

// Fatal GoogleTest assertions need a function that returns void, so a failed read is recorded with
// its message and an empty World is returned.
World Read(const std::string& bytes) {
    std::string error;
    std::optional<World> world = ReadWorld(bytes, error);
    EXPECT_TRUE(world.has_value()) << error;
    return world.value_or(World{});
}

TEST(ReadWorld, MapsBoardsStatsAndCode) {
    const std::string bytes = BuildWorld(Sample());
    const World world = Read(bytes);
    ASSERT_EQ(world.boards.size(), 3u);
    EXPECT_EQ(world.name, "TESTWORLD");
    EXPECT_EQ(world.trailingBytes, 4u);
    EXPECT_EQ(world.boards[0].title, "Title screen");
    // `offset` is where a board's length word stands and End() is one past its last byte, so the
    // boards join without gaps and only the 4 trailing bytes follow the last one.
    EXPECT_EQ(world.boards[0].offset, kWorldHeaderSize);
    EXPECT_EQ(world.boards[1].offset, world.boards[0].End());
    EXPECT_EQ(world.boards[2].End() + 4, bytes.size());

    const WorldBoard& music = world.boards[1];
    EXPECT_EQ(music.title, "Music room");
    // The file stores the number of the last stat, so 7 stands for the eight stats 0 to 7.
    EXPECT_EQ(music.storedStatCount, 7);
    ASSERT_EQ(music.stats.size(), 8u);
    EXPECT_EQ(music.bytesAfterStats, 7u);
    EXPECT_EQ(bytes.substr(music.End() - 7, 7), "EXTRA\x01\x02");

    // `holder` is the stat whose record is followed by the code, after all links are resolved.
    // Stat 6 points to 5 and 5 to 3, so both have holder 3; a stat that ends up with no code has
    // -1.
    struct Expected {
        int holder;
        int element;
        std::string code;
    };
    const std::vector<Expected> expected = {
        {-1, 4, ""},  {1, 36, kPiano}, {2, 36, "#play c\r"}, {3, 36, kGuard},
        {-1, 36, ""}, {3, 36, kGuard}, {3, 36, kGuard},      {7, 10, "@note\rRead me.\r"}};
    for (size_t s = 0; s < expected.size(); ++s) {
        SCOPED_TRACE("stat " + std::to_string(s));
        const WorldStat& stat = music.stats[s];
        EXPECT_EQ(stat.index, static_cast<int>(s));
        EXPECT_EQ(stat.codeHolder, expected[s].holder);
        EXPECT_EQ(stat.element, expected[s].element);
        EXPECT_EQ(StatCode(bytes, music, stat), expected[s].code);
    }
    EXPECT_EQ(music.stats[1].x, 10);
    EXPECT_EQ(music.stats[1].y, 5);
    EXPECT_EQ(music.stats[1].cycle, 3);
    EXPECT_EQ(music.stats[1].instructionPos, 7);
    EXPECT_EQ(music.stats[4].instructionPos, -1);
    // codeLength stays as stored: a negative value names the stat it is bound to. Stat 6 therefore
    // shows -5, its direct link, although its holder is 3.
    EXPECT_EQ(music.stats[5].codeLength, -3);
    EXPECT_EQ(music.stats[6].codeLength, -5);
}

TEST(ReadWorld, RefusesOtherFormatsSayingWhich) {
    struct Case {
        std::string name;
        std::string bytes;
        std::string says;
    };
    // The first two bytes are a little-endian word: FE FF is -2 and FD FF is -3, where a ZZT 3.2
    // world has FF FF, or -1.
    std::string superZzt(1024, '\0');
    superZzt[0] = '\xFE';
    superZzt[1] = '\xFF';
    std::string newer(512, '\0');
    newer[0] = '\xFD';
    newer[1] = '\xFF';
    std::string old(512, '\0');
    old[0] = 3; // an unmarked world of four boards
    // This one keeps the right first word, so it gets as far as the length check. The song file
    // below is shorter still but is refused for its first bytes, which shows that those are judged
    // before the header's length.
    std::string shortHeader = BuildWorld(Sample()).substr(0, 300);
    const std::vector<Case> cases = {
        {"super", superZzt, "Super ZZT"},
        {"newer", newer, "newer format"},
        {"old", old, "without the ZZT 3.2 mark"},
        // Bytes no world begins with, whatever a board count would read.
        {"a text file", "Hello, world\r\n" + std::string(600, 'x'),
         "this is not a ZZT world: a ZZT 3.2 world begins with the bytes FF FF, this file with "
         "48 65"},
        {"a song file", "1\r\n1 \r\n1\r\n1 1\r\n#PLAY c ~!\r\n", "this is not a ZZT world"},
        {"a ZZM file", "#music\r\n" + std::string(600, ' '), "this is not a ZZT world"},
        {"empty", "", "too short"},
        {"one byte", "\xFF", "too short"},
        {"short header", shortHeader, "header is cut short: 300 of 512"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_FALSE(ReadWorld(c.bytes, error).has_value());
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
    }
}

// Hand-made boards, each broken in one place. Pieces are put together by
// hand so that each fixture shows its fault.
std::string Title() {
    // One length byte and 50 bytes of text, 51 in all, which is the figure the "title cut" case
    // expects.
    return world_test::PascalText("T", 50, ' ');
}
// Each run is three bytes: count, element and colour. A count of 256 does not fit in a byte and is
// stored as 0.
std::string Runs(const std::vector<int>& counts) {
    std::string out;
    for (int c : counts) {
        out += static_cast<char>(c == 256 ? 0 : c);
        out += '\0';
        out += '\x0F';
    }
    return out;
}
// Five runs of 256 and one of 220 make 1280 + 220 = 1500 tiles, in 6 * 3 = 18 bytes. Ending with
// 219 instead leaves the board one tile short.
std::string FullTiles() {
    return Runs({256, 256, 256, 256, 256, 220});
}
// A 33-byte record at (5,5) with the code length at bytes 23 and 24, low byte first: 100 is stored
// as 64 00, and -1, a link to stat 1, as FF FF. The code itself has to be appended by the caller.
std::string Record(int codeLength) {
    std::string r(33, '\0');
    r[0] = 5;
    r[1] = 5;
    r[23] = static_cast<char>(codeLength & 0xFF);
    r[24] = static_cast<char>((codeLength >> 8) & 0xFF);
    return r;
}
// Takes the last stat's number, not the count: 0 announces one record and 1 announces two.
std::string StatCount(int lastStat) {
    std::string out;
    PutI16(out, lastStat);
    return out;
}
// A world whose boards hold exactly these bytes after their length words.
std::string Fixture(const std::vector<std::string>& boards, int lastBoard = -100) {
    WorldLayout layout;
    // Only the number of boards matters here, because Header() derives its count word from it; the
    // layouts' contents are not written.
    layout.boards.resize(boards.size());
    std::string out = world_test::Header(layout);
    // The default -100 keeps the header's own board count; another value replaces it, so that the
    // header can disagree with the boards that follow.
    if (lastBoard != -100) {
        out[2] = static_cast<char>(lastBoard & 0xFF);
        out[3] = static_cast<char>((lastBoard >> 8) & 0xFF);
    }
    for (const std::string& b : boards) {
        // The length word matches the bytes given, so a fault inside a board does not hide where
        // the next one starts.
        PutI16(out, static_cast<int>(b.size()));
        out += b;
    }
    return out;
}

TEST(ReadWorld, NamesBoardStatAndOffsetOfEachBreach) {
    const std::string info(86, '\0');
    // The smallest board that reads: 51 bytes of title, 18 of tiles, 86 of info, 2 of stat count
    // and one record of 33, together 190 bytes.
    const std::string good = Title() + FullTiles() + info + StatCount(0) + Record(0);
    // Offsets inside the first board: its bytes start at 514.
    const size_t tilesAt = 514 + 51;
    // With tiles at 565, the info starts at 583, the stat count at 669, stat 0 at 671 and stat 1
    // at 704. A fault in stat 1's code length is reported at 704 + 23 = 727.
    const size_t infoAt = tilesAt + 18;
    const size_t countAt = infoAt + 86;
    const size_t stat0At = countAt + 2;
    const size_t stat1At = stat0At + 33;
    std::string longWord = Fixture({good});
    // Changing the low byte is enough: 190 + 1 = 191 still fits in it, so the high byte stays 0.
    longWord[512] = static_cast<char>(good.size() + 1);

    struct Case {
        std::string name;
        std::string bytes;
        std::string says;
    };
    // The order of the rows matters. The first five must be refused as a whole, and the loop below
    // tells them from the rest by index; a new case of that kind belongs among them, with
    // kRefusedWhole raised to match.
    const std::vector<Case> cases = {
        {"no length word", Fixture({good}, 1),
         "board 1, offset " + std::to_string(514 + good.size()) +
             ": the file ends where the board's length word belongs (the header says 2 boards)"},
        {"length word too long", longWord,
         "board 0, offset 512: the length word says " + std::to_string(good.size() + 1) +
             " bytes but only " + std::to_string(good.size()) + " follow"},
        {"negative board count", Fixture({good}, -2),
         "header, offset 2: the board count is negative (-1 boards)"},
        // The stored word is the last board's number: -1 says no boards, not a negative count.
        {"no boards", Fixture({}, -1),
         "header, offset 2: the world has no boards (the board count word is -1); even the "
         "title screen, board 0, is missing"},
        {"over the largest world",
         Fixture({good}) + std::string(kMaxWorldFileBytes + 1 - Fixture({good}).size(), '\0'),
         "the file is 6,619,750 bytes, more than a ZZT world can hold (6,619,749: the 512-byte "
         "header and 101 boards of up to 65,535 bytes)"},
        {"title cut", Fixture({Title().substr(0, 10)}),
         "board 0, offset 514: the board ends inside its title (10 of 51"},
        {"tiles cut", Fixture({Title() + Runs({256, 256, 256, 256, 256, 219})}),
         "board 0, offset " + std::to_string(tilesAt + 18) +
             ": the board ends inside its tiles (1499 of 1500"},
        {"info cut", Fixture({Title() + FullTiles() + info.substr(0, 40)}),
         "board 0, offset " + std::to_string(infoAt) +
             ": the board ends inside its board info and stat count (40 of 88"},
        {"negative stat count", Fixture({Title() + FullTiles() + info + StatCount(-3)}),
         "board 0, offset " + std::to_string(countAt) + ": the stat count is negative"},
        {"record cut",
         Fixture(
             {Title() + FullTiles() + info + StatCount(1) + Record(0) + Record(0).substr(0, 5)}),
         "board 0, stat 1, offset " + std::to_string(stat1At) +
             ": the board ends inside the stat's record (5 of 33 bytes; the stat count says 2"},
        {"code past the end",
         Fixture({Title() + FullTiles() + info + StatCount(1) + Record(0) + Record(100) +
                  std::string(60, 'x')}),
         "board 0, stat 1, offset " + std::to_string(stat1At + 23) +
             ": the code length 100 runs 40 bytes past the board's end"},
        {"bound to itself",
         Fixture({Title() + FullTiles() + info + StatCount(1) + Record(0) + Record(-1)}),
         "board 0, stat 1, offset " + std::to_string(stat1At + 23) +
             ": the code is bound to stat 1, which is not an earlier stat"},
        {"bound to a later stat",
         Fixture(
             {Title() + FullTiles() + info + StatCount(2) + Record(0) + Record(-2) + Record(0)}),
         "board 0, stat 1, offset " + std::to_string(stat1At + 23) +
             ": the code is bound to stat 2"},
        {"bound to stat 32768",
         Fixture({Title() + FullTiles() + info + StatCount(1) + Record(0) + Record(-32768)}),
         "the code is bound to stat 32768"},
        {"second board broken",
         Fixture({good, Title() + FullTiles() + info + StatCount(0) + Record(7)}),
         "board 1, stat 0, offset "},
    };
    // Where the boards cannot be found the world is refused; a board whose
    // own bytes do not hold what they say is kept as unreadable, and the
    // board after it is still found by the length word.
    const size_t kRefusedWhole = 5;
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        std::string error;
        const std::optional<World> world = ReadWorld(c.bytes, error);
        if (i < kRefusedWhole) {
            EXPECT_FALSE(world.has_value());
            EXPECT_NE(error.find(c.says), std::string::npos) << error;
            continue;
        }
        ASSERT_TRUE(world.has_value()) << error;
        // Collects the one reason expected among the boards. A second unreadable board fails at
        // once, and if there is none the string stays empty and the search for the message fails.
        std::string unreadable;
        for (const WorldBoard& board : world->boards) {
            if (!board.unreadable.empty()) {
                EXPECT_TRUE(unreadable.empty()) << "two boards unreadable";
                EXPECT_TRUE(board.stats.empty());
                unreadable = board.unreadable;
            }
        }
        EXPECT_NE(unreadable.find(c.says), std::string::npos) << unreadable;
    }
    std::string error;
    // The control for the table: the unaltered board reads without complaint, so the failures
    // above come from the change made in each row.
    const std::optional<World> world = ReadWorld(Fixture({good}), error);
    ASSERT_TRUE(world.has_value()) << error;
    EXPECT_EQ(world->boards[0].unreadable, "");
    // Trailing bytes up to the largest size are still a world.
    const std::string largest =
        Fixture({good}) + std::string(kMaxWorldFileBytes - Fixture({good}).size(), '\0');
    // The limit is 512 + 101 * (2 + 65,535) = 6,619,749 bytes, counting each board's length word.
    // The table holds the refused size, one byte more.
    EXPECT_TRUE(ReadWorld(largest, error).has_value()) << error;
}

// Some editors write a last run of tiles that goes past tile 1500. The game
// fills the board and reads the board info right after that run; the board's
// length word still says where the next board starts.
TEST(ReadWorld, ALastRunPastTile1500IsCutWhereTheGameCutsIt) {
    WorldLayout layout = Sample();
    // The stat at (1,25) leaves 59 empty tiles after it, so the final run is written as 59 + 20 =
    // 79. The reader must count only 59 of them.
    layout.boards[1].lastRunOver = 20;
    const std::string bytes = BuildWorld(layout);
    const World world = Read(bytes);
    // The same world with an exact last run serves as the reference, so the loop can require equal
    // stats, code and elements.
    const World plain = Read(BuildWorld(Sample()));
    ASSERT_EQ(world.boards.size(), plain.boards.size());
    EXPECT_TRUE(world.boards[1].tilesCut);
    EXPECT_FALSE(world.boards[2].tilesCut);
    for (size_t b = 0; b < world.boards.size(); ++b) {
        SCOPED_TRACE("board " + std::to_string(b));
        EXPECT_EQ(world.boards[b].unreadable, "");
        ASSERT_EQ(world.boards[b].stats.size(), plain.boards[b].stats.size());
        for (size_t s = 0; s < plain.boards[b].stats.size(); ++s) {
            EXPECT_EQ(StatCode(bytes, world.boards[b], world.boards[b].stats[s]),
                      StatCode(BuildWorld(Sample()), plain.boards[b], plain.boards[b].stats[s]));
            EXPECT_EQ(world.boards[b].stats[s].element, plain.boards[b].stats[s].element);
        }
    }
    // And its objects can be changed as on any board.
    std::string out;
    ASSERT_EQ(ReplaceStatCode(bytes, world, 1, 1, "@Piano\r#play c\r", SharedCode::kRefuse, out),
              std::nullopt);
    std::string error;
    const std::optional<World> again = ReadWorld(out, error);
    ASSERT_TRUE(again.has_value()) << error;
    // The overlong run is still there after the change: replacing code rewrites no tiles, so the
    // flag is set on reading again.
    EXPECT_TRUE(again->boards[1].tilesCut);
    EXPECT_EQ(StatCode(out, again->boards[1], again->boards[1].stats[1]), "@Piano\r#play c\r");
}

// A board the game could not open is listed as unreadable with the reason,
// its bytes kept; the world's other boards stay usable.
TEST(ReadWorld, AGarbageBoardIsUnreadableAndTheOthersStayUsable) {
    WorldLayout layout = Sample();
    // Runs of one tile each: 500 bytes end long before the board's 1500 tiles.
    layout.boards[1].raw = std::string(500, '\x01');
    // Of the 500 bytes, 51 pass as the title, and the other 449 hold 149 whole runs of one tile
    // each.
    const std::string bytes = BuildWorld(layout);
    const World world = Read(bytes);
    ASSERT_EQ(world.boards.size(), 3u);
    EXPECT_NE(world.boards[1].unreadable.find("board 1, offset "), std::string::npos)
        << world.boards[1].unreadable;
    EXPECT_NE(world.boards[1].unreadable.find("the board ends inside its tiles"), std::string::npos)
        << world.boards[1].unreadable;
    EXPECT_TRUE(world.boards[1].stats.empty());
    // `length` is the value of the length word and leaves out the word's own two bytes.
    EXPECT_EQ(world.boards[1].length, 500u);
    EXPECT_EQ(world.boards[2].unreadable, "");
    // The size is asserted here because [0] is taken from the same result below.
    ASSERT_EQ(StatsNamed(bytes, world.boards[2], "piano").size(), 1u);

    // A change to another board keeps the unreadable one byte for byte.
    std::string out;
    const int piano = StatsNamed(bytes, world.boards[2], "piano")[0];
    ASSERT_EQ(ReplaceStatCode(bytes, world, 2, piano, "@Piano\r", SharedCode::kRefuse, out),
              std::nullopt);
    EXPECT_EQ(out.substr(world.boards[1].offset, world.boards[1].End() - world.boards[1].offset),
              bytes.substr(world.boards[1].offset, world.boards[1].End() - world.boards[1].offset));
    // The unreadable board itself is not changed, and says why.
    const std::optional<std::string> refused =
        ReplaceStatCode(bytes, world, 1, 1, "@x\r", SharedCode::kRefuse, out);
    ASSERT_TRUE(refused.has_value());
    EXPECT_NE(refused->find("board 1 is unreadable: board 1, offset "), std::string::npos)
        << *refused;
}

TEST(BoardCountWarning, WarnsOfMoreBoardsThanTheGameHolds) {
    WorldLayout layout;
    layout.boards.resize(101);
    // The count includes the title screen, so 101 boards are still within the limit. One more
    // gives a warning, but the world is read all the same.
    EXPECT_EQ(BoardCountWarning(Read(BuildWorld(layout))), "");
    layout.boards.resize(102);
    EXPECT_EQ(BoardCountWarning(Read(BuildWorld(layout))),
              "102 boards, more than the game holds (101): the world is made for an extended "
              "engine");
}

TEST(ReadWorld, EveryCutShortWorldIsRefusedWithAMessage) {
    const std::string bytes = BuildWorld(Sample());
    // Stops at the end of the last board, not of the file: a cut within the trailing bytes leaves
    // a complete world. A cut exactly between two boards must still fail, because the header
    // announces more.
    const size_t end = Read(bytes).boards.back().End();
    for (size_t size = 0; size < end; ++size) {
        std::string error;
        ASSERT_FALSE(ReadWorld(std::string_view(bytes).substr(0, size), error).has_value()) << size;
        ASSERT_FALSE(error.empty()) << size;
    }
}

TEST(ProgramName, ReadsTheWordAfterTheAt) {
    // The '@' has to be the very first character. Spaces after it are skipped, and the name then
    // ends at the first character that cannot belong to a word: '-' ends it, while ':' and '_' do
    // not.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"@Piano\r#play c\r", "Piano"},
        {"@  spaced\r", "spaced"},
        {"@pi-ano\r", "pi"},
        {"@a:b_1\r", "a:b_1"},
        {"@\r", ""},
        {"#play c\r", ""},
        {" @piano\r", ""},
        {"", ""},
        {"@end", "end"},
    };
    for (const auto& [code, name] : cases) {
        EXPECT_EQ(ProgramName(code), name) << code;
    }
    // This function takes the rest of the first line as it stands, with its spaces, and does not
    // look at later lines.
    const std::vector<std::pair<std::string, std::string>> lines = {
        {"@Old Man\r#play c\r", "Old Man"},
        {"@  spaced  \r", "  spaced  "},
        {"@end", "end"},
        {"@\r", ""},
        {"#play c\r@x\r", ""},
    };
    for (const auto& [code, line] : lines) {
        EXPECT_EQ(ProgramNameLine(code), line) << code;
    }
    EXPECT_TRUE(SameName("Piano", "PIANO"));
    EXPECT_FALSE(SameName("Piano", "Pian"));
    EXPECT_FALSE(SameName("\xE9", "\xC9")); // only ASCII letters fold
    // Only the first 20 characters count, as the game keeps them.
    EXPECT_TRUE(SameName("abcdefghijklmnopqrst_one", "ABCDEFGHIJKLMNOPQRST_two"));
    // The first name has exactly 20 letters, so the U in the second is the 21st and is ignored.
    // With 19 letters against 20 the difference lies inside the compared part.
    EXPECT_TRUE(SameName("abcdefghijklmnopqrst", "ABCDEFGHIJKLMNOPQRSTU"));
    EXPECT_FALSE(SameName("abcdefghijklmnopqrs", "ABCDEFGHIJKLMNOPQRST"));
}

TEST(StatsNamed, FindsEveryStatRunningANamedProgram) {
    const std::string bytes = BuildWorld(Sample());
    const World world = Read(bytes);
    EXPECT_EQ(StatsNamed(bytes, world.boards[1], "PIANO"), (std::vector<int>{1}));
    // Bound stats are found by the program they run, not by bytes of their own, so 5 and 6 are
    // listed with their holder 3. Letter case does not matter.
    EXPECT_EQ(StatsNamed(bytes, world.boards[1], "Guard"), (std::vector<int>{3, 5, 6}));
    EXPECT_EQ(StatsNamed(bytes, world.boards[1], "note"), (std::vector<int>{7}));
    EXPECT_EQ(StatsNamed(bytes, world.boards[1], "nobody"), (std::vector<int>{}));
    // An empty name matches nothing, although stats 2 and 4 have programs whose name reads as
    // empty.
    EXPECT_EQ(StatsNamed(bytes, world.boards[1], ""), (std::vector<int>{}));
    EXPECT_EQ(StatsNamed(bytes, world.boards[2], "piano"), (std::vector<int>{1}));
}

TEST(StatsSharingCode, FollowsLinksBothWays) {
    const std::string bytes = BuildWorld(Sample());
    // The board is copied because Read() returns a temporary; a reference into its boards would
    // dangle after this statement.
    const WorldBoard board = Read(bytes).boards[1];
    // The result leaves out the stat that was asked about and runs in ascending order, whether
    // that stat holds the code or is bound to it directly or through another.
    EXPECT_EQ(StatsSharingCode(board, 3), (std::vector<int>{5, 6}));
    EXPECT_EQ(StatsSharingCode(board, 5), (std::vector<int>{3, 6}));
    EXPECT_EQ(StatsSharingCode(board, 6), (std::vector<int>{3, 5}));
    EXPECT_EQ(StatsSharingCode(board, 1), (std::vector<int>{}));
    EXPECT_EQ(StatsSharingCode(board, 4), (std::vector<int>{}));
}

TEST(ProgramLines, SplitsAtCarriageReturns) {
    using Lines = std::vector<std::string_view>;
    // A carriage return ends a line instead of separating two, so a final one adds no empty line,
    // and text after the last one still counts as a line. A line feed is ordinary text here.
    EXPECT_EQ(ProgramLines("a\rb\r"), (Lines{"a", "b"}));
    EXPECT_EQ(ProgramLines("a\rb"), (Lines{"a", "b"}));
    EXPECT_EQ(ProgramLines("\r\r"), (Lines{"", ""}));
    EXPECT_EQ(ProgramLines(""), (Lines{}));
    EXPECT_EQ(ProgramLines("a\nb\r"), (Lines{"a\nb"}));
}

TEST(NamedProgram, EndsEveryLineWithACarriageReturn) {
    // CR LF, a lone LF and a lone CR each become one carriage return, and a last line without an
    // ending gets one. Blank lines are kept, so two of them in the last case give two carriage
    // returns after the name.
    EXPECT_EQ(NamedProgram("Piano", "#PLAY c\r\n#PLAY d\r\n"), "@Piano\r#PLAY c\r#PLAY d\r");
    EXPECT_EQ(NamedProgram("p", "a\nb"), "@p\ra\rb\r");
    EXPECT_EQ(NamedProgram("p", "a\rb\r"), "@p\ra\rb\r");
    EXPECT_EQ(NamedProgram("p", ""), "@p\r");
    EXPECT_EQ(NamedProgram("p", "\r\n\r\n"), "@p\r\r\r");
}

std::string Le16(int value) {
    std::string out;
    PutI16(out, value);
    return out;
}

// The file as it must be after stat `s` of board `b` gets `code`, when no
// other stat shares it: built from the original's byte ranges.
std::string ExpectedSplice(const std::string& bytes, const World& world, size_t b, int s,
                           const std::string& code) {
    const WorldBoard& board = world.boards[b];
    const WorldStat& stat = board.stats[static_cast<size_t>(s)];
    // A bound stat has a negative length and no bytes of its own, so nothing is cut out for it.
    const size_t oldCode = stat.codeLength > 0 ? static_cast<size_t>(stat.codeLength) : 0;
    // With the 31-byte Piano program replaced by the 7 bytes "@Piano\r", the board becomes 24
    // bytes shorter.
    const size_t newLength = board.length - oldCode + code.size();
    // Joins, in order: all before the board, the new length word, the board up to byte 21 of the
    // stat's record, a zero instruction position, the new code length, the record's remaining
    // bytes up to the code, the new code, and everything after the old code. For a stat without
    // code, codeOffset has to be the place where code would go.
    return bytes.substr(0, board.offset) + Le16(static_cast<int>(newLength)) +
           bytes.substr(board.offset + 2, stat.recordOffset + 21 - board.offset - 2) + Le16(0) +
           Le16(static_cast<int>(code.size())) +
           bytes.substr(stat.recordOffset + 25, stat.codeOffset - stat.recordOffset - 25) + code +
           bytes.substr(stat.codeOffset + oldCode);
}

TEST(ReplaceStatCode, ChangesOnlyTheLengthsTheCodeAndTheInstructionPosition) {
    const std::string bytes = BuildWorld(Sample());
    const World world = Read(bytes);
    struct Case {
        std::string name;
        size_t board;
        int stat;
        std::string code;
    };
    // Each target shares its code with no other stat, so kRefuse has nothing to refuse and
    // ExpectedSplice applies.
    const std::vector<Case> cases = {
        {"longer", 1, 1, "@Piano\r#PLAY cdefgab\r#PLAY c\r/i\r"},
        {"shorter", 1, 1, "@Piano\r"},
        {"emptied", 1, 1, ""},
        {"a stat without code", 1, 4, "@new\r#play c\r"},
        {"the last stat, before the kept bytes", 1, 7, "@note\rShorter.\r"},
        {"another board", 2, 1, "@PIANO\r#play e\r"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string out;
        ASSERT_EQ(ReplaceStatCode(bytes, world, c.board, c.stat, c.code, SharedCode::kRefuse, out),
                  std::nullopt);
        EXPECT_EQ(out, ExpectedSplice(bytes, world, c.board, c.stat, c.code));
        const World again = Read(out);
        const WorldBoard& board = again.boards[c.board];
        EXPECT_EQ(StatCode(out, board, board.stats[static_cast<size_t>(c.stat)]), c.code);
        // A position inside the old program, such as the 7 stored for stat 1, has no meaning in
        // the new one, so the stat must start from the beginning.
        EXPECT_EQ(board.stats[static_cast<size_t>(c.stat)].instructionPos, 0);

        std::string twice;
        // The second call takes `again`, not `world`: offsets and lengths read from the old bytes
        // do not fit the changed ones. Putting the same code in once more must change nothing.
        ASSERT_EQ(ReplaceStatCode(out, again, c.board, c.stat, c.code, SharedCode::kRefuse, twice),
                  std::nullopt);
        EXPECT_EQ(twice, out);
    }
}

TEST(ReplaceStatCode, RefusesSharedCodeNamingTheOthers) {
    const std::string bytes = BuildWorld(Sample());
    const World world = Read(bytes);
    const std::vector<std::pair<int, std::string>> cases = {
        {3, "board 1: stat 3 at (12,5) shares its code with stat 5 at (13,5) and stat 6 at (14,5)"},
        {5, "board 1: stat 5 at (13,5) shares its code with stat 3 at (12,5) and stat 6 at (14,5)"},
    };
    for (const auto& [stat, message] : cases) {
        // The marker shows that a refused call leaves the output alone. Both the holder and a
        // bound stat are refused, each naming the others in ascending order.
        std::string out = "untouched";
        EXPECT_EQ(ReplaceStatCode(bytes, world, 1, stat, "@x\r", SharedCode::kRefuse, out),
                  message);
        EXPECT_EQ(out, "untouched");
    }
}

// Every stat record of the board but the listed code-length fields and the
// target's instruction position is as it was.
void ExpectRecordsKept(const std::string& before, const WorldBoard& oldBoard,
                       const std::string& after, const WorldBoard& newBoard, int target,
                       std::vector<int> relinked) {
    // Checked first because the loop indexes the new stats by the old count. A fatal failure here
    // leaves only this helper, and the calling test goes on.
    ASSERT_EQ(oldBoard.stats.size(), newBoard.stats.size());
    for (size_t s = 0; s < oldBoard.stats.size(); ++s) {
        // Each record is found by its own board's offset, since code inserted before it moves it
        // along.
        std::string a = before.substr(oldBoard.stats[s].recordOffset, 33);
        std::string b = after.substr(newBoard.stats[s].recordOffset, 33);
        const bool lengthMayChange =
            static_cast<int>(s) == target || std::count(relinked.begin(), relinked.end(), s) > 0;
        // Bytes 23 and 24 hold the code length, and 21 and 22 the instruction position. Masking
        // them in both copies leaves the pointer, the unused bytes and all other fields under
        // comparison.
        if (lengthMayChange) {
            a.replace(23, 2, "..");
            b.replace(23, 2, "..");
        }
        if (static_cast<int>(s) == target) {
            a.replace(21, 2, "..");
            b.replace(21, 2, "..");
        }
        EXPECT_EQ(a, b) << "stat " << s;
    }
}

TEST(ReplaceStatCode, GivesTheHolderItsOwnCodeAndLeavesTheOthersTheOld) {
    // Stat 6 bound through stat 5 (as the game writes it), or straight to the holder.
    for (const bool chain : {true, false}) {
        SCOPED_TRACE(chain ? "chain" : "star");
        WorldLayout layout = Sample();
        // The link is stored as -5 or as -3. Both lead to the same holder, and both have to end in
        // the same result.
        layout.boards[1].stats[6].bindTo = chain ? 5 : 3;
        const std::string bytes = BuildWorld(layout);
        const World world = Read(bytes);
        const std::string code = "@guard\r#play c\r";
        std::string out;
        ASSERT_EQ(ReplaceStatCode(bytes, world, 1, 3, code, SharedCode::kGiveOwnCode, out),
                  std::nullopt);
        const World again = Read(out);
        const WorldBoard& board = again.boards[1];
        EXPECT_EQ(StatCode(out, board, board.stats[3]), code);
        // Stat 5, the first that ran the old bytes, holds them now; stat 6 is bound to it.
        EXPECT_EQ(board.stats[5].codeLength, static_cast<int16_t>(kGuard.size()));
        // In the star case this link changes from -3 to -5. Left at -3, stat 6 would run the code
        // just given to stat 3.
        EXPECT_EQ(board.stats[6].codeLength, -5);
        EXPECT_EQ(StatCode(out, board, board.stats[5]), kGuard);
        EXPECT_EQ(StatCode(out, board, board.stats[6]), kGuard);
        EXPECT_EQ(board.stats[5].instructionPos, 4); // the heir runs on where it was
        // The old program is kept and moves behind stat 5's record, so the board grows by the full
        // 15 bytes of the new code instead of by a difference.
        EXPECT_EQ(board.length, world.boards[1].length + code.size());
        ExpectRecordsKept(bytes, world.boards[1], out, board, 3, {5, 6});
        EXPECT_EQ(out.substr(0, world.boards[1].offset), bytes.substr(0, world.boards[1].offset));
        EXPECT_EQ(out.substr(board.End()), bytes.substr(world.boards[1].End()));
        EXPECT_EQ(out.substr(board.End() - 7, 7), "EXTRA\x01\x02");
    }
}

TEST(ReplaceStatCode, UnbindsABoundTargetWithoutTouchingTheHoldersCode) {
    const std::string bytes = BuildWorld(Sample());
    const World world = Read(bytes);
    const std::string code = "@guard\r#play e\r";
    std::string out;
    // Stat 5 has only a link, so its new code is inserted after its record and the link gives way
    // to a length. Stat 6 must be relinked in the same step, or its -5 would lead it to the new
    // code.
    ASSERT_EQ(ReplaceStatCode(bytes, world, 1, 5, code, SharedCode::kGiveOwnCode, out),
              std::nullopt);
    const World again = Read(out);
    const WorldBoard& board = again.boards[1];
    EXPECT_EQ(StatCode(out, board, board.stats[5]), code);
    EXPECT_EQ(StatCode(out, board, board.stats[3]), kGuard);
    // Stat 6 ran the code through stat 5; it is bound to stat 3 instead.
    EXPECT_EQ(board.stats[6].codeLength, -3);
    EXPECT_EQ(StatCode(out, board, board.stats[6]), kGuard);
    EXPECT_EQ(board.length, world.boards[1].length + code.size());
    ExpectRecordsKept(bytes, world.boards[1], out, board, 5, {6});
}

TEST(ReplaceStatCode, StatsBoundToACodelessTargetStayCodeless) {
    WorldLayout layout;
    layout.boards.push_back(BoardLayout{
        "b",
        {PlayerStat(), StatLayout{2, 2, 3, 0, "", 0, 36}, StatLayout{3, 3, 3, 0, "", 1, 36}},
        "",
        false});
    const std::string bytes = BuildWorld(layout);
    const World world = Read(bytes);
    std::string out;
    // Stat 2 is bound to stat 1, so they count as sharing even though there is no code to share,
    // and kRefuse refuses.
    EXPECT_NE(ReplaceStatCode(bytes, world, 0, 1, "@a\r", SharedCode::kRefuse, out), std::nullopt);
    ASSERT_EQ(ReplaceStatCode(bytes, world, 0, 1, "@a\r", SharedCode::kGiveOwnCode, out),
              std::nullopt);
    const WorldBoard board = Read(out).boards[0];
    EXPECT_EQ(StatCode(out, board, board.stats[1]), "@a\r");
    // The link is dropped and becomes length 0. Left at -1, it would make stat 2 run the code that
    // stat 1 has just been given.
    EXPECT_EQ(board.stats[2].codeLength, 0);
}

TEST(ReplaceStatCode, RefusesABoardOverTheLimitWithTheFigures) {
    WorldLayout layout;
    layout.boards.push_back(BoardLayout{});
    layout.boards.push_back(
        BoardLayout{"Full", {PlayerStat(), StatLayout{5, 5, 3, 0, "@big\r", 0, 36}}, "", false});
    layout.boards[1].afterStats = std::string(100, '\x77');
    const std::string small = BuildWorld(layout);
    // The bytes still free in the board. Because `fits` repeats the five bytes of "@big\r" that it
    // replaces, the board grows by exactly this number and reaches the limit, which is allowed.
    const size_t room = kMaxBoardBytes - Read(small).boards[1].length;
    // The board grows by the code it gains: `room` more bytes fill it exactly.
    const std::string fits = "@big\r" + std::string(room, 'x');
    std::string out;
    const World world = Read(small);
    ASSERT_EQ(ReplaceStatCode(small, world, 1, 1, fits, SharedCode::kRefuse, out), std::nullopt);
    EXPECT_EQ(Read(out).boards[1].length, kMaxBoardBytes);

    // The successful call above has filled `out`, so the marker is set again before the refusal.
    out = "untouched";
    EXPECT_EQ(ReplaceStatCode(small, world, 1, 1, fits + "yz", SharedCode::kRefuse, out),
              "board 1 would be 20,002 bytes, over the game's limit of 20,000 by 2");
    EXPECT_EQ(out, "untouched");
}

TEST(ReplaceStatCode, RefusesABoardOrStatThatDoesNotExist) {
    const std::string bytes = BuildWorld(Sample());
    const World world = Read(bytes);
    std::string out;
    // Boards 0 to 2 and stats 0 to 7 exist, so 3 and 8 are the first numbers past the end. The -1
    // has to be caught as a signed value, before it is used as an index.
    EXPECT_EQ(ReplaceStatCode(bytes, world, 3, 1, "x", SharedCode::kRefuse, out),
              "the world has no board 3");
    EXPECT_EQ(ReplaceStatCode(bytes, world, 1, 8, "x", SharedCode::kRefuse, out),
              "board 1 has no stat 8");
    EXPECT_EQ(ReplaceStatCode(bytes, world, 1, -1, "x", SharedCode::kRefuse, out),
              "board 1 has no stat -1");
}

TEST(GroupedNumber, PutsCommasBetweenThousands) {
    EXPECT_EQ(GroupedNumber(0), "0");
    EXPECT_EQ(GroupedNumber(999), "999");
    EXPECT_EQ(GroupedNumber(20000), "20,000");
    EXPECT_EQ(GroupedNumber(1234567), "1,234,567");
    // The sign stays in front and takes no part in the grouping of digits.
    EXPECT_EQ(GroupedNumber(-1500), "-1,500");
}

} // namespace
