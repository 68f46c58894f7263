// The game-ready text of songs that loop: played by the game model pass
// after pass, past the pass where the buffer at the jump repeats, every
// event must be the song's as written along the way the program runs, with
// nothing dropped and no gap at the seams.
#include "sound/game_ready.h"

#include "sound/music.h"
#include "sound/play_as_game.h"
#include "sound/play_text.h"

#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace {

std::string Notes(char note, int count, char length = 't') {
    return std::string("#PLAY ") + length + std::string(static_cast<size_t>(count), note);
}

uint64_t Ticks(const std::vector<std::string>& lines) {
    uint64_t ticks = 0;
    for (const std::string& line : lines) {
        ticks += ParsePlayLine(line).Ticks();
    }
    return ticks;
}

// A looping song: its program, and the #PLAY lines it plays before the loop
// and in one pass, in the order the game runs them.
struct LoopSong {
    const char* name;
    std::vector<std::string> lines;
    std::vector<std::string> prelude;
    std::vector<std::string> pass;
};

void PrintTo(const LoopSong& song, std::ostream* os) {
    *os << song.name;
}

// Checks the text against the written song with the game model, for two
// passes more than the text's own check went through.
void ExpectEveryPassAsWritten(const LoopSong& song, const GameReadyOptions& options) {
    const GameReadyText text = MakeGameReady(song.lines, options);
    ASSERT_EQ(text.error, "");
    ASSERT_TRUE(text.loops);
    EXPECT_TRUE(text.seamless);
    EXPECT_TRUE(text.sameAsWritten);
    EXPECT_GE(text.passesChecked, 2);
    EXPECT_EQ(text.passTicks, Ticks(song.pass));
    for (const std::string& line : text.lines) {
        EXPECT_LE(line.size(), 42u) << line;
    }
    GameSettings settings;
    settings.objectCycle = options.startCycle;
    settings.passes = text.passesChecked + 2;
    std::vector<std::string> program = text.lines;
    if (options.hasNameLine) {
        program.insert(program.begin(), "@" + options.nameLine);
    }
    const GameRun run = PlayAsGame(program, settings);
    EXPECT_TRUE(run.dropped.empty()) << "first dropped: " << program[run.dropped[0]];
    std::vector<std::string> written = song.prelude;
    for (int32_t p = 0; p < settings.passes; ++p) {
        written.insert(written.end(), song.pass.begin(), song.pass.end());
    }
    const Timeline expected = WrittenTimeline(written);
    ASSERT_EQ(run.timeline.events.size(), expected.events.size());
    for (size_t i = 0; i < expected.events.size(); ++i) {
        ASSERT_EQ(run.timeline.events[i], expected.events[i]) << "event " << i;
    }
    EXPECT_TRUE(run.loop.loops);
}

const std::string kC35 = Notes('c', 35);
const std::string kD35 = Notes('d', 35);
const std::string kE35 = Notes('e', 35);
const std::string kG35 = Notes('g', 35);

// Every pass below lasts a whole number of turns at cycles 1 and 3 (2 and 6 ticks).
const std::vector<LoopSong> kLoopSongs = {
    // Twelve lines of 35 one-tick notes and "#restart": pasted as they are
    // the game drops most of them, and the next pass's first lines find the
    // buffer full of the last ones.
    {"Restart",
     {kC35, kD35, kE35, kG35, kC35, kD35, kE35, kG35, kC35, kD35, kE35, kG35, "#restart"},
     {},
     {kC35, kD35, kE35, kG35, kC35, kD35, kE35, kG35, kC35, kD35, kE35, kG35}},
    // A prelude of long notes, then a loop to a label: the first pass finds
    // the buffer full of the prelude, every later one full of the loop.
    {"LabelLoopAfterAPrelude",
     {"@music", "#PLAY w.cdefg", "#PLAY h.gab", ":loop", kC35, kD35, kE35, kG35, "#PLAY hx",
      "#loop"},
     {"#PLAY w.cdefg", "#PLAY h.gab"},
     {kC35, kD35, kE35, kG35, "#PLAY hx"}},
    // "#send" to its own label loops as "#label" does.
    {"SendLoop",
     {"#PLAY qcdef", ":again", "#PLAY i" + std::string(30, 'e'), "#send again"},
     {"#PLAY qcdef"},
     {"#PLAY i" + std::string(30, 'e')}},
    // A phrase played twice with "#zap" every pass, the labels restored
    // before "#restart": each run of the phrase's lines has the same waits.
    {"ZapRepeatInALoop",
     {"@tune", ":r", ":r", kC35, kD35, "#zap r", "#r", ":r", "#restore r", kE35, "#PLAY txxxxx",
      "#restart"},
     {},
     {kC35, kD35, kC35, kD35, kE35, "#PLAY txxxxx"}},
    // Long notes: few bytes, so the waits before the jump hold the pass to
    // its length.
    {"LongNotes",
     {":a", "#PLAY wcdef", "#PLAY hgabx", "#restart"},
     {},
     {"#PLAY wcdef", "#PLAY hgabx"}},
    // Lines over 42 characters are split, their pieces restating octave and length.
    {"LongLines",
     {"#PLAY q+" + std::string(60, 'c'), "#PLAY i-" + std::string(57, 'd'), "#restart"},
     {},
     {"#PLAY q+" + std::string(60, 'c'), "#PLAY i-" + std::string(57, 'd')}},
};

class LoopingGameReady : public testing::TestWithParam<std::tuple<LoopSong, int32_t>> {};

TEST_P(LoopingGameReady, PlaysEveryPassAndSeamAsWritten) {
    const auto& [song, cycle] = GetParam();
    GameReadyOptions options;
    options.objectCycle = cycle;
    options.startCycle = cycle;
    ExpectEveryPassAsWritten(song, options);
}

INSTANTIATE_TEST_SUITE_P(Crafted, LoopingGameReady,
                         testing::Combine(testing::ValuesIn(kLoopSongs), testing::Values(3, 1)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_cycle" +
                                    std::to_string(std::get<1>(info.param));
                         });

// The "#cycle N" and wait that the text puts at the top run again at every
// "#restart": the pass is one turn longer, and still whole.
TEST(LoopingGameReady, ACycleOfItsOwnRunsAgainEveryPass) {
    GameReadyOptions options;
    options.objectCycle = 1;
    options.startCycle = 3;
    const LoopSong song = {"", {kC35, kD35, kE35, kG35, "#restart"}, {}, {kC35, kD35, kE35, kG35}};
    ExpectEveryPassAsWritten(song, options);
    EXPECT_EQ(MakeGameReady(song.lines, options).lines[0], "#cycle 1");
}

// In a world the object's "@name" line comes first: a label on the text's
// first line is then found, where pasted alone it is not.
TEST(LoopingGameReady, ALabelOnTheFirstLineIsFoundAfterTheNameLine) {
    const std::vector<std::string> lines = {":top", kC35, kD35, kE35, "#PLAY txxx", "#top"};
    EXPECT_EQ(MakeGameReady(lines).error.rfind("line 6: #TOP finds no label :TOP", 0), 0u)
        << MakeGameReady(lines).error;
    GameReadyOptions options;
    options.hasNameLine = true;
    options.nameLine = "music";
    ExpectEveryPassAsWritten({"", lines, {}, {kC35, kD35, kE35, "#PLAY txxx"}}, options);
}

// Random songs of every kind of note, padded to a whole number of turns, in
// the three kinds of loop, at several cycles: every one is made game-ready
// and plays every pass as written.
TEST(LoopingGameReadyProperty, RandomLoopingSongsPlayEveryPassAsWritten) {
    std::mt19937 random(20250101);
    static const std::string alphabet = "tsiqhw.3+-cdefgabx#!0124567 cdefgabcdefgab";
    auto notes = [&](int most) {
        std::string text = "#PLAY ";
        for (int c = std::uniform_int_distribution<int>(0, most)(random); c > 0; --c) {
            text += alphabet[std::uniform_int_distribution<size_t>(0, alphabet.size() - 1)(random)];
        }
        return text;
    };
    const int32_t cycles[] = {1, 2, 3, 4, 6};
    for (int i = 0; i < 300; ++i) {
        const int32_t cycle = cycles[i % 5];
        const uint64_t turn = static_cast<uint64_t>(cycle) * 2;
        LoopSong song{"", {"@tune"}, {}, {}};
        std::vector<std::string> body;
        for (int k = std::uniform_int_distribution<int>(1, 10)(random); k > 0; --k) {
            body.push_back(notes(80));
        }
        const int kind = i / 5 % 3;
        if (kind == 0) { // a prelude and a loop to a label
            for (int k = std::uniform_int_distribution<int>(0, 3)(random); k > 0; --k) {
                song.prelude.push_back(notes(60));
            }
            song.lines.insert(song.lines.end(), song.prelude.begin(), song.prelude.end());
            song.lines.push_back(":loop");
        } else if (kind == 2) { // the first line played twice with "#zap"
            song.lines.insert(song.lines.end(),
                              {":r", ":r", body[0], "#zap r", "#r", ":r", "#restore r"});
            song.pass.insert(song.pass.end(), 2, body[0]);
            body.erase(body.begin());
        }
        song.pass.insert(song.pass.end(), body.begin(), body.end());
        const uint64_t pad = (turn - Ticks(song.pass) % turn) % turn;
        body.push_back("#PLAY t" +
                       std::string(pad == 0 && Ticks(song.pass) == 0 ? turn : pad, 'x'));
        song.pass.push_back(body.back());
        song.lines.insert(song.lines.end(), body.begin(), body.end());
        song.lines.push_back(kind == 0 ? "#loop" : "#restart");
        SCOPED_TRACE("song " + std::to_string(i) + ", cycle " + std::to_string(cycle));
        GameReadyOptions options;
        options.objectCycle = cycle;
        options.startCycle = cycle;
        ExpectEveryPassAsWritten(song, options);
        if (testing::Test::HasFatalFailure()) {
            return;
        }
    }
}

// What the text cannot promise is refused, saying what to change.
TEST(LoopingGameReady, RefusesWhatNoWaitsCanMakeWhole) {
    struct Case {
        std::vector<std::string> lines;
        const char* says;
    };
    const std::vector<Case> cases = {
        // 8 ticks a pass: no whole number of 6-tick turns; cycles 1, 2 and 4 fit.
        {{"#PLAY qc", "/i", "#restart"},
         "line 3: one pass of the loop plays 8 ticks, not a whole number of the object's turns "
         "(6 ticks at cycle 3), so every pass would leave the object behind or ahead of its "
         "music: lengthen or shorten the pass to a multiple of 6 ticks, or use a cycle that "
         "fits it (1, 2, 4)"},
        // The author's own waits outlast the music of the pass.
        {{"#PLAY tcdefgx", "/i", "/i", "#restart"}, "line 4: one pass takes the object 12 ticks"},
        {{"@a", ":x", "#PLAY qc", "#if blocked n", "#x"}, "line 4: #if depends on the board"},
        {{"@a", ":x", "#PLAY qcdefgab", "#cycle 1", "#x"},
         "line 4: a #cycle change once the music"},
        {{"@a", ":x", "#PLAY qc", "#take gems 1 x", "#x"}, "line 4: #TAKE GEMS 1 runs #X"},
        {{"@a", ":x", "#PLAY qc", "#become boulder", "#x"}, "line 4: #BECOME ends"},
        // After the zaps no ":a" is left: the game stops at "#a".
        {{"@a", ":a", "#PLAY qc", "#zap a", "#a"}, "line 5: #A finds no label :A"},
    };
    for (const Case& c : cases) {
        const GameReadyText text = MakeGameReady(c.lines);
        EXPECT_EQ(text.error.rfind(c.says, 0), 0u) << text.error;
        EXPECT_TRUE(text.lines.empty());
    }
}

// A jump forward is followed, and a loop that holds no music leaves the song
// as it ends: both are placed along the way the game runs them.
TEST(LoopingGameReady, FollowsJumpsForwardAndSilentLoops) {
    const std::vector<std::string> forward = {kC35, "#skip", kD35, ":skip", kE35, kG35};
    const GameReadyText text = MakeGameReady(forward);
    ASSERT_EQ(text.error, "");
    EXPECT_FALSE(text.loops);
    const GameRun run = PlayAsGame(text.lines);
    EXPECT_TRUE(run.dropped.empty());
    EXPECT_EQ(run.timeline.events, WrittenTimeline({kC35, kE35, kG35}).events);
    ASSERT_EQ(text.warnings.size(), 1u);
    EXPECT_EQ(text.warnings[0].line, 2u); // the line jumped over never runs

    const std::vector<std::string> hold = {kC35, kD35, kE35, ":hold", "/i", "#hold"};
    const GameReadyText held = MakeGameReady(hold);
    ASSERT_EQ(held.error, "");
    EXPECT_TRUE(held.loops);
    EXPECT_EQ(held.passTicks, 0u);
    GameSettings settings;
    settings.passes = 5;
    EXPECT_EQ(PlayAsGame(held.lines, settings).timeline.events,
              WrittenTimeline({kC35, kD35, kE35}).events);
}

} // namespace
