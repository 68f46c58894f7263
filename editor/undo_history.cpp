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

// The chunks of the state before a capture, indexed only when a list turns
// out to differ from the one it is compared with (most do not).
class LazyIndex {
public:
    explicit LazyIndex(const EditorState& before) : before_(before) {}
    ChunkIndex& Get() {
        if (!built_) {
            built_ = true;
            for (const KeptLines* lines :
                 {&before_.songList, &before_.moduleList, &before_.sequenceList}) {
                IndexLines(index_, *lines);
            }
            if (before_.song != nullptr) {
                for (const KeptModule& module : *before_.song) {
                    IndexLines(index_, module.lines);
                }
            }
        }
        return index_;
    }

private:
    const EditorState& before_;
    ChunkIndex index_;
    bool built_ = false;
};

// Cuts lines into chunks, taking each chunk from the index when it is there.
// While the lines are those of `hint`, it only compares them: a list that did
// not change costs one pass over its bytes and gives back the hint itself.
class LineKeeper {
public:
    LineKeeper(LazyIndex& index, const KeptLines& hint) : index_(index), hint_(hint) {
        matching_ = hint_ != nullptr;
    }

    void Add(std::string_view line) {
        if (matching_) {
            const auto& chunks = hint_->Chunks();
            if (chunk_at_ < chunks.size() && chunks[chunk_at_]->Line(line_at_) == line) {
                if (++line_at_ == chunks[chunk_at_]->Count()) {
                    ++chunk_at_;
                    line_at_ = 0;
                }
                return;
            }
            Diverge();
        }
        Build(line);
    }

    // The lines added, as the first of `others` that holds the same chunks
    // (no new table).
    KeptLines Finish(std::initializer_list<const KeptLines*> others = {}) {
        if (matching_ && chunk_at_ == hint_->Chunks().size()) {
            return hint_;
        }
        if (matching_) {
            Diverge(); // the hint goes on past the lines added
        }
        Cut();
        for (const KeptLines* other : others) {
            if (*other != nullptr && (*other)->SameChunks(lines_)) {
                return *other;
            }
        }
        lines_.chunks_.shrink_to_fit(); // the table is kept: no room to grow in it
        return std::make_shared<const SharedLines>(std::move(lines_));
    }

private:
    // The lines so far were the hint's: its whole chunks are taken as they
    // are, the lines of the one begun are cut again.
    void Diverge() {
        matching_ = false;
        const auto& chunks = hint_->Chunks();
        lines_.chunks_.reserve(chunks.size() + 4);
        for (size_t c = 0; c < chunk_at_; ++c) {
            lines_.chunks_.push_back(chunks[c]);
            lines_.count_ += chunks[c]->Count();
        }
        for (size_t i = 0; i < line_at_; ++i) {
            Build(chunks[chunk_at_]->Line(i));
        }
    }

    void Build(std::string_view line) {
        const size_t hash = std::hash<std::string_view>{}(line);
        chunk_.bytes.append(line);
        chunk_.ends.push_back(static_cast<uint32_t>(chunk_.bytes.size()));
        chunk_.hash = Mix(chunk_.hash, hash);
        const size_t n = chunk_.ends.size();
        if (n == kMaxChunk || (n >= kMinChunk && (hash & kCutMask) == 0)) {
            Cut();
        }
    }

    void Cut() {
        if (chunk_.ends.empty()) {
            return;
        }
        lines_.count_ += chunk_.ends.size();
        ChunkIndex& index = index_.Get();
        const auto [first, last] = index.equal_range(chunk_.hash);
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
        index.emplace(made->hash, made);
        lines_.chunks_.push_back(std::move(made));
        chunk_ = LineChunk();
    }

    LazyIndex& index_;
    const KeptLines& hint_;
    bool matching_ = false;
    size_t chunk_at_ = 0; // where the comparison with the hint is
    size_t line_at_ = 0;
    SharedLines lines_;
    LineChunk chunk_;
};

namespace {

KeptLines KeepList(LazyIndex& index, const ListWidget& list, const KeptLines& hint,
                   std::initializer_list<const KeptLines*> others = {}) {
    LineKeeper keeper(index, hint);
    std::string text;
    for (int32_t i = 0; i < list.GetCount(); ++i) {
        list.GetText(i, text);
        keeper.Add(text);
    }
    return keeper.Finish(others);
}

// The module of the state before that a module now at `at` most likely was:
// the one at the same place, or one place off (a module made or deleted).
const KeptLines* ModuleHint(const std::vector<KeptModule>* before, size_t at, int32_t number) {
    if (before == nullptr) {
        return nullptr;
    }
    for (size_t k : {at, at + 1, at - 1}) {
        if (k < before->size() && (*before)[k].number == number) {
            return &(*before)[k].lines;
        }
    }
    return nullptr;
}

} // namespace

EditorState UndoHistory::Capture(const ListWidget& songList, const ListWidget& moduleList,
                                 const ListWidget& sequenceList, const Song& song,
                                 EditorView view) {
    static const EditorState kNothing;
    const EditorState& before = states_.empty() ? kNothing : Current();
    LazyIndex index(before);

    EditorState state;
    state.view = std::move(view);
    state.songList = KeepList(index, songList, before.songList);
    state.moduleList = KeepList(index, moduleList, before.moduleList);

    std::vector<KeptModule> modules;
    modules.reserve(before.song != nullptr ? before.song->size() : 1);
    size_t at = 0;
    static const KeptLines kNoHint;
    for (const ModuleBucket& module : Buckets<const ModuleBucket>(song.modules)) {
        const KeptLines* hint = ModuleHint(before.song.get(), at, module.number);
        LineKeeper keeper(index, hint != nullptr ? *hint : kNoHint);
        for (const LineBucket& line : Buckets<const LineBucket>(*module.lines)) {
            keeper.Add(line.text);
        }
        // A module that took the sequence list's lines takes its object too.
        modules.push_back({module.number, keeper.Finish({&before.sequenceList})});
        ++at;
    }
    if (before.song != nullptr && *before.song == modules) {
        state.song = before.song;
    } else {
        state.song = std::make_shared<const std::vector<KeptModule>>(std::move(modules));
    }

    // The sequence list holds what it held a moment ago, or what the module
    // it now shows holds.
    const KeptLines* shown = &kNoHint;
    const int32_t row = state.view.shownModule;
    if (row >= 0 && row < moduleList.GetCount()) {
        const int32_t number = LeadingNumber(TextAt(moduleList, row));
        for (const KeptModule& module : *state.song) {
            if (module.number == number) {
                shown = &module.lines;
                break;
            }
        }
    }
    const bool showsModule = *shown != nullptr &&
                             (*shown)->Count() == static_cast<size_t>(sequenceList.GetCount()) &&
                             *shown != before.sequenceList;
    state.sequenceList = KeepList(index, sequenceList, showsModule ? *shown : before.sequenceList,
                                  {&before.sequenceList, shown});
    if (state.sequenceList != before.sequenceList && state.sequenceList != *shown) {
        for (const KeptModule& module : *state.song) {
            if (module.lines->SameChunks(*state.sequenceList)) {
                state.sequenceList = module.lines; // a list of no module shown, as it was stored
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
