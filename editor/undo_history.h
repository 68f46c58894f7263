// The window's undo history: the states the window went through, each kept
// whole (the three lists, the song's modules, the selections, the line in
// edit and the box) and put back exactly on undo and redo.
//
// A state is cheap because it shares with its neighbours everything that did
// not change. Every list of lines is cut into chunks where its content says
// (after a line whose hash ends in five zero bits, at least 8 and at most 64
// lines a chunk), so an edit, an insertion or a deletion changes only the
// chunk around it and the cuts elsewhere fall on the same lines as before;
// a new state takes every chunk whose lines the state before it already held
// (found by hash, compared by content), and a list or a module whose chunks
// are all the same is the very same object as before.
//
// The bound, per step: the view (selections, the line in edit, the box: a
// few hundred bytes), a table of 16 bytes per chunk (one per 40 lines on
// average) for each list or module the step changed, the chunks it changed
// (up to 64 lines around each change) and 24 bytes per module when the
// song's modules changed. A hundred one-line edits in a module of N lines of
// L bytes thus cost about 100 * (N * 16 / 40 + 40 * L) bytes beside the
// song's own N * L: 1.85 times the song file, measured, for one module of
// 20,000 lines of 30 bytes, and 0.4 times for 500 modules of 40 lines. A
// step that rewrites a whole module or song (Load, an import, transposing)
// keeps one copy of what it replaced. editor/bench/undo_bench.cpp measures it.
#pragma once

#include "editor/line_editor.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class GLList;
class ListWidget;
class Song;

// The steps the history keeps; older ones are let go.
inline constexpr size_t kUndoSteps = 100;

// Up to 64 lines' texts, end to end; never changed once made.
struct LineChunk {
    std::string bytes;
    std::vector<uint32_t> ends; // where each line ends in `bytes`
    size_t hash = 0;

    size_t Count() const { return ends.size(); }
    std::string_view Line(size_t i) const;
    bool SameLines(const LineChunk& other) const {
        return ends == other.ends && bytes == other.bytes;
    }
};

// A list of lines as the history keeps it.
class SharedLines {
public:
    size_t Count() const { return count_; }
    std::vector<std::string> Texts() const;
    // Calls `visit(line)` for each line in order.
    template <class Visit> void ForEach(Visit&& visit) const {
        for (const auto& chunk : chunks_) {
            for (size_t i = 0; i < chunk->Count(); ++i) {
                visit(chunk->Line(i));
            }
        }
    }
    // The same chunks: the same lines, shared.
    bool SameChunks(const SharedLines& other) const { return chunks_ == other.chunks_; }
    const std::vector<std::shared_ptr<const LineChunk>>& Chunks() const { return chunks_; }

private:
    friend class LineKeeper;
    std::vector<std::shared_ptr<const LineChunk>> chunks_;
    size_t count_ = 0;
};
using KeptLines = std::shared_ptr<const SharedLines>;

// One module of the song: its number and its lines, in `modules` order.
struct KeptModule {
    int32_t number = 0;
    KeptLines lines;
    bool operator==(const KeptModule& other) const {
        return number == other.number && lines == other.lines;
    }
};
using KeptSong = std::shared_ptr<const std::vector<KeptModule>>;

// The small part of a state, kept whole.
struct EditorView {
    int32_t songSelection = -1;
    int32_t moduleSelection = -1;
    int32_t sequenceSelection = -1;
    int32_t shownModule = -1; // the module list's entry whose lines the sequence list shows
    LineEditor::Memo lineInEdit;
    std::string box;      // the edit box's text, typed or not
    std::string songFile; // the file Save proposes
    bool operator==(const EditorView&) const = default;
};

struct EditorState {
    KeptLines songList;
    KeptLines moduleList;
    KeptLines sequenceList;
    KeptSong song;
    EditorView view;

    // The lists and the song are the same objects (the view aside).
    bool SameContent(const EditorState& other) const {
        return songList == other.songList && moduleList == other.moduleList &&
               sequenceList == other.sequenceList && song == other.song;
    }
};

class UndoHistory {
public:
    explicit UndoHistory(size_t maxSteps = kUndoSteps) : maxSteps_(maxSteps) {}

    // The window's state as it stands, sharing what the current state holds.
    EditorState Capture(const ListWidget& songList, const ListWidget& moduleList,
                        const ListWidget& sequenceList, const Song& song, EditorView view);

    // Forgets everything, as when memory ran out: the next state recorded
    // or folded is where the history starts.
    void Clear() {
        states_.clear();
        names_.clear();
        current_ = 0;
    }
    // Forgets every step: `state` is where the history starts.
    void Reset(EditorState state);
    // An editing action ended in `state`: a step named `name` when anything
    // changed. The steps that could be redone are let go.
    void Record(std::string name, EditorState state);
    // An action that edits nothing of its own ended in `state` (a selection,
    // or Save storing the box and the shown module): what changed joins the
    // step that led here, or the starting state. A change of the view alone
    // keeps the steps that could be redone.
    void Fold(EditorState state);

    bool Empty() const { return states_.empty(); }
    const EditorState& Current() const { return states_[current_]; }
    bool CanUndo() const { return current_ > 0; }
    bool CanRedo() const { return current_ + 1 < states_.size(); }
    // The name of the step Undo and Redo would take back or again.
    const std::string& UndoName() const;
    const std::string& RedoName() const;
    // Moves one step back or forward and gives the state to show.
    const EditorState& Undo();
    const EditorState& Redo();

    size_t Steps() const { return states_.empty() ? 0 : states_.size() - 1; }
    // The bytes the kept states take, every shared part counted once.
    size_t Bytes() const;

private:
    size_t maxSteps_;
    std::deque<EditorState> states_;
    std::deque<std::string> names_; // names_[i] leads from states_[i] to states_[i + 1]
    size_t current_ = 0;
};
