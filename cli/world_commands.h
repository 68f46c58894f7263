// The world commands of the command line: --world lists a ZZT world's boards
// and named objects, --into-world puts a song into an object's program,
// --from-world takes an object's music out into a song file. The steps they
// are made of (reading a world file, its listing, putting a song into one
// stat, taking one stat's music out) take and give values, so that the
// window can run the same steps.
#pragma once

#include "song/song_file.h"
#include "world/world_file.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

// args are the words after the command name. Each gives an exit status: 0,
// 1 with one line on `err` naming the file and the problem (the world is
// then byte-identical), or 2 for a usage error.
int RunWorldListCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int RunIntoWorldCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int RunFromWorldCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// The lines a song becomes in an object that runs at `cycle`: its game-ready
// text, each line ended by CR LF; --into-world puts "@NAME" before them. On
// refusal (the text cannot promise the music, or the cycle cannot be used)
// gives nullopt and sets `error`. `startCycle` is the cycle the object has in
// the world, which the text must change itself when it is not `cycle`.
std::optional<std::string> SongProgramLines(const Song& song, const std::vector<int32_t>& order,
                                            int cycle, std::string& error, int startCycle = 3);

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
};

// `board` and `stat` are as the listing of `loaded` names them.
//
// Makes the program of stat `stat` on board `board` its "@NAME" line as it
// stands and the song's game-ready text at `cycle`, or at the
// stat's own cycle without one. Refused, with `error` set and nothing else
// made: a stat of cycle 0 (the game never runs it), a song the text cannot promise,
// shared code under SharedCode::kRefuse, a board past the game's limit.
WorldPut PutSongIntoWorld(const Song& song, const std::vector<int32_t>& order,
                          const LoadedWorld& loaded, size_t board, int stat,
                          std::optional<int> cycle, SharedCode shared);

// One stat's music taken out as a song, or why not.
struct WorldTake {
    std::string error;         // empty on success; else the world's problem, without a file name
    SongFileContents contents; // module 1 holds the lines; the order is {1}
    std::string objectText;    // "@Piano on board 1"
    size_t stored = 0;         // lines in module 1
    size_t respaced = 0;       // lines whose spacing was made single
    // Program lines (1 is the "@name" line) left out: a word in them begins
    // with "~!", which would end the line in a song file.
    std::vector<size_t> unstorable;
};

// The #PLAY lines of stat `stat` on board `board` after its "@name" line
// (`allLines`: every line after it), spaced as the song file reads them.
// Refused when no line is left to take.
WorldTake TakeSongFromWorld(const LoadedWorld& loaded, size_t board, int stat, bool allLines);
