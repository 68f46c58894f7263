#include "sound/game_ready.h"

#include "sound/music.h"
#include "sound/play_as_game.h"
#include "sound/play_text.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

std::string Repeat(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) {
        out += text;
    }
    return out;
}

// Everything the game-ready text promises, checked by the game model.
void ExpectPlaysAsWritten(const std::vector<std::string>& song, int32_t cycle) {
    GameReadyOptions options;
    options.objectCycle = cycle;
    const GameReadyText text = MakeGameReady(song, options);
    ASSERT_EQ(text.error, "");
    for (const std::string& line : text.lines) {
        EXPECT_LE(line.size(), 42u) << line;
    }
    const GameRun run = PlayAsGame(text.lines);
    EXPECT_TRUE(run.dropped.empty()) << "first dropped: " << text.lines[run.dropped[0]];
    const Timeline written = WrittenTimeline(song);
    ASSERT_EQ(run.timeline.events.size(), written.events.size());
    for (size_t i = 0; i < written.events.size(); ++i) {
        ASSERT_EQ(run.timeline.events[i], written.events[i]) << "event " << i;
    }
    EXPECT_TRUE(text.sameAsWritten);
    EXPECT_EQ(text.gameTicks, written.TotalTicks());
    EXPECT_EQ(text.droppedLines, 0u);
}

struct SongCase {
    const char* name;
    std::vector<std::string> lines;
};

class GameReady : public testing::TestWithParam<std::tuple<SongCase, int32_t>> {};

TEST_P(GameReady, PlaysEveryEventAsWritten) {
    const auto& [song, cycle] = GetParam();
    ExpectPlaysAsWritten(song.lines, cycle);
}

const std::vector<SongCase> kSongs = {
    // 42-character lines of 35 one-tick notes, pasted back to back: the game
    // would drop most of them.
    {"OverflowingRun", std::vector<std::string>(20, "#PLAY t" + std::string(35, 'c'))},
    // Long notes first, then a rush of short ones that fills the buffer.
    {"LongThenShort", {"#PLAY w.cdefgab", "#PLAY t" + Repeat("cdefgab", 5), "#PLAY h+c-c"}},
    // Lines longer than the editor keeps, with octaves, dots and triplets to restate.
    {"LongLines",
     {"#PLAY " + Repeat("q.c+d3e-f#g!a.b+ ", 12), "#PLAY " + Repeat("i-c-d+e+f3.g ", 20)}},
    // Zero durations last 256 ticks.
    {"ZeroDurations", {"#PLAY q33cdefgab", "#PLAY q33" + std::string(40, 'x'), "#PLAY tc"}},
    {"Drums", {"#PLAY i0124x56789", "#PLAY t" + Repeat("0124", 30), "#PLAY s3c"}},
    // Past 127 events only the first 127 are written (and played).
    {"Over127Events", {"#PLAY t" + std::string(200, 'c'), "#PLAY t" + std::string(130, 'd')}},
    {"Past255Characters", {"#PLAY " + std::string(250, ' ') + "cdefgab"}},
    // Durations past a byte: the running value is restated exactly.
    {"LongDotChains", {"#PLAY w.......c" + Repeat("d", 40) + ".e" + Repeat("f", 30)}},
    // Lines that are not #PLAY stay, and the object's own waits are counted.
    {"OtherLines",
     {"@music", "'a comment", ":top", "#PLAY wc", "/i", "Now playing", "#lock",
      "#PLAY t" + std::string(35, 'e'), "#idle", "#PLAY q" + std::string(35, 'g'), "",
      "#PLAY", "#PLAY zzz"}},
    {"AuthorsCycle", {"#PLAY hc", "#cycle 1", "#PLAY t" + std::string(35, 'c'),
                      "#PLAY t" + std::string(35, 'd'), "#PLAY t" + std::string(35, 'e')}},
    {"ManyCommandsInATurn",
     [] {
         std::vector<std::string> l(40, "#PLAY sc");
         return l;
     }()},
    {"Empty", {}},
};

INSTANTIATE_TEST_SUITE_P(Crafted, GameReady,
                         testing::Combine(testing::ValuesIn(kSongs), testing::Values(3, 1, 7)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_cycle" +
                                    std::to_string(std::get<1>(info.param));
                         });

// Random note texts of every kind the language has.
std::vector<std::string> RandomSong(std::mt19937& random) {
    static const std::string alphabet = "tsiqhw.3+-cdefgabx#!0124567 cdefgabcdefgab";
    std::uniform_int_distribution<int> lineCount(1, 30);
    std::uniform_int_distribution<int> length(0, 150);
    std::uniform_int_distribution<size_t> pick(0, alphabet.size() - 1);
    std::vector<std::string> song;
    for (int l = lineCount(random); l > 0; --l) {
        std::string line = "#PLAY ";
        for (int c = length(random); c > 0; --c) {
            line += alphabet[pick(random)];
        }
        song.push_back(line);
    }
    return song;
}

TEST(GameReadyProperty, RandomSongsPlayAsWritten) {
    std::mt19937 random(20240611);
    for (int i = 0; i < 300; ++i) {
        const std::vector<std::string> song = RandomSong(random);
        const int32_t cycle = i % 3 == 0 ? 1 : 3;
        SCOPED_TRACE("song " + std::to_string(i) + ", cycle " + std::to_string(cycle));
        ExpectPlaysAsWritten(song, cycle);
        if (testing::Test::HasFatalFailure()) {
            return;
        }
    }
}

// Every wait is needed: one fewer, and the #PLAY after it finds the buffer full.
TEST(GameReadyProperty, NoWaitCanBeLeftOut) {
    const std::vector<std::string> song(12, "#PLAY t" + std::string(35, 'c'));
    const GameReadyText text = MakeGameReady(song);
    ASSERT_EQ(text.error, "");
    ASSERT_GT(text.waits, 0);
    int32_t tried = 0;
    for (size_t l = 0; l < text.lines.size(); ++l) {
        if (text.lines[l].rfind("/i", 0) != 0) {
            continue;
        }
        std::vector<std::string> fewer = text.lines;
        fewer[l].erase(0, 2);
        EXPECT_FALSE(PlayAsGame(fewer).dropped.empty()) << "the wait on line " << l + 1;
        ++tried;
    }
    EXPECT_GT(tried, 0);
}

TEST(GameReadyText, WritesTheCycleAndTheEndWhenAsked) {
    GameReadyOptions options;
    options.objectCycle = 1;
    options.end = true;
    const GameReadyText text = MakeGameReady({"#play c"}, options);
    EXPECT_EQ(FormatGameReady(text), "#cycle 1\r\n/i\r\n#play c\r\n#end\r\n");
    EXPECT_EQ(text.waits, 1);
    // At the default cycle nothing is added, and a line that fits stays as typed.
    EXPECT_EQ(FormatGameReady(MakeGameReady({"#play c", "Hello"})), "#play c\r\nHello\r\n");
}

TEST(GameReadyText, SplitsLongLinesRestatingOctaveAndDuration) {
    const std::string line = "#PLAY q+" + std::string(50, 'c');
    const GameReadyText text = MakeGameReady({line});
    ASSERT_EQ(text.error, "");
    EXPECT_EQ(text.splitLines, 1);
    ASSERT_EQ(text.lines.size(), 2u);
    // The second piece starts afresh, so it says octave 4 and eighths again.
    EXPECT_EQ(ParsePlayLine(text.lines[1]).events.front(), (SoundEvent{64, 8}));
}

TEST(GameReadyText, RefusesWhatTheModelCannotPromise) {
    struct Case {
        std::vector<std::string> lines;
        const char* names; // the start of the error
    };
    const std::vector<Case> cases = {
        // A loop whose pass is no whole number of turns drifts from its music.
        {{"#PLAY c", "/i", "#restart"}, "line 3: one pass of the loop plays 1 tick, not a whole"},
        // A label on the first line is never found: the jump is a bad command.
        {{":a", "#PLAY c", "/i", "#a"}, "line 4: #A finds no label :A"},
        {{"#PLAY c", "#foo"}, "line 2: #FOO finds no label"},
        {{"#PLAY c", "/i/i#play d"}, "line 2: more follows"},
        {{"#PLAY c", "/up"}, "line 2: \"UP\""},
        {{"#PLAY c", "#end", "#PLAY d"}, "line 2: #end stops"},
        {{"#PLAY c", "#if blocked n"}, "line 2: #if"},
        {{"#PLAY c", "#die"}, "line 2: #DIE"},
        {{"#PLAY c", std::string("#PLAY d\0e", 9)}, "line 2: a NUL byte"},
    };
    for (const Case& c : cases) {
        const GameReadyText text = MakeGameReady(c.lines);
        EXPECT_EQ(text.error.rfind(c.names, 0), 0u) << text.error;
        EXPECT_TRUE(text.lines.empty());
    }
    // An "#end" after the last music is fine.
    EXPECT_EQ(MakeGameReady({"#PLAY c", "#end"}).error, "");
}

TEST(GameReadyText, WarnsOfWindowsMovementsAndWaitsThatLeaveSilence) {
    const GameReadyText window = MakeGameReady({"#PLAY c", "Hello", "World"});
    ASSERT_EQ(window.warnings.size(), 1u);
    EXPECT_EQ(window.warnings[0].line, 1u);
    EXPECT_NE(window.warnings[0].text.find("window"), std::string::npos);

    const GameReadyText moves = MakeGameReady({"#PLAY wc", "/n", "#PLAY d"});
    ASSERT_EQ(moves.warnings.size(), 1u);
    EXPECT_EQ(moves.warnings[0].line, 1u);
    EXPECT_TRUE(moves.sameAsWritten);

    // The author's own waits outlast the note: the game leaves a silence.
    const GameReadyText silence = MakeGameReady({"#PLAY tc", "/i", "#PLAY td"});
    EXPECT_FALSE(silence.sameAsWritten);
    ASSERT_EQ(silence.warnings.size(), 1u);
    EXPECT_NE(silence.warnings[0].text.find("from event 2 on (tick 1)"), std::string::npos)
        << silence.warnings[0].text;
}

} // namespace
