// How every batch command gets its song: song/'s one load with its module
// index, and the failure printed as the commands print it.
#pragma once

#include "song/song_document.h"
#include "sound/game_program.h"

#include <memory>
#include <optional>
#include <ostream>
#include <string>

// Loads `path` as the window's Load does (song/song_file.h's LoadBatchSong);
// on failure prints one line naming the file and the problem to `err` and
// gives nullopt.
std::optional<BatchSong> LoadBatchSong(const std::string& path, std::ostream& err);

// The export as the user pastes it, as the game model reads it: each module
// of the song order once, laid end to end by the order, so the program's
// text is never built whole. A line holding a line end (no song file gives
// one) is split as the pasted text would be, with SplitLines.
std::unique_ptr<PieceProgram> ProgramOfSong(const std::vector<int32_t>& order,
                                            const ModuleIndex& modules);
