// The world commands of the command line: --world lists a ZZT world's boards
// and named objects, --into-world puts a song into an object's program,
// --from-world takes an object's music out into a song file.
#pragma once

#include "song_file.h"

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
std::optional<std::string> SongProgramLines(const SongFileContents& song, int cycle,
                                            std::string& error, int startCycle = 3);
