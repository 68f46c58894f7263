// The game-ready text of a song: its export made ready to paste into one
// object (sound/game_ready.h). --export-game, --into-world and the window's
// "Export for the game" and "Put into a world" all write this one text.
#pragma once

#include "song/song.h"
#include "sound/game_ready.h"

#include <cstdint>
#include <vector>

// The game-ready text of the song's export in `order`, the lines the export
// file would hold. A refusal is in the text's `error`, which names an export
// line: callers tell it as "export " + error.
GameReadyText SongGameReadyText(const Song& song, const std::vector<int32_t>& order,
                                const GameReadyOptions& options = {});
