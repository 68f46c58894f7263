// How every batch command gets its song: song/'s one load with its module
// index, and the failure printed as the commands print it.
#pragma once

#include "song/song_document.h"

#include <optional>
#include <ostream>
#include <string>

// Loads `path` as the window's Load does (song/song_file.h's LoadBatchSong);
// on failure prints one line naming the file and the problem to `err` and
// gives nullopt.
std::optional<BatchSong> LoadBatchSong(const std::string& path, std::ostream& err);

// The song of a command that writes `outPath` from it: refuses an output that is the song file
// itself (printing one line), then loads the song as LoadBatchSong does.
std::optional<BatchSong> LoadSongToWrite(const std::string& songPath, const std::string& outPath,
                                         std::ostream& err);
