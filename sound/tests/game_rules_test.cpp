// The game-ready text against rules of the game that a wait placement can
// get wrong: lines the game runs differently from how a turn count sees them.
#include "sound/game_ready.h"

#include "sound/game_model.h"
#include "sound/game_program.h"
#include "sound/music.h"
#include "sound/play_as_game.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

struct RefusalCase {
    const char* name;
    std::vector<std::string> lines;
    const char* refusal; // part of the expected error, or "" when the text is made
};

void PrintTo(const RefusalCase& c, std::ostream* os) {
    *os << c.name;
}

class GameReadyRefusal : public testing::TestWithParam<RefusalCase> {};

TEST_P(GameReadyRefusal, RefusesWhatTheGameRunsOtherwise) {
    const RefusalCase& c = GetParam();
    const GameReadyText text = MakeGameReady(c.lines);
    if (std::string(c.refusal).empty()) {
        EXPECT_EQ(text.error, "");
        EXPECT_FALSE(text.lines.empty());
    } else {
        EXPECT_NE(text.error.find(c.refusal), std::string::npos) << text.error;
        EXPECT_TRUE(text.lines.empty());
    }
}

// A bad direction after #go, #try, #walk, #shoot or #throwstar shows
// "ERR: Bad direction" and the program gets no further; #go idle tries to
// step onto the object's own tile every turn for ever; #try idle fails at
// once and reads on in the same turn, so it is no wait.
const std::vector<RefusalCase> kDirectionCases = {
    {"GoBad", {"#PLAY c", "#go x", "#PLAY d"}, "\"X\" is no direction"},
    {"TryBad", {"#PLAY c", "#try q", "#PLAY d"}, "\"Q\" is no direction"},
    {"WalkWithout", {"#PLAY c", "#walk", "#PLAY d"}, "#WALK: \"\" is no direction"},
    {"ShootTurnedBad", {"#PLAY c", "#shoot cw x", "#PLAY d"}, "\"X\" is no direction"},
    {"ThrowstarBad", {"#PLAY c", "#throwstar up", "#PLAY d"}, "\"UP\" is no direction"},
    {"GoIdle", {"#PLAY c", "#go i", "#PLAY d"}, "#go idle never completes"},
    {"GoTurnedIdle", {"#PLAY c", "#go cw idle", "#PLAY d"}, "#go idle never completes"},
    {"TryIdle", {"#PLAY c", "#try idle", "#PLAY d"}, "#try idle takes no turn"},
    {"ShootIdle", {"#PLAY c", "#shoot i", "#PLAY d"}, ""},
    {"WalkNorth", {"#PLAY c", "#walk n", "#PLAY d"}, ""},
    {"GoNorth", {"#PLAY c", "#go n", "#PLAY d"}, ""},
    {"ThrowstarOpposite", {"#PLAY c", "#throwstar opp seek", "#PLAY d"}, ""},
};

INSTANTIATE_TEST_SUITE_P(Directions, GameReadyRefusal, testing::ValuesIn(kDirectionCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The game runs an object on the ticks where its tick counter matches the
// object's stat index modulo its cycle. A turn that sets a new cycle N knows
// the counter modulo the old cycle only, so its next turn comes N game ticks
// later only when N divides the old cycle, and 1 to N ticks later otherwise;
// once music plays, no wait after that can be placed exactly. Before the
// first #PLAY it does not matter, nor for #PLAY lines in the same turn. A
// cycle that does not divide the counter's 420 spaces its turns unevenly.
const std::string kNotes = "#PLAY t" + std::string(35, 'c');
const std::vector<RefusalCase> kCycleCases = {
    {"SlowerWhilePlaying",
     {"#PLAY h.cdefgab", "#cycle 2", "/i/i/i/i", "#PLAY tcdefgab"},
     "changes the cycle to one that does not divide"},
    {"DoubledWhilePlaying", {kNotes, "#cycle 6", kNotes, kNotes, kNotes, kNotes}, "1 to N"},
    {"ChangedBeforeTheMusic", {"#cycle 2", "/i", kNotes, kNotes, kNotes, kNotes}, ""},
    {"DividingWhilePlaying", {kNotes, kNotes, "#cycle 1", kNotes, kNotes, kNotes}, ""},
    {"SixThenItsDivisors",
     {"#cycle 6", "/i", kNotes, "#cycle 3", kNotes, kNotes, "#cycle 1", kNotes},
     ""},
    {"SameTurnOnly", {kNotes, "#cycle 2", "#PLAY cde"}, ""},
    {"NotDividing420", {"#PLAY c", "#cycle 8", "#PLAY d"}, "#cycle 8 does not divide"},
    {"NotDividing420First", {"#cycle 11", "/i", "#PLAY d"}, "#cycle 11 does not divide"},
};

INSTANTIATE_TEST_SUITE_P(Cycles, GameReadyRefusal, testing::ValuesIn(kCycleCases),
                         [](const auto& info) { return std::string(info.param.name); });

// #endgame takes the player's health: on the player's next tick the game
// shows "Game over" and blocks the sound queue, so later #PLAY lines are lost.
const std::vector<RefusalCase> kEndGameCases = {
    {"BeforeMusic", {"#PLAY c", "#endgame", "#PLAY d"}, "#endgame ends the game"},
    {"AfterTheMusic", {"#PLAY c", "#PLAY d", "#endgame"}, ""},
    {"SilentPlayAfter", {"#PLAY c", "#endgame", "#PLAY  +-"}, ""},
};

INSTANTIATE_TEST_SUITE_P(EndGame, GameReadyRefusal, testing::ValuesIn(kEndGameCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The game reads a #cycle value into a 20-character string of digits and
// converts it: leading zeros count for nothing, digits past the 20th are
// lost. A number beyond 32767 is taken as none.
struct CycleValueCase {
    std::string value;
    int32_t cycle; // the cycle the object runs at afterwards
    // Game ticks to the turn after: the counter runs 1 to 420, so a cycle
    // beyond it comes round once in 420.
    int32_t gap;
};

TEST(CycleValue, ReadAsTheGameReadsIt) {
    const std::vector<CycleValueCase> cases = {
        {"1", 1, 1},
        {"000001", 1, 1},
        {std::string(19, '0') + "1", 1, 1},
        {std::string(20, '0') + "1", 3, 3}, // the 1 is the 21st digit: the value is 0
        {"0", 3, 3},
        {"2x", 2, 2},
        {"", 3, 3},
        {"-1", 3, 3},
        {"40000", 3, 3},
        {"0032767", 32767, 420},
    };
    for (const CycleValueCase& c : cases) {
        SCOPED_TRACE("#cycle " + c.value);
        // The #PLAY runs one turn after the wait, at the new cycle.
        const GameRun run = PlayAsGame({"#cycle " + c.value, "/i", "#PLAY c"});
        EXPECT_EQ(run.fates[2].tick, static_cast<uint64_t>(c.gap) * 2);
        // The game-ready text places its waits by the same reading, so the
        // game plays it as written.
        std::vector<std::string> song = {"#cycle " + c.value, "/i"};
        if (c.cycle <= 420 && 420 % c.cycle == 0) {
            song.insert(song.end(), 8, "#PLAY t" + std::string(35, 'c'));
            const GameReadyText text = MakeGameReady(song);
            EXPECT_EQ(text.error, "");
            EXPECT_TRUE(text.sameAsWritten);
        }
    }
}

// The rules of the game's interpreter that decide how long a music object
// plays, each a small program with the game's own figures worked out by hand
// from how the game runs it (not from this model).
struct RuleCase {
    const char* name;
    std::vector<std::string> lines;
    GameSettings settings;
    uint64_t ticks;      // heard in all
    size_t dropped;      // lines dropped at least once
    LoopInfo loop;       // loops, from line, to line, one pass in ticks
    size_t timedLine;    // a line whose (first) tick is known ...
    uint64_t timedTick;  // ... and that tick
    bool phaseDependent; // the timing rests on the stat number and the counter
};

void PrintTo(const RuleCase& c, std::ostream* os) {
    *os << c.name;
}

GameSettings Settings(int32_t cycle, int32_t stat = 1, int32_t passes = 1) {
    GameSettings settings;
    settings.objectCycle = cycle;
    settings.statNumber = stat;
    settings.passes = passes;
    return settings;
}

std::vector<std::string> WaitsBetween(const std::string& first, int waits,
                                      const std::string& last) {
    std::vector<std::string> lines = {first};
    lines.insert(lines.end(), static_cast<size_t>(waits), "/i");
    lines.push_back(last);
    return lines;
}

const std::string k32e = "#play t" + std::string(32, 'e');
const std::string k32g = "#play t" + std::string(32, 'g');

const std::vector<RuleCase> kRuleCases = {
    // A title song that repeats its phrase with "#zap": the first "#a" goes
    // back to the second ":a" (the first is zapped), the second finds only
    // the ":a" below. All in one turn: 16 + 64 + 64 bytes, the repeat's first
    // line fits (208) and its second (272) is dropped; then the coda. The
    // game plays 64 + 64 + 32 + 64 ticks; taking the first jump back for a
    // loop gave 128.
    {"ZapRepeat",
     {"@title", "#play qcdefgab+c", ":a", ":a", k32e, k32g, "#zap a", "#a", ":a", "#play hcdef"},
     Settings(3),
     224,
     1,
     {},
     9,
     0,
     false},
    // "#restore" brings back every zapped ":a", so "#restart" finds the
    // labels as they were at the top: a loop of one turn (6 ticks) whose
    // pass plays the C twice. Two passes: four C's of 8 ticks.
    {"RestoreThenRestart",
     {"@tune", ":a", ":a", "#play qc", "#zap a", "#a", ":a", "#restore a", "/i", "#restart"},
     Settings(3, 1, 2),
     32,
     0,
     {true, 9, 0, 6},
     8,
     0,
     false},
    // Without "#restore" the "#restart" is no loop: the labels are not as
    // they were at the top. The second pass plays the C once, zaps the last
    // ":a", and "#a" then finds none: "ERR: Bad command A" stops it.
    {"ZappedForGood",
     {"@tune", ":a", ":a", "#play qc", "#zap a", "#a", ":a", "/i", "#restart"},
     Settings(3, 1, 2),
     24,
     0,
     {},
     3,
     0,
     false},
    // Labels are searched for after a line end: one on the first line is
    // never found, and "#top" is a bad command (no error tone: the C plays).
    {"FirstLineLabel",
     {":top", "#play qc", "/i", "#top", "#play qd"},
     Settings(3),
     8,
     0,
     {},
     3,
     6,
     false},
    // After the name it is found, and the program loops.
    {"FirstLineLabelAfterName",
     {"@tune", ":top", "#play qc", "/i", "#top", "#play qd"},
     Settings(3),
     8,
     0,
     {true, 4, 1, 6},
     4,
     6,
     false},
    // "#take" with a command after the number: taken as succeeding, so the
    // line after it runs and ":poor" is reached by reading on.
    {"TakeAssumed",
     {"#play qc", "#take gems 5 poor", "#play qd", ":poor", "#play qe"},
     Settings(3),
     24,
     0,
     {},
     2,
     0,
     false},
    // A turn at counter 1 + 3 sets cycle 4: the next turn is the first
    // counter after 4 that is 1 modulo 4, one game tick on (stat 1), or four
    // (stat 5, whose turns fall on counters 2 and 5: 5 modulo 4 is 1 -> 9).
    {"CycleChangeStatOne",
     {"#play w.c", "/i", "#cycle 4", "/i", "#play qd"},
     Settings(3, 1),
     56,
     0,
     {},
     4,
     8,
     true},
    {"CycleChangeStatFive",
     {"#play w.c", "/i", "#cycle 4", "/i", "#play qd"},
     Settings(3, 5),
     56,
     0,
     {},
     4,
     14,
     true},
    // At cycle 8 stat 1 runs on counters 1, 9, ..., 417 and then 1 again,
    // four game ticks later: the 53rd wait ends at game tick 420 (tick 840).
    // Stat 5 runs on 5, ..., 413 and 5 (12 game ticks on): its 52nd turn is
    // at 420, so the 53rd is at 428.
    {"CycleEightStatOne",
     WaitsBetween("#play tc", 53, "#play td"),
     Settings(8, 1),
     841,
     0,
     {},
     54,
     840,
     true},
    {"CycleEightStatFive",
     WaitsBetween("#play tc", 53, "#play td"),
     Settings(8, 5),
     857,
     0,
     {},
     54,
     856,
     true},
    // At a cycle that divides 420 and stays, where the stat falls changes
    // nothing.
    {"CycleSixAnyStat",
     WaitsBetween("#play tc", 80, "#play td"),
     Settings(6, 7),
     961,
     0,
     {},
     81,
     960,
     false},
};

class GameRules : public testing::TestWithParam<RuleCase> {};

TEST_P(GameRules, RunAsTheGameRunsThem) {
    const RuleCase& c = GetParam();
    const GameRun run = PlayAsGame(c.lines, c.settings);
    EXPECT_EQ(run.timeline.TotalTicks(), c.ticks);
    EXPECT_EQ(run.dropped.size(), c.dropped);
    EXPECT_EQ(run.loop.loops, c.loop.loops);
    if (c.loop.loops) {
        EXPECT_EQ(run.loop.fromLine, c.loop.fromLine);
        EXPECT_EQ(run.loop.toLine, c.loop.toLine);
        EXPECT_EQ(run.loop.ticks, c.loop.ticks);
    }
    ASSERT_LT(c.timedLine, run.fates.size());
    EXPECT_EQ(run.fates[c.timedLine].tick, c.timedTick);
    const std::unique_ptr<PieceProgram> program = ProgramOfLines(c.lines);
    EXPECT_EQ(GameModel(*program, c.settings, nullptr).Finish().phaseDependent, c.phaseDependent);
}

INSTANTIATE_TEST_SUITE_P(Rules, GameRules, testing::ValuesIn(kRuleCases),
                         [](const auto& info) { return std::string(info.param.name); });

// What the model assumes is said, with the word "assumed" where it is told.
TEST(GameRules, TakeAndGiveThatJumpAreAssumedAndNamed) {
    struct Case {
        std::string line;
        bool noted;
        const char* detail;
        const char* word;
    };
    const std::vector<Case> cases = {
        {"#take gems 5 poor", true, "#TAKE GEMS 5", "POOR"},
        {"#give ammo 10 then full", true, "#GIVE AMMO 10", "FULL"},
        {"#take gems 5", false, "", ""},        // nothing to run when it fails
        {"#take key 1 poor", false, "", ""},    // not a counter: nothing happens
        {"#take health 0 poor", false, "", ""}, // a number of 0 changes nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const GameRun run = PlayAsGame({"#play qc", c.line, "#play qd", ":poor", ":full"});
        std::vector<ProgramNote> takes;
        for (const ProgramNote& note : run.notes) {
            if (note.kind == ProgramNote::kAssumedTake) {
                takes.push_back(note);
            }
        }
        ASSERT_EQ(takes.size(), c.noted ? 1u : 0u);
        if (c.noted) {
            EXPECT_EQ(takes[0].line, 1u);
            EXPECT_EQ(takes[0].detail, c.detail);
            EXPECT_EQ(takes[0].word, c.word);
        }
        // Either way the line after it runs.
        EXPECT_EQ(run.timeline.TotalTicks(), 16u);
    }
}

} // namespace
