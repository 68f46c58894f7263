// A song and a ZZT world: the world file read and listed, a song put into
// one object's program as its game-ready text, one object's music taken out
// as a song. --world, --into-world, --from-world and the window's "Put into
// a world" and "Take from a world" all run these steps, which take and give
// values and messages (never a file name they were not given).
#pragma once

#include "song/song.h"
#include "song/song_document.h"
#include "world/world_file.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// A world file read and checked, with the bytes its map points into (the
// map is valid for exactly these bytes).
struct LoadedWorld {
    std::string bytes;
    World world;
};

// Reads and checks the world file at `path`. On failure gives nullopt and
// sets `error` to one line naming the file and the problem.
std::optional<LoadedWorld> LoadWorldFile(const std::string& path, std::string& error);

// One line of the listing --world prints.
struct WorldListLine {
    std::string text; // without the line end; names and titles in code page 437
    int board = -1;   // the board the line is about; -1 on the world's own line
    int stat = -1;    // the named object's stat; -1 on a board's or the world's line
};

// The listing of a world as --world prints it: the world's line (naming it
// `path`), then each board's line followed by a line for each named object
// on it.
std::vector<WorldListLine> WorldListing(const std::string& path, const LoadedWorld& loaded);

// What the caller can offer when a put is refused.
enum class WorldPutHint {
    kNone,
    kUnshare, // other stats run its code: giving it its own code would do
};

// A song put into one stat's program, or why not.
struct WorldPut {
    // Empty on success; else the problem, without a file name.
    std::string error;
    bool songRefused = false; // the song's text is at fault, not the world
    WorldPutHint hint = WorldPutHint::kNone;
    std::string bytes;    // the whole world file with the new program
    bool changed = false; // bytes differ from the world's
    // "board 1, @Piano (stat 1 at (10,5)): 6 lines, 66 bytes of code at
    // cycle 3; the board is 385 of 20,000 bytes", as --into-world tells it.
    std::string summary;
    std::string note; // a program longer than the game's editor keeps; else empty
    // Song entries that name missing modules (MissingModuleWarnings).
    std::vector<std::string> warnings;
};

// `board` and `stat` are as the listing of `loaded` names them.
//
// Makes the program of stat `stat` on board `board` its "@NAME" line as it
// stands and the song's game-ready text at `cycle`, or at the
// stat's own cycle without one. Refused, with `error` set and nothing else
// made: a stat of cycle 0 (the game never runs it), a song with no music or one the text
// cannot promise, shared code under SharedCode::kRefuse, a board past the game's limit.
WorldPut PutSongIntoWorld(const Song& song, const std::vector<int32_t>& order,
                          const LoadedWorld& loaded, size_t board, int stat,
                          std::optional<int> cycle, SharedCode shared);

// One stat's music taken out as a song, or why not.
struct WorldTake {
    std::string error;      // empty on success; else the world's problem, without a file name
    SongDocument document;  // module 1 holds the lines; the order is {1}
    std::string objectText; // "@Piano on board 1"
    size_t stored = 0;      // lines in module 1
    size_t respaced = 0;    // lines whose spacing was made single
    // Program lines (1 is the "@name" line) left out: a word in them begins
    // with "~!", which would end the line in a song file.
    std::vector<size_t> unstorable;
};

// The #PLAY lines of stat `stat` on board `board` after its "@name" line
// (`allLines`: every line after it), spaced as the song file reads them.
// Refused when no line is left to take.
WorldTake TakeSongFromWorld(const LoadedWorld& loaded, size_t board, int stat, bool allLines);
