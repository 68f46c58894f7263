#include "sound/music.h"
#include "sound/play_as_game.h"

#include <gtest/gtest.h>

#include <clocale>
#include <ostream>
#include <string>
#include <vector>

// Readable failures: "{48, 1}".
void PrintTo(const TimedEvent& e, std::ostream* os) {
    *os << '{' << int{e.code} << ", " << e.ticks << '}';
}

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
    std::vector<std::string> lines(33, "#lock");
    lines.push_back("#PLAY c");
    const GameRun run = PlayAsGame(lines);
    EXPECT_EQ(run.fates[33].tick, 6u);
    EXPECT_EQ(run.fates[0].kind, LineFate::kNotPlay);
}

TEST(PlayAsGame, ALineOfMoreThan127EventsPlaysWhenNothingElseDoes) {
    // Queued while silent it replaces the buffer and plays its 127 events.
    const GameRun run = PlayAsGame({"#PLAY t" + std::string(130, 'c')});
    EXPECT_EQ(run.fates[0].kind, LineFate::kQueued);
    EXPECT_EQ(run.timeline.events, (std::vector<TimedEvent>(127, {48, 1})));
}

TEST(PlayAsGame, ALineOfMoreThan127EventsIsDroppedWhileMusicPlays) {
    // Its 255 bytes never fit beside anything: the game drops the third line
    // and the song lasts the whole note's 32 ticks.
    const GameRun run = PlayAsGame({"#PLAY wc", "/i", "#PLAY " + std::string(130, 'c')});
    EXPECT_EQ(run.dropped, (std::vector<int32_t>{2}));
    EXPECT_EQ(run.timeline.events, (std::vector<TimedEvent>{{48, 32}}));
}

TEST(PlayAsGame, TheLoneByteOfAFullLineCountsAgainstLaterLines) {
    // On the second turn (tick 6) six events have played. Of a 254-byte line
    // 242 bytes are left and a line of 6 events (12 bytes) still fits; of a
    // 255-byte line 243 are left and the same line would make 255: dropped.
    const auto run = [](int firstEvents) {
        std::vector<std::string> lines = {"#PLAY t" + std::string(firstEvents, 'c'), "/i",
                                          "#PLAY t" + std::string(6, 'd')};
        return PlayAsGame(lines);
    };
    EXPECT_TRUE(run(127).dropped.empty());
    EXPECT_EQ(run(128).dropped, (std::vector<int32_t>{2}));
}

TEST(PlayAsGame, ALineAppendedAfterTheLoneByteIsReadOneByteOff) {
    // The buffer is played two bytes at a time: the lone code byte (a D, 50)
    // pairs with the appended C's code (48) as its duration, and the C's own
    // duration byte is a last lone byte that never plays.
    const GameRun run = PlayAsGame({"#PLAY t" + std::string(127, 'c') + "d", "/i", "#PLAY tc"});
    EXPECT_TRUE(run.dropped.empty());
    std::vector<TimedEvent> expected(127, {48, 1});
    expected.push_back({50, 48});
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

INSTANTIATE_TEST_SUITE_P(Lines, TurnEnding,
                         testing::Values(
                             // "#idle" ends the turn like "/i": the D comes on tick 7.
                             TurnCase{"#idle", {{48, 1}, {0, 5}, {50, 1}}},
                             TurnCase{"# IDLE", {{48, 1}, {0, 5}, {50, 1}}},
                             TurnCase{"/i", {{48, 1}, {0, 5}, {50, 1}}},
                             // "#end" stops the program: the D never runs.
                             TurnCase{"#end", {{48, 1}}}, TurnCase{"#END ", {{48, 1}}},
                             // "#idler" is no command and no label: the game stops the program.
                             TurnCase{"#idler", {{48, 1}}},
                             // Other commands and text run in the same turn, queued behind the C.
                             TurnCase{"#endgame", {{48, 1}, {50, 1}}},
                             TurnCase{"#cycle 1", {{48, 1}, {50, 1}}},
                             TurnCase{"end", {{48, 1}, {50, 1}}}));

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

// A tiny program, run at the defaults unless a case says otherwise, and what
// the game makes of it. The C and D are one-tick notes ("#PLAY tc" starts on
// tick 1 and is over on tick 2); a turn at cycle 3 is 6 timer ticks.
struct ProgramCase {
    const char* name;
    std::vector<std::string> lines;
    std::vector<TimedEvent> heard;
    std::vector<int32_t> dropped = {};
    int32_t passes = 1;
};

void PrintTo(const ProgramCase& c, std::ostream* os) {
    *os << c.name;
}

class ProgramRules : public testing::TestWithParam<ProgramCase> {};

TEST_P(ProgramRules, PlayAsTheGameRunsThem) {
    const ProgramCase& c = GetParam();
    GameSettings settings;
    settings.passes = c.passes;
    const GameRun run = PlayAsGame(c.lines, settings);
    EXPECT_EQ(run.timeline.events, c.heard);
    EXPECT_EQ(run.dropped, c.dropped);
}

const std::string kC = "#PLAY tc";
const std::string kD = "#PLAY td";

INSTANTIATE_TEST_SUITE_P(
    Programs, ProgramRules,
    testing::Values(
        // The rest of a movement's line runs on the next turn: two waits.
        ProgramCase{"MovementsThenPlay", {kC, "/i/i#PLAY td"}, {{48, 1}, {0, 11}, {50, 1}}},
        ProgramCase{"MovementThenIdle", {kC, "/i#idle", kD}, {{48, 1}, {0, 11}, {50, 1}}},
        // After a movement the next turn reads on from there, so a space makes
        // the rest a text line and the #PLAY never runs.
        ProgramCase{"MovementThenSpace", {kC, "/i #PLAY td"}, {{48, 1}}},
        // 32 commands, a lone "#" that counts nothing, and the 33rd command
        // still runs in the first turn; with a command instead of the "#" the
        // D is the 34th and waits a turn.
        ProgramCase{"LoneHashCountsNothing",
                    [] {
                        std::vector<std::string> l = {kC};
                        l.insert(l.end(), 31, "#lock");
                        l.push_back("#");
                        l.push_back(kD);
                        return l;
                    }(),
                    {{48, 1}, {50, 1}}},
        ProgramCase{"ThirtyFourthCommandWaits",
                    [] {
                        std::vector<std::string> l = {kC};
                        l.insert(l.end(), 32, "#lock");
                        l.push_back(kD);
                        return l;
                    }(),
                    {{48, 1}, {0, 5}, {50, 1}}},
        // "#cycle n" sets the pace of the turns after it; 0 changes nothing.
        ProgramCase{"CycleOne", {kC, "#cycle 1", "/i", kD}, {{48, 1}, {0, 1}, {50, 1}}},
        ProgramCase{"CycleFive", {kC, "#cycle 5", "/i", kD}, {{48, 1}, {0, 9}, {50, 1}}},
        ProgramCase{"CycleZero", {kC, "#cycle 0", "/i", kD}, {{48, 1}, {0, 5}, {50, 1}}},
        // "#restart" on the second turn goes back to the top: one pass plays
        // once, three passes play the C three times, a turn apart.
        ProgramCase{"RestartOnePass", {kC, "/i", "#restart"}, {{48, 1}}},
        ProgramCase{"RestartThreePasses",
                    {kC, "/i", "#restart"},
                    {{48, 1}, {0, 5}, {48, 1}, {0, 5}, {48, 1}},
                    {},
                    3},
        // A jump to the object's own label: the D plays once more a pass.
        ProgramCase{"LabelLoop",
                    {kC, ":loop", kD, "/i", "#loop"},
                    {{48, 1}, {50, 1}, {0, 4}, {50, 1}, {0, 5}, {50, 1}},
                    {},
                    3},
        ProgramCase{"SendLoop", {kC, ":again", kD, "/i", "#send again"}, {{48, 1}, {50, 1}}},
        // A label further down is a jump forward, not a loop.
        ProgramCase{"JumpForward", {kC, "#skip", kD, ":skip", "#PLAY te"}, {{48, 1}, {52, 1}}},
        // "#zap" turns the label into a comment: the jump then finds nothing,
        // and the error tone sounds in the silence after the D.
        ProgramCase{"ZappedLabel",
                    {kC, ":a", kD, "/i", "#zap a", "#a", "#PLAY te"},
                    {{48, 1}, {50, 1}, {0, 4}, {80, 10}}},
        // An unknown word stops the program; the error tone sounds only when
        // no music plays.
        ProgramCase{"BadCommandWhilePlaying", {kC, "#foo", kD}, {{48, 1}}},
        ProgramCase{"BadCommandInSilence", {"#foo", kD}, {{80, 10}}},
        // A word with a colon is sent to other objects: no error.
        ProgramCase{"MessageToOthers", {kC, "#others:foo", kD}, {{48, 1}, {50, 1}}},
        ProgramCase{"BadDirection", {kC, "/up", kD}, {{48, 1}}},
        // Text takes no time, one line or a window of several.
        ProgramCase{"TextLine", {kC, "Hello", kD}, {{48, 1}, {50, 1}}},
        ProgramCase{"TextWindow", {kC, "Hello", "World", kD}, {{48, 1}, {50, 1}}},
        // Other movements are taken as one turn's wait.
        ProgramCase{"Move", {kC, "/n", kD}, {{48, 1}, {0, 5}, {50, 1}}},
        ProgramCase{"TryMove", {kC, "?rnd", kD}, {{48, 1}, {0, 5}, {50, 1}}},
        ProgramCase{"GoCommand", {kC, "#go n", kD}, {{48, 1}, {0, 5}, {50, 1}}},
        // The object is gone after #die.
        ProgramCase{"Die", {kC, "#die", kD}, {{48, 1}}}),
    [](const testing::TestParamInfo<ProgramCase>& info) { return std::string(info.param.name); });

// The lines the notes name and what they say, one of each kind.
TEST(PlayAsGame, NotesWhatTheModelCannotKnowOrTheGameStopsAt) {
    struct Case {
        std::vector<std::string> lines;
        ProgramNote::Kind kind;
        size_t line;
        const char* word;
    };
    const std::vector<Case> cases = {
        {{kC, "#foo", kD}, ProgramNote::kBadCommand, 1, "FOO"},
        {{kC, "/up"}, ProgramNote::kBadDirection, 1, "UP"},
        {{kC, "Hello", "World", kD}, ProgramNote::kWindow, 1, ""},
        // an empty line after a text line is a line of the window too
        {{kC, "Hello", "", kD}, ProgramNote::kWindow, 1, ""},
        {{kC, "/i", "/n", kD}, ProgramNote::kAssumedMove, 2, "/N"},
        // the direction is the one on the line, idle too, after a turning word
        {{kC, "#go idle", kD}, ProgramNote::kAssumedMove, 1, "#GO IDLE"},
        {{kC, "#try cw i", kD}, ProgramNote::kAssumedMove, 1, "#TRY I"},
        {{kC, "#if blocked n play d"}, ProgramNote::kAssumedIf, 1, "BLOCKED"},
        {{kC, "#end", kD}, ProgramNote::kEnd, 1, ""},
        {{kC, "#become boulder"}, ProgramNote::kObjectGone, 1, "BECOME"},
        {{kC, "#bind other"}, ProgramNote::kUnknownCode, 1, "BIND"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines[1]);
        const GameRun run = PlayAsGame(c.lines);
        ASSERT_EQ(run.notes.size(), 1u);
        EXPECT_EQ(run.notes[0].kind, c.kind);
        EXPECT_EQ(run.notes[0].line, c.line);
        EXPECT_EQ(run.notes[0].word, c.word);
    }
    // One text line in a turn goes to the message bar: nothing to note.
    EXPECT_TRUE(PlayAsGame({kC, "Hello", "/i", "World", kD}).notes.empty());
}

TEST(PlayAsGame, SaysWhereAProgramLoopsAndHowLongAPassLasts) {
    // The label is reached on tick 0, the jump back runs on the third turn.
    const GameRun run = PlayAsGame({kC, ":top", kD, "/i", "/i", "#top", "#PLAY te"});
    EXPECT_TRUE(run.loop.loops);
    EXPECT_EQ(run.loop.fromLine, 5u);
    EXPECT_EQ(run.loop.toLine, 1u);
    EXPECT_EQ(run.loop.ticks, 12u);
    // The first pass ends at the jump: the E after it never runs.
    EXPECT_EQ(run.fates[6].kind, LineFate::kNotRun);

    EXPECT_FALSE(PlayAsGame({kC, "#skip", ":skip", kD}).loop.loops);
}

TEST(PlayAsGame, GameSpeedSetsTheTimerTicksOfAGameTick) {
    const std::vector<std::pair<int32_t, int32_t>> speeds = {{1, 1}, {3, 1}, {4, 2},
                                                             {6, 2}, {7, 3}, {9, 3}};
    for (const auto& [speed, ticks] : speeds) {
        EXPECT_EQ(TimerTicksPerGameTick(speed), ticks) << speed;
    }
    GameSettings slow;
    slow.timerTicksPerGameTick = TimerTicksPerGameTick(9);
    // One idle turn at cycle 3 is 9 timer ticks.
    EXPECT_EQ(PlayAsGame({kC, "/i", kD}, slow).timeline.events,
              (std::vector<TimedEvent>{{48, 1}, {0, 8}, {50, 1}}));
}

} // namespace
