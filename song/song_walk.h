// The one walk of a song as it plays: the song order's entries in turn,
// each with the module it names, as the export takes it (the first module of
// that number, ModuleIndex), or none, and that module's lines. The export,
// the ZZM export, the program the game model runs, the sound as written and
// F5's playback all walk the song this way.
#pragma once

#include "container/glist.h"
#include "song/song.h"
#include "song/song_document.h"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <unordered_map>
#include <vector>

// One song entry as the walk reaches it.
struct SongEntry {
    size_t index = 0;                     // its place in the order, from 0
    int32_t number = 0;                   // the module number it names
    const ModuleBucket* module = nullptr; // null: the song holds no module of that number
    // With a module: which of the walk's distinct modules it is, numbered
    // from 0 in the order the walk first reaches them, and whether it is
    // reached here for the first time. A walker that keeps something per
    // module makes it on the first visit and finds it by `visit` after.
    size_t visit = 0;
    bool firstVisit = false;

    // The module's lines in playing order; none without a module.
    BucketRange<const LineBucket> Lines() const {
        static const GLList kNoLines;
        return Buckets<const LineBucket>(module != nullptr ? *module->lines : kNoLines);
    }
};

// Walks `order` over `modules`, which index the song the order plays:
//     for (const SongEntry& entry : SongWalk(order, modules)) { ... }
// One pass: the walk is used up as it goes. The order, the index and the
// song must outlive it and stay as they are meanwhile.
class SongWalk {
public:
    SongWalk(const std::vector<int32_t>& order, const ModuleIndex& modules)
        : order_(order), modules_(modules) {}
    SongWalk(const SongWalk&) = delete;
    SongWalk& operator=(const SongWalk&) = delete;

    // Moves to the next entry and gives it; null after the last.
    const SongEntry* Next() {
        if (next_ >= order_.size()) {
            return nullptr;
        }
        entry_ = SongEntry{next_, order_[next_], modules_.Find(order_[next_]), 0, false};
        ++next_;
        if (entry_.module != nullptr) {
            const auto [found, added] = visits_.try_emplace(entry_.module, visits_.size());
            entry_.visit = found->second;
            entry_.firstVisit = added;
        }
        return &entry_;
    }

    // Distinct modules reached so far (all of them once the walk is over).
    size_t Visited() const { return visits_.size(); }

    class Iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = SongEntry;
        using difference_type = std::ptrdiff_t;
        using pointer = const SongEntry*;
        using reference = const SongEntry&;

        Iterator() = default;
        const SongEntry& operator*() const { return *at_; }
        const SongEntry* operator->() const { return at_; }
        Iterator& operator++() {
            at_ = walk_->Next();
            return *this;
        }
        bool operator==(const Iterator& other) const { return at_ == other.at_; }

    private:
        friend class SongWalk;
        Iterator(SongWalk* walk, const SongEntry* at) : walk_(walk), at_(at) {}
        SongWalk* walk_ = nullptr;
        const SongEntry* at_ = nullptr;
    };

    // begin() starts the walk, so a walk is walked once.
    Iterator begin() { return Iterator(this, Next()); }
    Iterator end() { return Iterator(this, nullptr); }

private:
    const std::vector<int32_t>& order_;
    const ModuleIndex& modules_;
    size_t next_ = 0;
    SongEntry entry_;
    std::unordered_map<const ModuleBucket*, size_t> visits_;
};
