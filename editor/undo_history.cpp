#include "editor/undo_history.h"

#include "song/list_widget.h"
#include "song/song.h"

#include <functional>
#include <initializer_list>
#include <unordered_map>
#include <unordered_set>

namespace {

constexpr size_t kMinChunk = 8;
constexpr size_t kMaxChunk = 64;
constexpr size_t kCutMask = 31; // one line in 32 ends a chunk, past the first 8

using ChunkPtr = std::shared_ptr<const LineChunk>;

// The chunks a capture may share, by hash: those of the current state and
// those the capture has made so far.
using ChunkIndex = std::unordered_multimap<size_t, ChunkPtr>;

void IndexLines(ChunkIndex& index, const KeptLines& lines) {
    if (lines == nullptr) {
        return;
    }
    for (const ChunkPtr& chunk : lines->Chunks()) {
        index.emplace(chunk->hash, chunk);
    }
}

size_t Mix(size_t seed, size_t value) {
    return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

} // namespace

std::string_view LineChunk::Line(size_t i) const {
    const uint32_t begin = i == 0 ? 0 : ends[i - 1];
    return std::string_view(bytes).substr(begin, ends[i] - begin);
}

std::vector<std::string> SharedLines::Texts() const {
    std::vector<std::string> texts;
    texts.reserve(count_);
    ForEach([&](std::string_view line) { texts.emplace_back(line); });
    return texts;
}

// Cuts lines into chunks, taking each chunk from the index when it is there.
class LineKeeper {
public:
    explicit LineKeeper(ChunkIndex& index) : index_(index) {}

    void Add(std::string_view line) {
        const size_t hash = std::hash<std::string_view>{}(line);
        chunk_.bytes.append(line);
        chunk_.ends.push_back(static_cast<uint32_t>(chunk_.bytes.size()));
        chunk_.hash = Mix(chunk_.hash, hash);
        const size_t n = chunk_.ends.size();
        if (n == kMaxChunk || (n >= kMinChunk && (hash & kCutMask) == 0)) {
            Cut();
        }
    }

    // The lines added, as the first of `hints` that holds the same chunks
    // (no new table).
    KeptLines Finish(std::initializer_list<const KeptLines*> hints) {
        Cut();
        for (const KeptLines* hint : hints) {
            if (*hint != nullptr && (*hint)->SameChunks(lines_)) {
                return *hint;
            }
        }
        lines_.chunks_.shrink_to_fit(); // the table is kept: no room to grow in it
        return std::make_shared<const SharedLines>(std::move(lines_));
    }

private:
    void Cut() {
        if (chunk_.ends.empty()) {
            return;
        }
        lines_.count_ += chunk_.ends.size();
        const auto [first, last] = index_.equal_range(chunk_.hash);
        for (auto it = first; it != last; ++it) {
            if (it->second->SameLines(chunk_)) {
                lines_.chunks_.push_back(it->second);
                chunk_ = LineChunk();
                return;
            }
        }
        chunk_.bytes.shrink_to_fit();
        chunk_.ends.shrink_to_fit();
        auto made = std::make_shared<const LineChunk>(std::move(chunk_));
        index_.emplace(made->hash, made);
        lines_.chunks_.push_back(std::move(made));
        chunk_ = LineChunk();
    }

    ChunkIndex& index_;
    SharedLines lines_;
    LineChunk chunk_;
};

namespace {

KeptLines KeepList(ChunkIndex& index, const ListWidget& list, const KeptLines& hint) {
    LineKeeper keeper(index);
    std::string text;
    for (int32_t i = 0; i < list.GetCount(); ++i) {
        list.GetText(i, text);
        keeper.Add(text);
    }
    return keeper.Finish({&hint});
}

} // namespace

EditorState UndoHistory::Capture(const ListWidget& songList, const ListWidget& moduleList,
                                 const ListWidget& sequenceList, const Song& song,
                                 EditorView view) {
    static const EditorState kNothing;
    const EditorState& before = states_.empty() ? kNothing : Current();
    ChunkIndex index;
    for (const KeptLines* lines : {&before.songList, &before.moduleList, &before.sequenceList}) {
        IndexLines(index, *lines);
    }
    if (before.song != nullptr) {
        for (const KeptModule& module : *before.song) {
            IndexLines(index, module.lines);
        }
    }

    EditorState state;
    state.view = std::move(view);
    state.songList = KeepList(index, songList, before.songList);
    state.moduleList = KeepList(index, moduleList, before.moduleList);

    std::vector<KeptModule> modules;
    size_t at = 0;
    for (const ModuleBucket& module : Buckets<const ModuleBucket>(song.modules)) {
        LineKeeper keeper(index);
        for (const LineBucket& line : Buckets<const LineBucket>(*module.lines)) {
            keeper.Add(line.text);
        }
        KeptLines hint;
        if (before.song != nullptr && at < before.song->size() &&
            (*before.song)[at].number == module.number) {
            hint = (*before.song)[at].lines;
        }
        // A module that took the sequence list's lines takes its object too.
        modules.push_back({module.number, keeper.Finish({&hint, &before.sequenceList})});
        ++at;
    }
    if (before.song != nullptr && *before.song == modules) {
        state.song = before.song;
    } else {
        state.song = std::make_shared<const std::vector<KeptModule>>(std::move(modules));
    }

    // The sequence list mostly holds what a module holds, or held a moment ago.
    state.sequenceList = KeepList(index, sequenceList, before.sequenceList);
    if (state.sequenceList != before.sequenceList) {
        for (const KeptModule& module : *state.song) {
            if (module.lines->SameChunks(*state.sequenceList)) {
                state.sequenceList = module.lines;
                break;
            }
        }
    }
    return state;
}

void UndoHistory::Reset(EditorState state) {
    states_.clear();
    names_.clear();
    states_.push_back(std::move(state));
    current_ = 0;
}

void UndoHistory::Record(std::string name, EditorState state) {
    if (states_.empty()) {
        Reset(std::move(state));
        return;
    }
    if (state.SameContent(Current()) && state.view == Current().view) {
        return; // nothing changed: no step
    }
    states_.erase(states_.begin() + static_cast<std::ptrdiff_t>(current_) + 1, states_.end());
    names_.erase(names_.begin() + static_cast<std::ptrdiff_t>(current_), names_.end());
    states_.push_back(std::move(state));
    names_.push_back(std::move(name));
    while (names_.size() > maxSteps_) {
        states_.pop_front();
        names_.pop_front();
    }
    current_ = states_.size() - 1;
}

void UndoHistory::Fold(EditorState state) {
    if (states_.empty()) {
        Reset(std::move(state));
        return;
    }
    if (!state.SameContent(Current())) {
        states_.erase(states_.begin() + static_cast<std::ptrdiff_t>(current_) + 1, states_.end());
        names_.erase(names_.begin() + static_cast<std::ptrdiff_t>(current_), names_.end());
    }
    states_[current_] = std::move(state);
}

const std::string& UndoHistory::UndoName() const {
    static const std::string kNone;
    return CanUndo() ? names_[current_ - 1] : kNone;
}

const std::string& UndoHistory::RedoName() const {
    static const std::string kNone;
    return CanRedo() ? names_[current_] : kNone;
}

const EditorState& UndoHistory::Undo() {
    if (CanUndo()) {
        --current_;
    }
    return Current();
}

const EditorState& UndoHistory::Redo() {
    if (CanRedo()) {
        ++current_;
    }
    return Current();
}

size_t UndoHistory::Bytes() const {
    // A shared_ptr's control block, as the standard library lays out
    // make_shared: two counts and a vtable pointer.
    constexpr size_t kControl = 16;
    std::unordered_set<const void*> seen;
    size_t bytes = sizeof(*this);
    auto heap = [](const std::string& s) { return s.capacity() > 15 ? s.capacity() + 1 : 0; };
    auto lines = [&](const KeptLines& kept) {
        if (kept == nullptr || !seen.insert(kept.get()).second) {
            return;
        }
        bytes += kControl + sizeof(SharedLines) +
                 kept->Chunks().capacity() * sizeof(std::shared_ptr<const LineChunk>);
        for (const auto& chunk : kept->Chunks()) {
            if (seen.insert(chunk.get()).second) {
                bytes += kControl + sizeof(LineChunk) + heap(chunk->bytes) +
                         chunk->ends.capacity() * sizeof(uint32_t);
            }
        }
    };
    for (const EditorState& state : states_) {
        bytes += sizeof(EditorState) + heap(state.view.box) + heap(state.view.songFile) +
                 heap(state.view.lineInEdit.line) + heap(state.view.lineInEdit.shownEntry) +
                 heap(state.view.lineInEdit.shownNotes);
        lines(state.songList);
        lines(state.moduleList);
        lines(state.sequenceList);
        if (state.song != nullptr && seen.insert(state.song.get()).second) {
            bytes += kControl + sizeof(std::vector<KeptModule>) +
                     state.song->capacity() * sizeof(KeptModule);
            for (const KeptModule& module : *state.song) {
                lines(module.lines);
            }
        }
    }
    for (const std::string& name : names_) {
        bytes += sizeof(std::string) + heap(name);
    }
    return bytes;
}
