#include "sound/game_program.h"

#include "sound/game_ready.h"
#include "sound/music.h"
#include "sound/play_as_game.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Everything a run tells, as it tells it.
class Record : public GameObserver {
public:
    void Dropped(uint64_t line, uint64_t tick) override { dropped.push_back({line, tick}); }
    void Noted(const ProgramNote& note) override { notes.push_back(note); }
    void Heard(const TimedEvent& event) override { events.push_back(event); }

    std::vector<std::pair<uint64_t, uint64_t>> dropped;
    std::vector<ProgramNote> notes;
    std::vector<TimedEvent> events;
};

struct PieceCase {
    const char* name;
    std::vector<std::vector<std::string>> pieces;
    std::vector<size_t> order;
    GameSettings settings;
};

GameSettings Passes(int32_t passes, int32_t cycle = 3) {
    GameSettings settings;
    settings.passes = passes;
    settings.objectCycle = cycle;
    return settings;
}

const std::string kFull = "#PLAY t" + std::string(120, 'c');

const std::vector<PieceCase> kPieceCases = {
    {"DropsInEveryEntry", {{kFull, "#PLAY tcdefgab", "#PLAY q.c"}}, {0, 0, 0, 0}, {}},
    {"EmptyPiecesAddNothing", {{}, {"#PLAY tc", "/i", "#PLAY td"}}, {0, 1, 0, 1}, {}},
    // The label stands in the second entry; the jump back comes from the third.
    {"LoopAcrossEntries",
     {{"#PLAY tc", "/i"}, {":top", "#PLAY te"}, {"/i", "#top"}},
     {0, 1, 2},
     Passes(3)},
    // The first piece's last CR is the one the label search finds.
    {"LabelRightAfterAnEntry", {{"#go"}, {":go", "#PLAY tg", "#end"}, {"#PLAY ta"}}, {0, 1, 2}, {}},
    {"EndKeepsLaterEntriesFromRunning",
     {{"#PLAY c", "#end"}, {"#PLAY d", "", "#PLAY e"}},
     {1, 0, 1, 1},
     {}},
    // Zapped in one entry, the next entry's label of the same name is found.
    {"ZapAndRestoreAcrossEntries",
     {{":a", "#PLAY tc", "#zap a", "#a"}, {"#restore a", "#a"}},
     {0, 0, 1},
     Passes(2)},
    {"RestartWithNotesAndText",
     {{"@tune", "Hello", "World", "/n", "#if x", "#PLAY " + std::string(40, 'c'), "#restart"}},
     {0},
     Passes(4, 1)},
    {"BadCommandStops", {{"#PLAY tc"}, {"#nowhere", "#PLAY td"}}, {0, 1, 0}, {}},
    // A jump to a label in the line that jumps: run, so it loops at once.
    {"SelfTargetedMessages", {{"#PLAY tc", ":b"}, {"#tune:b", "#all:b", "@x"}}, {0, 1, 1}, {}},
};

class PieceRuns : public testing::TestWithParam<PieceCase> {};

// Laid end to end by an order, the pieces play exactly as the lines they
// make would in one program: the same sound, drops, notes and loop.
TEST_P(PieceRuns, MatchTheWholeProgram) {
    const PieceCase& c = GetParam();
    PieceProgram program;
    std::vector<size_t> ids;
    for (const std::vector<std::string>& piece : c.pieces) {
        ids.push_back(program.AddPiece({piece.begin(), piece.end()}));
    }
    std::vector<std::string> whole;
    for (size_t entry : c.order) {
        program.Append(ids[entry]);
        whole.insert(whole.end(), c.pieces[entry].begin(), c.pieces[entry].end());
    }
    ASSERT_EQ(program.LineCount(), whole.size());

    const GameRun expected = PlayAsGame(whole, c.settings);
    Record record;
    GameModel model(program, c.settings, &record);
    const GameSummary summary = model.Finish();

    EXPECT_EQ(record.events, expected.timeline.events);
    EXPECT_EQ(summary.ticks, expected.timeline.TotalTicks());
    EXPECT_EQ(summary.events, expected.timeline.events.size());
    ASSERT_EQ(record.dropped.size(), expected.dropped.size());
    for (size_t i = 0; i < record.dropped.size(); ++i) {
        const auto line = static_cast<size_t>(expected.dropped[i]);
        EXPECT_EQ(record.dropped[i].first, line);
        EXPECT_EQ(record.dropped[i].second, expected.fates[line].tick);
    }
    EXPECT_EQ(summary.droppedLines, expected.dropped.size());
    ASSERT_EQ(record.notes.size(), expected.notes.size());
    for (size_t i = 0; i < record.notes.size(); ++i) {
        EXPECT_EQ(record.notes[i].kind, expected.notes[i].kind) << i;
        EXPECT_EQ(record.notes[i].line, expected.notes[i].line) << i;
        EXPECT_EQ(record.notes[i].word, expected.notes[i].word) << i;
        EXPECT_EQ(record.notes[i].tick, expected.notes[i].tick) << i;
    }
    EXPECT_EQ(summary.loop.loops, expected.loop.loops);
    EXPECT_EQ(summary.loop.fromLine, expected.loop.fromLine);
    EXPECT_EQ(summary.loop.toLine, expected.loop.toLine);
    EXPECT_EQ(summary.loop.ticks, expected.loop.ticks);
    for (size_t line = 0; line < whole.size(); ++line) {
        uint64_t notRun = 0;
        for (size_t l = line + 1; l < whole.size(); ++l) {
            notRun += expected.fates[l].kind == LineFate::kNotRun ? 1 : 0;
        }
        EXPECT_EQ(model.NotRunAfter(line, whole.size()), notRun) << "after line " << line;
    }

    // Pulled by the synthesizer, the same timeline.
    GameEventSource source(program, c.settings);
    std::vector<TimedEvent> pulled;
    for (TimedEvent e; source.Next(e);) {
        pulled.push_back(e);
    }
    EXPECT_EQ(pulled, expected.timeline.events);
}

INSTANTIATE_TEST_SUITE_P(Songs, PieceRuns, testing::ValuesIn(kPieceCases),
                         [](const testing::TestParamInfo<PieceCase>& info) {
                             return std::string(info.param.name);
                         });

// A jump to the top when the first line is empty, or to a label right after
// it, used to run for ever: the top has always run, so it closes a loop.
TEST(PieceRuns, AJumpToTheTopOverAnEmptyFirstLineLoops) {
    for (const std::vector<std::string>& lines :
         {std::vector<std::string>{"", "#PLAY tc", "#restart"},
          std::vector<std::string>{"", ":a", "#PLAY tc", "#a"}}) {
        const GameRun run = PlayAsGame(lines);
        EXPECT_TRUE(run.loop.loops);
        EXPECT_EQ(run.loop.toLine, 0u);
        EXPECT_EQ(run.timeline.events, WrittenTimeline({"#PLAY tc"}).events);
    }
}

// Silence is skipped, not ticked through, and a silence longer than an
// event can say is told in parts.
TEST(PieceRuns, ALongSilenceIsHeardWhole) {
    PieceProgram program;
    const size_t tune = program.AddPiece({"#PLAY tc"});
    std::vector<std::string_view> waits(1000, "/i");
    const size_t rest = program.AddPiece(waits);
    program.Append(tune);
    for (int i = 0; i < 6000; ++i) {
        program.Append(rest);
    }
    program.Append(tune);
    // At cycle 420 the object runs once a round of the game's tick counter.
    GameSettings slow;
    slow.objectCycle = 420;
    slow.timerTicksPerGameTick = 3;
    Record record;
    const GameSummary summary = GameModel(program, slow, &record).Finish();
    // 6,000,000 turns of 1,260 ticks, less the first note's tick.
    const uint64_t silence = uint64_t{6000000} * 1260 - 1;
    ASSERT_GT(silence, uint64_t{UINT32_MAX});
    EXPECT_EQ(summary.ticks, 1 + silence + 1);
    ASSERT_EQ(record.events.size(), 4u);
    EXPECT_EQ(record.events[1], (TimedEvent{kRestCode, UINT32_MAX}));
    EXPECT_EQ(record.events[2],
              (TimedEvent{kRestCode, static_cast<uint32_t>(silence - UINT32_MAX)}));
}

// Made from lines read once, the game-ready text gives the figures and
// warnings it gives when made from the lines in memory, its lines not kept;
// and those figures are what the game model finds in the kept text.
TEST(GameReadyStreamed, GivesTheFiguresOfTheWholeText) {
    const std::vector<std::vector<std::string>> songs = {
        std::vector<std::string>(20, "#PLAY t" + std::string(35, 'c')),
        {"#PLAY c", "Hello", "World", "#PLAY d", "/n", "#PLAY e"},
        {"#PLAY tc", "/i", "#PLAY td", "#end"},
        // The object sends itself to a label: the check must jump.
        {"#PLAY tc", ":a", "#PLAY td", "#all:a"},
        {"#PLAY c", "#restart"},
    };
    for (const std::vector<std::string>& song : songs) {
        for (int32_t cycle : {1, 3, 5}) {
            GameReadyOptions options;
            options.objectCycle = cycle;
            const GameReadyText whole = MakeGameReady(song, options);
            const GameReadyText streamed =
                MakeGameReady(VectorLineSource(song), options, /*keepLines=*/false);
            SCOPED_TRACE(song[0] + " at cycle " + std::to_string(cycle));
            if (whole.error.empty()) {
                const GameRun run = PlayAsGame(whole.lines);
                EXPECT_EQ(whole.gameTicks, run.timeline.TotalTicks());
                EXPECT_EQ(whole.droppedLines, run.dropped.size());
                EXPECT_EQ(whole.sameAsWritten,
                          run.dropped.empty() &&
                              run.timeline.events == WrittenTimeline(song).events);
            }
            EXPECT_EQ(streamed.error, whole.error);
            EXPECT_TRUE(streamed.lines.empty());
            EXPECT_EQ(streamed.waits, whole.waits);
            EXPECT_EQ(streamed.splitLines, whole.splitLines);
            EXPECT_EQ(streamed.gameTicks, whole.gameTicks);
            EXPECT_EQ(streamed.droppedLines, whole.droppedLines);
            EXPECT_EQ(streamed.sameAsWritten, whole.sameAsWritten);
            ASSERT_EQ(streamed.warnings.size(), whole.warnings.size());
            for (size_t i = 0; i < whole.warnings.size(); ++i) {
                EXPECT_EQ(streamed.warnings[i].line, whole.warnings[i].line);
                EXPECT_EQ(streamed.warnings[i].text, whole.warnings[i].text);
            }
        }
    }
}

} // namespace
