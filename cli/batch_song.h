// How every batch command gets its song: one load, one module index.
#pragma once

#include "song/song_document.h"

#include <optional>
#include <ostream>
#include <string>

// A song file loaded for one command. The index is built once, at load; it
// stays right because no batch command edits the song it loaded.
struct BatchSong {
    explicit BatchSong(SongDocument loaded)
        : document(std::move(loaded)), modules(*document.song) {}

    SongDocument document;
    ModuleIndex modules; // first module of each number, as Song::FindModule gives it
};

// Loads `path` as the window's Load does (LoadSongFile); on failure prints
// one line naming the file and the problem to `err` and gives nullopt.
std::optional<BatchSong> LoadBatchSong(const std::string& path, std::ostream& err);
