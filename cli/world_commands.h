// The world commands of the command line: --world lists a ZZT world's boards
// and named objects, --into-world puts a song into an object's program,
// --from-world takes an object's music out into a song file. The steps are
// convert/world_songs.h's; these read the arguments and print.
#pragma once

#include <ostream>
#include <string>
#include <vector>

// args are the words after the command name. Each gives an exit status: 0,
// 1 with one line on `err` naming the file and the problem (the world is
// then byte-identical), or 2 for a usage error.
int RunWorldListCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int RunIntoWorldCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int RunFromWorldCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
