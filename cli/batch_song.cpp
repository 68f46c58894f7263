/*
 * Gives batch commands a song or a printed error.
 */
#include "cli/batch_song.h"

#include "cli/usage_error.h"
#include "song/song_file.h"

std::optional<BatchSong> LoadBatchSong(const std::string& path, std::ostream& err) {
    std::string error;
    // The string argument selects the overload from song/song_file.h, so this does not call
    // itself.
    std::optional<BatchSong> song = LoadBatchSong(path, error);
    if (!song) {
        PrintError(error, err);
    }
    return song;
}

std::optional<BatchSong> LoadSongToWrite(const std::string& songPath, const std::string& outPath,
                                         std::ostream& err) {
    // Checked first, so a refused command loads nothing.
    if (RefuseOutputOverInput(songPath, outPath, err)) {
        return std::nullopt;
    }
    return LoadBatchSong(songPath, err);
}
