// A song document: what a song file holds, a song and its song order.
#pragma once

#include "song/song.h"

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

// The document owns its song and its order; whoever holds the document owns
// both (the application for the window, a batch command for its run). The
// song sits behind a pointer of its own so that its address stays the same
// when the document moves: g_pSong aliases it.
struct SongDocument {
    // An empty document: a song without modules, an empty order.
    SongDocument() : song(std::make_unique<Song>(Song::NoModules{})) {}
    // A new song, as the window starts with: module 1 holding the default
    // line, played once.
    static SongDocument New() { return SongDocument(std::make_unique<Song>(), {1}); }
    // A document over a song and an order (the loader's result).
    SongDocument(std::unique_ptr<Song> s, std::vector<int32_t> o)
        : song(std::move(s)), order(std::move(o)) {}

    std::unique_ptr<Song> song; // never null
    std::vector<int32_t> order; // module numbers in playing order
};

// The first module of each number in `modules` order, as Song::FindModule
// gives it, found in O(1). Built in one walk of the modules; it points into
// the song, so it holds only while the song's modules stay as they were
// (a loaded song that nothing edits, as in the batch commands).
class ModuleIndex {
public:
    explicit ModuleIndex(const Song& song);

    // The first module with that number, or null.
    const ModuleBucket* Find(int32_t number) const {
        const auto found = first_.find(number);
        return found == first_.end() ? nullptr : found->second;
    }

private:
    std::unordered_map<int32_t, const ModuleBucket*> first_;
};

// A loaded song with its module index, built once at load: the index stays
// right for as long as nothing edits the song, as in the batch commands,
// which never do.
struct BatchSong {
    explicit BatchSong(SongDocument loaded)
        : document(std::move(loaded)), modules(*document.song) {}

    SongDocument document;
    ModuleIndex modules; // first module of each number, as Song::FindModule gives it
};
