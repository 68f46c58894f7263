/*
 * Checks the undo history on in-memory lists and a song, without a window. Each test changes the
 * lists or the song, captures them as a state, and hands that state to the history either as a
 * named step (Record) or as part of the present one (Fold). Undo and Redo give back whole states,
 * which are compared with what was captured. The history does not write to the lists or the song,
 * so a test that goes on after an undo sets them itself. The last test checks that successive
 * states share their unchanged parts.
 */
#include "editor/undo_history.h"

#include "song/list_widget.h"
#include "song/song.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

using Texts = std::vector<std::string>;

// The window's lists and song, in memory.
class UndoHistoryTest : public testing::Test {
protected:
    // Index -1 adds at the end, so the list ends up in the order of `texts`.
    static void Fill(MemoryListWidget& list, const Texts& texts) {
        EmptyList(list);
        for (const std::string& text : texts) {
            list.InsertString(-1, text);
        }
    }
    // Module 1 holds `lines`; the sequence list shows them.
    void Start(const Texts& lines) {
        Fill(songList, {"01"});
        Fill(moduleList, {"01"});
        Fill(sequence, lines);
        // The module takes the lines before the first capture, so the starting state has the same
        // lines in the sequence list and in module 1.
        song.modules.First<ModuleBucket>()->TakeLines(sequence);
        history.Reset(Capture());
    }
    EditorState Capture(EditorView view = {}) {
        return history.Capture(songList, moduleList, sequence, song, std::move(view));
    }
    // `k` counts from 0, so module "01" is 0.
    static Texts Module(const EditorState& state, size_t k) {
        return (*state.song)[k].lines->Texts();
    }
    // Chunks of `after` that `before` does not hold.
    static size_t NewChunks(const KeptLines& before, const KeptLines& after) {
        // Chunks are compared by address and not by text: a copy with equal lines counts as new,
        // since it shares no storage.
        const std::set<const LineChunk*> old = [&] {
            std::set<const LineChunk*> s;
            for (const auto& c : before->Chunks()) {
                s.insert(c.get());
            }
            return s;
        }();
        size_t fresh = 0;
        for (const auto& c : after->Chunks()) {
            fresh += old.count(c.get()) == 0 ? 1 : 0;
        }
        return fresh;
    }
    static Texts Numbered(size_t n, const std::string& stem = "#PLAY c") {
        Texts texts;
        for (size_t i = 0; i < n; ++i) {
            texts.push_back(stem + std::to_string(i));
        }
        return texts;
    }

    MemoryListWidget songList, moduleList, sequence;
    Song song;
    UndoHistory history;
};

TEST_F(UndoHistoryTest, UndoAndRedoGiveBackEveryStateExactly) {
    Start({"#PLAY a", "#PLAY b"});
    EditorView typed;
    typed.box = "cde";
    typed.lineInEdit = {1, "cde", "#PLAY b", "b"};
    typed.sequenceSelection = 1;
    Fill(sequence, {"#PLAY a", "#PLAY cde"});
    history.Record("Typing", Capture(typed));
    Fill(sequence, {"#PLAY cde", "#PLAY a"});
    history.Record("Move Up", Capture());

    EXPECT_EQ(history.UndoName(), "Move Up");
    EXPECT_FALSE(history.CanRedo());
    const EditorState& afterTyping = history.Undo();
    EXPECT_EQ(afterTyping.sequenceList->Texts(), (Texts{"#PLAY a", "#PLAY cde"}));
    EXPECT_EQ(afterTyping.view, typed);
    EXPECT_EQ(history.RedoName(), "Move Up");
    const EditorState& start = history.Undo();
    EXPECT_EQ(start.sequenceList->Texts(), (Texts{"#PLAY a", "#PLAY b"}));
    EXPECT_EQ(start.view, EditorView{});
    EXPECT_FALSE(history.CanUndo());
    EXPECT_EQ(history.UndoName(), "");
    // Both steps are undone by now: the first Redo returns to the typing, the second to the move.
    history.Redo();
    EXPECT_EQ(history.Redo().sequenceList->Texts(), (Texts{"#PLAY cde", "#PLAY a"}));
    EXPECT_FALSE(history.CanRedo());
}

// A capture equal to the present state adds no step. A real change after an undo takes the place
// of the undone step, so the count ends at 1 and not 2.
TEST_F(UndoHistoryTest, NothingChangedIsNoStepAndANewStepEndsTheRedo) {
    Start({"#PLAY a"});
    history.Record("Move Up", Capture());
    EXPECT_EQ(history.Steps(), 0u);
    Fill(sequence, {"#PLAY a", "#PLAY s."});
    history.Record("New Line", Capture());
    history.Undo();
    Fill(sequence, {"#PLAY a", "#PLAY s.", "#PLAY s."});
    history.Record("New Line", Capture());
    EXPECT_FALSE(history.CanRedo());
    EXPECT_EQ(history.Steps(), 1u);
}

TEST_F(UndoHistoryTest, WhatAFoldChangesJoinsTheStepBeforeIt) {
    Start({"#PLAY a", "#PLAY b"});
    Fill(sequence, {"#PLAY b", "#PLAY a"});
    history.Record("Move Down", Capture());
    // Showing another module stores the list into module 1 and shows module 2.
    song.modules.First<ModuleBucket>()->TakeLines(sequence);
    Fill(moduleList, {"01", "02"});
    Fill(sequence, {"#PLAY s."});
    EditorView other;
    other.moduleSelection = 1;
    other.shownModule = 1;
    // Fold puts this state in place of the present one without adding a step, so the single undo
    // below passes over both the module change and the Move Down.
    history.Fold(Capture(other));
    EXPECT_EQ(history.Steps(), 1u);
    EXPECT_EQ(history.Current().view, other);

    const EditorState& before = history.Undo();
    EXPECT_EQ(before.sequenceList->Texts(), (Texts{"#PLAY a", "#PLAY b"}));
    EXPECT_EQ(Module(before, 0), (Texts{"#PLAY a", "#PLAY b"}));
    EXPECT_EQ(before.moduleList->Texts(), (Texts{"01"}));
    // A selection alone keeps the redo; it is the view undo comes back to.
    EditorView selected;
    // The lists and module 1 are first set back to the undone state, so the selection is the only
    // difference when folding. Any other difference would be a change of content and not a
    // selection alone.
    selected.sequenceSelection = 1;
    Fill(sequence, {"#PLAY a", "#PLAY b"});
    Fill(moduleList, {"01"});
    song.modules.First<ModuleBucket>()->TakeLines(sequence);
    history.Fold(Capture(selected));
    ASSERT_TRUE(history.CanRedo());
    EXPECT_EQ(history.Redo().sequenceList->Texts(), (Texts{"#PLAY s."}));
    // Undo comes back to the view folded in last, not to the one captured at the start.
    EXPECT_EQ(history.Undo().view, selected);
}

// The 150 steps follow the starting state "0". With the last 100 kept, undoing them all ends at
// 150 - 100 = 50.
TEST_F(UndoHistoryTest, KeepsTheLastHundredSteps) {
    Start({"#PLAY 0"});
    for (int i = 1; i <= 150; ++i) {
        Fill(sequence, {"#PLAY " + std::to_string(i)});
        history.Record("Typing", Capture());
    }
    EXPECT_EQ(history.Steps(), kUndoSteps);
    while (history.CanUndo()) {
        history.Undo();
    }
    EXPECT_EQ(history.Current().sequenceList->Texts(), (Texts{"#PLAY 50"}));
}

TEST_F(UndoHistoryTest, AStateSharesWhatDidNotChange) {
    Start(Numbered(5000));
    // A copy and not a reference, since Current() gives another state once the edit is recorded.
    const EditorState start = history.Current();
    // The sequence list and the module it shows are one object.
    EXPECT_EQ(start.sequenceList, (*start.song)[0].lines);

    // One line changed, one inserted, one deleted: only the chunks around them are new.
    Texts lines = Numbered(5000);
    lines[2500] = "#PLAY changed";
    lines.insert(lines.begin() + 100, "#PLAY inserted");
    // The insertion moved the later lines down by one, so this removes the line that was number
    // 3999, and 5000 lines remain.
    lines.erase(lines.begin() + 4000);
    Fill(sequence, lines);
    history.Record("Typing", Capture());
    const EditorState& edited = history.Current();
    EXPECT_EQ(edited.sequenceList->Texts(), lines);
    // Room for two new chunks for each of the three edits.
    EXPECT_LE(NewChunks(start.sequenceList, edited.sequenceList), 6u);
    // Over 50 chunks for 5000 lines means fewer than 100 lines in each on average. Without this, a
    // list kept as one big chunk would pass the check above.
    EXPECT_GT(edited.sequenceList->Chunks().size(), 50u); // chunks of tens of lines
    EXPECT_EQ(edited.songList, start.songList);
    EXPECT_EQ(edited.moduleList, start.moduleList);
    // Only the sequence list was edited; module 1 still has its old lines until TakeLines is
    // called.
    EXPECT_EQ(edited.song, start.song) << "the model did not change";

    // Storing the list into the module makes the module the list's object.
    song.modules.First<ModuleBucket>()->TakeLines(sequence);
    history.Fold(Capture());
    EXPECT_EQ((*history.Current().song)[0].lines, history.Current().sequenceList);
    EXPECT_EQ(Module(history.Undo(), 0), Numbered(5000));
}

} // namespace
