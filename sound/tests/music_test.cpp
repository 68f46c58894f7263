#include "music.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

namespace {

// A #PLAY line of `events` one-tick C's.
std::string Line(int events) {
    return "#PLAY t" + std::string(static_cast<size_t>(events), 'c');
}

TEST(WrittenTimeline, PlaysEveryLineBackToBackAndSkipsOtherLines) {
    const Timeline t =
        WrittenTimeline({"#PLAY qc+d", "Hello", "/i", "#PLAY q33x", "#play i0", "#PLAY z"});
    EXPECT_EQ(t.events, (std::vector<TimedEvent>{{48, 8}, {66, 8}, {0, 256}, {240, 4}}));
    EXPECT_EQ(t.TotalTicks(), 276u);
}

TEST(SplitLines, TakesTheExportsLinesBack) {
    EXPECT_EQ(SplitLines("#PLAY c\r\n#PLAY d\r\n"),
              (std::vector<std::string>{"#PLAY c", "#PLAY d"}));
    EXPECT_EQ(SplitLines("a\n\r\nb"), (std::vector<std::string>{"a", "", "b"}));
    EXPECT_TRUE(SplitLines("").empty());
}

TEST(TicksToSeconds, UsesTheTimerTick) {
    EXPECT_NEAR(TicksToSeconds(1), 0.054925, 1e-6);
    EXPECT_NEAR(TicksToSeconds(18206), 999.9721, 1e-4);
}

TEST(PlayAsGame, PlaysLikeWrittenWhenTheBufferHasRoom) {
    const std::vector<std::string> lines = {"#PLAY qcdefg", "#PLAY h.c", "#PLAY i0x1"};
    const GameRun run = PlayAsGame(lines);
    EXPECT_TRUE(run.dropped.empty());
    EXPECT_EQ(run.timeline.events, WrittenTimeline(lines).events);
    for (const LineFate& fate : run.fates) {
        EXPECT_EQ(fate.kind, LineFate::kQueued);
        EXPECT_EQ(fate.tick, 0u);
    }
}

TEST(PlayAsGame, DropsALineThatWouldFillTheBufferTo255Bytes) {
    // 63 + 64 events make 254 bytes, which still fit; one more event would
    // make 256, so the game drops that line and every later one of the turn.
    const std::vector<std::string> lines = {Line(63), Line(64), Line(1), "#PLAY tx", Line(127)};
    const GameRun run = PlayAsGame(lines);
    EXPECT_EQ(run.dropped, (std::vector<int32_t>{2, 3, 4}));
    EXPECT_EQ(run.fates[0].kind, LineFate::kQueued);
    EXPECT_EQ(run.fates[1].kind, LineFate::kQueued);
    EXPECT_EQ(run.fates[2].kind, LineFate::kDropped);
    EXPECT_EQ(run.timeline.TotalTicks(), 127u);
}

TEST(PlayAsGame, AppendsAgainOnceEnoughHasPlayed) {
    // The object runs 33 commands a turn: line 33 comes on the next turn,
    // 3 game ticks of 2 timer ticks later, when 6 events have played and
    // made room.
    std::vector<std::string> lines = {Line(120)};
    for (int i = 0; i < 32; ++i) {
        lines.push_back("#PLAY z"); // a #PLAY without events queues nothing
    }
    lines.push_back(Line(8)); // 240 - 12 + 16 = 244 bytes: fits on the second turn
    lines.push_back(Line(6)); // 244 + 12 = 256: dropped
    const GameRun run = PlayAsGame(lines);
    EXPECT_EQ(run.fates[1].kind, LineFate::kSilent);
    EXPECT_EQ(run.fates[32].tick, 0u);
    EXPECT_EQ(run.fates[33].tick, 6u);
    EXPECT_EQ(run.fates[33].kind, LineFate::kQueued);
    EXPECT_EQ(run.dropped, (std::vector<int32_t>{34}));
    EXPECT_EQ(run.timeline.events, (std::vector<TimedEvent>(128, {48, 1})));
}

TEST(PlayAsGame, ThatSameRunDropsTheLineWhenItComesInTheFirstTurn) {
    const GameRun run = PlayAsGame({Line(120), Line(8)});
    EXPECT_EQ(run.dropped, (std::vector<int32_t>{1}));
}

TEST(PlayAsGame, IdleStepsLeaveSilenceWhenTheBufferRunsDry) {
    // The C plays on tick 1 and ends on tick 2; "/i" ends the turn; the next
    // turn on tick 6 queues the D, which starts on tick 7.
    const GameRun run = PlayAsGame({"#PLAY tc", "/i", "#PLAY td"});
    EXPECT_EQ(run.timeline.events, (std::vector<TimedEvent>{{48, 1}, {0, 5}, {50, 1}}));
    EXPECT_EQ(run.fates[1].kind, LineFate::kNotPlay);
    EXPECT_EQ(run.fates[2].tick, 6u);
}

TEST(PlayAsGame, EachMovementOfALineTakesATurn) {
    const GameRun run = PlayAsGame({"#PLAY tc", "/i/i?i", "#PLAY td"});
    EXPECT_EQ(run.fates[2].tick, 18u);
    EXPECT_EQ(run.timeline.events, (std::vector<TimedEvent>{{48, 1}, {0, 17}, {50, 1}}));
}

TEST(PlayAsGame, WaitingBetweenLinesSavesThemFromTheFullBuffer) {
    // A line of 127 one-tick events fills the buffer; pasted back to back
    // the second is lost, with 22 idle turns (132 ticks) between them both play.
    const GameRun packed = PlayAsGame({Line(127), Line(127)});
    EXPECT_EQ(packed.dropped, (std::vector<int32_t>{1}));

    std::vector<std::string> spaced = {Line(127)};
    spaced.insert(spaced.end(), 22, "/i");
    spaced.push_back(Line(127));
    const GameRun run = PlayAsGame(spaced);
    EXPECT_TRUE(run.dropped.empty());
    EXPECT_EQ(run.fates[23].tick, 132u);
    // The buffer ran dry on tick 128 and the second line starts on tick 133.
    EXPECT_EQ(run.timeline.TotalTicks(), 127u + 5 + 127);
}

TEST(PlayAsGame, OtherCommandsCountTowardTheTurn) {
    std::vector<std::string> lines(33, "#cycle 1");
    lines.push_back("#PLAY c");
    const GameRun run = PlayAsGame(lines);
    EXPECT_EQ(run.fates[33].tick, 6u);
    EXPECT_EQ(run.fates[0].kind, LineFate::kNotPlay);
}

TEST(PlayAsGame, TheLoneByteOfA128thEventIsIgnored) {
    // The D would be the 128th event. The game ignores its lone code byte: it
    // neither plays nor shifts the line appended on the next turn, whose C
    // plays as a one-tick C.
    std::vector<std::string> lines = {"#PLAY t" + std::string(127, 'c') + "d", "/i", "#PLAY tc"};
    const GameRun run = PlayAsGame(lines);
    EXPECT_TRUE(run.dropped.empty());
    EXPECT_EQ(run.timeline.events, (std::vector<TimedEvent>(128, {48, 1})));
}

TEST(PlayAsGame, ALinePast127EventsCountsOnly254Bytes) {
    // While the whole note sounds the unplayed rest is empty, so 127 events
    // (254 bytes) still stay under 255 and are appended.
    const std::vector<std::string> lines = {"#PLAY wc", "/i", "#PLAY t" + std::string(128, 'd')};
    const GameRun run = PlayAsGame(lines);
    EXPECT_TRUE(run.dropped.empty());
    EXPECT_EQ(run.fates[2].kind, LineFate::kQueued);
    std::vector<TimedEvent> expected = {{48, 32}};
    expected.insert(expected.end(), 127, {50, 1});
    EXPECT_EQ(run.timeline.events, expected);
}

struct TurnCase {
    const char* between; // the line between two one-tick notes
    std::vector<TimedEvent> heard;
};

class TurnEnding : public testing::TestWithParam<TurnCase> {};

TEST_P(TurnEnding, DecidesWhenTheNextLineRuns) {
    const TurnCase& c = GetParam();
    const GameRun run = PlayAsGame({"#PLAY tc", c.between, "#PLAY td"});
    EXPECT_EQ(run.timeline.events, c.heard) << c.between;
}

INSTANTIATE_TEST_SUITE_P(
    Lines, TurnEnding,
    testing::Values(
        // "#idle" ends the turn like "/i": the D comes on tick 7.
        TurnCase{"#idle", {{48, 1}, {0, 5}, {50, 1}}},
        TurnCase{"# IDLE", {{48, 1}, {0, 5}, {50, 1}}}, TurnCase{"/i", {{48, 1}, {0, 5}, {50, 1}}},
        // "#end" stops the program: the D never runs.
        TurnCase{"#end", {{48, 1}}}, TurnCase{"#END ", {{48, 1}}},
        // Other commands and text run in the same turn, queued behind the C.
        TurnCase{"#idler", {{48, 1}, {50, 1}}}, TurnCase{"#endgame", {{48, 1}, {50, 1}}},
        TurnCase{"#cycle 1", {{48, 1}, {50, 1}}}, TurnCase{"end", {{48, 1}, {50, 1}}}));

TEST(PlayAsGame, LinesAfterEndNeverRun) {
    const GameRun run = PlayAsGame({"#PLAY tc", "/i", "#end", "#PLAY td", "/i"});
    EXPECT_EQ(run.fates[2].kind, LineFate::kNotPlay);
    EXPECT_EQ(run.fates[2].tick, 6u);
    EXPECT_EQ(run.fates[3].kind, LineFate::kNotRun);
    EXPECT_EQ(run.fates[4].kind, LineFate::kNotRun);
    EXPECT_TRUE(run.dropped.empty());
    EXPECT_EQ(run.timeline.events, (std::vector<TimedEvent>{{48, 1}}));
}

TEST(PlayAsGame, ReadsCommandWordsAlikeInEveryLocale) {
    // The window runs under the user's locale. In a Turkish one "i" is not the lower case of
    // "I", and in 8-bit ones a byte such as 0xE9 is a letter; the game knows neither.
    const std::vector<std::string> lines = {"#PLAY\xE9tc", "#idle", "#PLAY td"};
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    int tried = 0;
    for (const char* name : {"tr_TR.ISO-8859-9", "tr_TR.UTF-8", "de_DE.ISO-8859-1"}) {
        if (std::setlocale(LC_ALL, name) == nullptr) {
            continue;
        }
        ++tried;
        SCOPED_TRACE(name);
        const GameRun run = PlayAsGame(lines);
        EXPECT_EQ(run.fates[0].kind, LineFate::kQueued);
        EXPECT_EQ(run.timeline.events, (std::vector<TimedEvent>{{48, 1}, {0, 5}, {50, 1}}));
    }
    std::setlocale(LC_ALL, saved.c_str());
    if (tried == 0) {
        GTEST_SKIP() << "none of the locales is installed";
    }
}

TEST(PlayAsGame, GivesNothingForNoMusic) {
    EXPECT_TRUE(PlayAsGame({}).timeline.events.empty());
    EXPECT_TRUE(PlayAsGame({"@name", "Text", "#PLAY", "/i"}).timeline.events.empty());
}

} // namespace
