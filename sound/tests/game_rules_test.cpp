// The game-ready text against rules of the game that a wait placement can
// get wrong: lines the game runs differently from how a turn count sees them.
#include "game_ready.h"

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

} // namespace
