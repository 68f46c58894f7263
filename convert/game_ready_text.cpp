#include "convert/game_ready_text.h"

#include "song/song_file.h"
#include "sound/music.h"

GameReadyText SongGameReadyText(const Song& song, const std::vector<int32_t>& order,
                                const GameReadyOptions& options) {
    // Through the export's own bytes, so that a line holding a line end is
    // split exactly as the pasted export would be.
    return MakeGameReady(SplitLines(FormatExport(song, order)), options);
}
