#include "cli/batch_song.h"

#include "song/song_file.h"

std::optional<BatchSong> LoadBatchSong(const std::string& path, std::ostream& err) {
    std::string error;
    std::optional<SongDocument> document = LoadSongFile(path, error);
    if (!document) {
        err << "Orlano: " << error << '\n';
        return std::nullopt;
    }
    return BatchSong(std::move(*document));
}
