// The game-ready text against rules of the game that a wait placement can
// get wrong: lines the game runs differently from how a turn count sees them.
#include "sound/game_ready.h"

#include "sound/music.h"
#include "sound/play_as_game.h"

#include <gtest/gtest.h>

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

} // namespace
