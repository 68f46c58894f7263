#include "cli/batch_song.h"

#include "song/song_file.h"

std::optional<BatchSong> LoadBatchSong(const std::string& path, std::ostream& err) {
    std::string error;
    std::optional<BatchSong> song = LoadBatchSong(path, error);
    if (!song) {
        err << "Orlano: " << error << '\n';
    }
    return song;
}
