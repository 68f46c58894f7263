#include "cli/batch_song.h"

#include "cli/usage_error.h"
#include "song/song_file.h"

std::optional<BatchSong> LoadBatchSong(const std::string& path, std::ostream& err) {
    std::string error;
    std::optional<BatchSong> song = LoadBatchSong(path, error);
    if (!song) {
        PrintError(error, err);
    }
    return song;
}
