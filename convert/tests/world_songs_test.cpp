#include "convert/world_songs.h"

#include "song/song_file.h"
#include "sound/game_ready.h"
#include "sound/music.h"
#include "sound/play_as_game.h"
#include "world/world_file.h"

#include "convert/tests/world_song_sample.h"
#include "world/tests/world_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using world_test::BoardLayout;
using world_test::BuildWorld;
using world_test::PlayerStat;
using world_test::StatLayout;
using world_test::WorldLayout;

using world_song_sample::kGuard;
using world_song_sample::Sample;

LoadedWorld Loaded(const WorldLayout& layout) {
    LoadedWorld loaded;
    loaded.bytes = BuildWorld(layout);
    std::string error;
    std::optional<World> world = ReadWorld(loaded.bytes, error);
    EXPECT_TRUE(world.has_value()) << error;
    loaded.world = world.value_or(World{});
    return loaded;
}

SongDocument Song(const std::string& songFile) {
    std::string error;
    std::optional<SongDocument> song = ParseSongFile(songFile, error);
    EXPECT_TRUE(song.has_value()) << error;
    return song ? std::move(*song) : SongDocument();
}

using world_song_sample::kSong;
using world_song_sample::kSongLines;

// Three lines of 100 notes each: pasted as they stand, the game would drop
// the second and third, so the program needs waits and short lines.
std::string LongSong() {
    std::string song = "1\r\n1 \r\n1\r\n3 1\r\n";
    for (int i = 0; i < 3; ++i) {
        song += "#PLAY " + std::string(100, 'c') + " ~!\r\n";
    }
    return song;
}

// The code of stat `stat` on board `board` of the world `bytes`.
std::string CodeOf(const std::string& bytes, size_t board, int stat) {
    std::string error;
    const std::optional<World> world = ReadWorld(bytes, error);
    EXPECT_TRUE(world.has_value()) << error;
    if (!world) {
        return {};
    }
    const WorldBoard& b = world->boards[board];
    return std::string(StatCode(bytes, b, b.stats[static_cast<size_t>(stat)]));
}

WorldPut Put(const SongDocument& song, const LoadedWorld& world, size_t board, int stat,
             std::optional<int> cycle = std::nullopt, SharedCode shared = SharedCode::kRefuse) {
    return PutSongIntoWorld(*song.song, song.order, world, board, stat, cycle, shared);
}

TEST(PutSongIntoWorld, WritesTheGameReadyText) {
    const LoadedWorld world = Loaded(Sample());
    const WorldPut put = Put(Song(LongSong()), world, 1, 1);
    ASSERT_EQ(put.error, "");
    EXPECT_TRUE(put.changed);

    const std::vector<std::string> lines(3, "#PLAY " + std::string(100, 'c'));
    const GameReadyText ready = MakeGameReady(lines);
    ASSERT_TRUE(ready.error.empty()) << ready.error;
    ASSERT_TRUE(ready.sameAsWritten);
    std::string expected = "@Piano\r";
    for (const std::string& line : ready.lines) {
        EXPECT_LE(line.size(), 42u) << line;
        expected += line + "\r";
    }
    EXPECT_NE(expected.find("\r/i"), std::string::npos) << expected;
    EXPECT_EQ(CodeOf(put.bytes, 1, 1), expected);
}

// The program runs at the cycle the object has in the world (the put leaves
// the stat's cycle as it is), so it must play the song as written at that
// cycle, whatever cycle was asked for.
TEST(PutSongIntoWorld, PlaysAtTheObjectsOwnCycle) {
    const std::vector<std::string> written(3, "#PLAY " + std::string(100, 'c'));
    struct Case {
        size_t board;
        std::optional<int> asked;
        int32_t storedCycle; // the stat's cycle in the world
        int32_t cycle;       // the cycle the music must run at
    };
    const std::vector<Case> cases = {
        {1, std::nullopt, 3, 3},
        {1, 5, 3, 5},
        {2, std::nullopt, 1, 1},
        // Asking for the editor's default on an object of another cycle.
        {2, 3, 1, 3},
        {2, 4, 1, 4},
    };
    const LoadedWorld world = Loaded(Sample());
    const SongDocument song = Song(LongSong());
    for (const Case& c : cases) {
        SCOPED_TRACE("board " + std::to_string(c.board) + " cycle " + std::to_string(c.cycle));
        const WorldPut put = Put(song, world, c.board, 1, c.asked);
        ASSERT_EQ(put.error, "");
        std::string error;
        const World after = *ReadWorld(put.bytes, error);
        ASSERT_EQ(after.boards[c.board].stats[1].cycle, c.storedCycle);
        const std::string code = CodeOf(put.bytes, c.board, 1);
        std::vector<std::string> lines;
        for (std::string_view line : ProgramLines(code)) {
            lines.emplace_back(line);
        }
        GameSettings settings;
        settings.objectCycle = c.storedCycle;
        const GameRun run = PlayAsGame(lines, settings);
        EXPECT_TRUE(run.dropped.empty()) << "first dropped: " << lines[run.dropped[0]];
        EXPECT_EQ(run.timeline.events, WrittenTimeline(written).events);
        // "#cycle" only where the object's own cycle is not the one asked for:
        // at its own cycle it would cost a turn and change nothing.
        const bool setsCycle = std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
            return l.starts_with("#cycle");
        });
        EXPECT_EQ(setsCycle, c.cycle != c.storedCycle);
        EXPECT_NE(put.summary.find("at cycle " + std::to_string(c.cycle)), std::string::npos)
            << put.summary;
    }
}

// The game titles an object's text windows with the rest of its first line,
// so the new program keeps that line as it was, not just the name word.
TEST(PutSongIntoWorld, KeepsTheWholeNameLine) {
    for (const std::string firstLine : {"@Old Man", "@  Piano  ", "@Bell;the \xB0 bell"}) {
        SCOPED_TRACE(firstLine);
        WorldLayout layout;
        layout.boards.push_back(
            BoardLayout{"B",
                        {PlayerStat(), StatLayout{5, 5, 3, 0, firstLine + "\r#play c\r", 0, 36}},
                        "",
                        false});
        const WorldPut put = Put(Song(kSong), Loaded(layout), 0, 1);
        ASSERT_EQ(put.error, "");
        EXPECT_EQ(CodeOf(put.bytes, 0, 1), firstLine + "\r" + kSongLines);
    }
}

TEST(PutSongIntoWorld, UnshareGivesTheObjectItsOwnCode) {
    const LoadedWorld world = Loaded(Sample());
    const SongDocument song = Song(kSong);
    // Refused without leave, with the hint the callers offer.
    const WorldPut refused = Put(song, world, 1, 3);
    EXPECT_NE(refused.error, "");
    EXPECT_FALSE(refused.songRefused);
    EXPECT_EQ(refused.hint, WorldPutHint::kUnshare);
    EXPECT_EQ(refused.bytes, "");

    const WorldPut put = Put(song, world, 1, 3, std::nullopt, SharedCode::kGiveOwnCode);
    ASSERT_EQ(put.error, "");
    EXPECT_EQ(CodeOf(put.bytes, 1, 3), "@guard\r" + kSongLines);
    EXPECT_EQ(CodeOf(put.bytes, 1, 5), kGuard);
    std::string error;
    EXPECT_EQ(ReadWorld(put.bytes, error)->boards[1].stats[5].codeHolder, 5);

    // Picking the bound one unbinds it.
    const WorldPut bound = Put(song, world, 1, 5, std::nullopt, SharedCode::kGiveOwnCode);
    ASSERT_EQ(bound.error, "");
    EXPECT_EQ(CodeOf(bound.bytes, 1, 5), "@guard\r" + kSongLines);
    EXPECT_EQ(CodeOf(bound.bytes, 1, 3), kGuard);
}

// Only an object runs its program every cycle: a scroll runs it once, when
// touched, and goes; another element never runs it.
TEST(PutSongIntoWorld, RefusesWhatDoesNotRunItsProgramEveryCycle) {
    WorldLayout layout = Sample();
    layout.boards[1].stats.push_back(StatLayout{20, 5, 1, 0, "@gem\r#play c\r", 0, 5});
    const LoadedWorld world = Loaded(layout);
    const SongDocument song = Song(kSong);
    struct Case {
        int stat;
        const char* says;
    };
    for (const Case& c : {Case{6, "@note on board 1 is a scroll: the game runs its program once, "
                                  "when the player touches it, and then removes it, so most of "
                                  "the song would never play"},
                          Case{7, "@gem on board 1 is element 5, not an object: its program is "
                                  "not run every cycle"}}) {
        const WorldPut put = Put(song, world, 1, c.stat);
        EXPECT_EQ(put.error.rfind(c.says, 0), 0u) << put.error;
        EXPECT_EQ(put.bytes, "");
    }
}

// An object without a name gets the song's text alone, no "@" line added,
// and gives its lines back from the first.
TEST(PutSongIntoWorld, AnUnnamedObjectIsPutAndTakenByItsStat) {
    const LoadedWorld world = Loaded(Sample());
    const WorldPut put = Put(Song(kSong), world, 1, 2);
    ASSERT_EQ(put.error, "");
    EXPECT_EQ(CodeOf(put.bytes, 1, 2), kSongLines);
    EXPECT_NE(put.summary.find("board 1, the object without a name (stat 2 at (11,5))"),
              std::string::npos)
        << put.summary;
    LoadedWorld after = Loaded(Sample());
    after.bytes = put.bytes;
    std::string error;
    after.world = *ReadWorld(after.bytes, error);
    const WorldTake take = TakeSongFromWorld(after, 1, 2, false);
    ASSERT_EQ(take.error, "");
    EXPECT_EQ(take.stored, 5u);
    EXPECT_EQ(take.objectText, "stat 2 at (11,5) on board 1");
}

// Taken with every line, the name line stays first; put back, the object's
// own name line stands in its place (once), and the song runs as it did.
TEST(PutSongIntoWorld, AllLinesComeBackWithTheNameLineInItsPlace) {
    WorldLayout layout = Sample();
    // A loop to a label on the program's second line: 144 ticks, 24 turns.
    const std::string loop = "@Piano\r:top\r#PLAY t" + std::string(35, 'c') + "\r#PLAY t" +
                             std::string(35, 'd') + "\r#PLAY t" + std::string(35, 'e') +
                             "\r#PLAY t" + std::string(35, 'g') + "\r#PLAY txxxx\r#top\r";
    layout.boards[1].stats[1].code = loop;
    const LoadedWorld world = Loaded(layout);
    const WorldTake take = TakeSongFromWorld(world, 1, 1, true);
    ASSERT_EQ(take.error, "");
    const ModuleBucket* module = take.document.song->modules.First<ModuleBucket>();
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(static_cast<const LineBucket*>(module->lines->Head())->text, "@Piano");

    const WorldPut put = PutSongIntoWorld(*take.document.song, take.document.order, world, 1, 1,
                                          std::nullopt, SharedCode::kRefuse);
    ASSERT_EQ(put.error, "");
    const std::string code = CodeOf(put.bytes, 1, 1);
    EXPECT_EQ(code.rfind("@Piano\r:top\r", 0), 0u) << code;
    EXPECT_EQ(code.find("@Piano", 1), std::string::npos) << code;
    std::vector<std::string> lines;
    for (std::string_view line : ProgramLines(code)) {
        lines.emplace_back(line);
    }
    GameSettings settings;
    settings.passes = 4;
    const GameRun run = PlayAsGame(lines, settings);
    EXPECT_TRUE(run.dropped.empty());
    EXPECT_TRUE(run.loop.loops);
    EXPECT_EQ(run.timeline.TotalTicks(), 4u * 144);
}

} // namespace

namespace {

// Board 0 holds three objects that all begin "@An" and one without a name.
WorldLayout SameWords() {
    WorldLayout layout;
    layout.boards.push_back(BoardLayout{
        "B",
        {PlayerStat(), StatLayout{1, 1, 3, 0, "@An Object\r#play c\r", 0, 36},
         StatLayout{2, 1, 3, 0, "@An Organ\r#play d\r", 0, 36},
         StatLayout{3, 1, 3, 0, "@An\r#end\r", 0, 36},
         StatLayout{4, 1, 2, 0, "#play e\r#end\r", 0, 36}, StatLayout{5, 1, 2, 0, "#end\r", 0, 36}},
        "",
        false});
    return layout;
}

TEST(WorldListing, ShowsTheWholeNameLineAndTheUnnamedObjectsWithMusic) {
    const LoadedWorld world = Loaded(SameWords());
    std::vector<std::string> texts;
    std::vector<int> stats;
    for (const WorldListLine& line : WorldListing("W.ZZT", world)) {
        texts.push_back(line.text);
        stats.push_back(line.stat);
    }
    ASSERT_EQ(texts.size(), 6u); // the world, the board, four objects
    EXPECT_TRUE(texts[2].starts_with("  @An Object  stat 1 at (1,1),")) << texts[2];
    EXPECT_TRUE(texts[3].starts_with("  @An Organ  stat 2 at (2,1),")) << texts[3];
    EXPECT_TRUE(texts[4].starts_with("  @An  stat 3 at (3,1),")) << texts[4];
    // Without a name and without music (stat 5) it stays out.
    EXPECT_EQ(texts[5], "  (no name)  stat 4 at (4,1), 13 bytes of code, 1 #PLAY line");
    EXPECT_EQ(stats, (std::vector<int>{-1, -1, 1, 2, 3, 4}));
}

TEST(WorldListing, AnObjectWithoutANameIsPutIntoAndTakenFromWithoutANameLine) {
    const LoadedWorld world = Loaded(SameWords());
    const WorldPut put = Put(Song(kSong), world, 0, 4);
    ASSERT_EQ(put.error, "");
    EXPECT_EQ(CodeOf(put.bytes, 0, 4), kSongLines); // no "@" line made up
    EXPECT_NE(put.summary.find("the object without a name (stat 4 at (4,1))"), std::string::npos)
        << put.summary;

    const WorldTake take = TakeSongFromWorld(world, 0, 4, false);
    ASSERT_EQ(take.error, "");
    EXPECT_EQ(take.objectText, "stat 4 at (4,1) on board 0");
    ASSERT_EQ(take.stored, 1u); // its first line is music, not a name
    EXPECT_EQ(FormatSongFile(*take.document.song, take.document.order),
              "1\r\n1 \r\n1\r\n1 1\r\n#play e ~!\r\n");
}

} // namespace
