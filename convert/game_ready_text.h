// The game-ready text of a song: its export made ready to paste into one
// object (sound/game_ready.h). --export-game, --into-world and the window's
// "Export for the game" and "Put into a world" all write this one text.
#pragma once

#include "song/song.h"
#include "sound/game_ready.h"

#include <cstdint>
#include <string>
#include <vector>

// The game-ready text of the song's export in `order`, the lines the export
// file would hold. A refusal is in the text's `error`, which names an export
// line: callers tell it as "export " + error.
GameReadyText SongGameReadyText(const Song& song, const std::vector<int32_t>& order,
                                const GameReadyOptions& options = {});

// One line per song entry that names a module the song does not have, as
// --analyze words it: "song entry 2 names module 7, which does not exist:
// the export has nothing for it".
std::vector<std::string> MissingModuleWarnings(const Song& song, const std::vector<int32_t>& order);

// Why the song has no music to put into an object (an empty song order,
// entries that name only missing modules, modules without a #PLAY line);
// empty when it has some. An object given
// such a program would keep only its name line.
std::string NoMusicProblem(const Song& song, const std::vector<int32_t>& order);
