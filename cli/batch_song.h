// How every batch command gets its song: one load, one module index.
#pragma once

#include "song/song_document.h"
#include "sound/game_program.h"

#include <memory>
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

// The export as the user pastes it, as the game model reads it: each module
// of the song order once, laid end to end by the order, so the program's
// text is never built whole. A line holding a line end (no song file gives
// one) is split as the pasted text would be, with SplitLines.
std::unique_ptr<PieceProgram> ProgramOfSong(const std::vector<int32_t>& order,
                                            const ModuleIndex& modules);
