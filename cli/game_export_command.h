// The game-ready export of the command line: --export-game.
#pragma once

#include <ostream>
#include <string>
#include <vector>

// args are the words after "--export-game": SONG OUT [--cycle N] [--end].
// Gives the exit status.
int RunExportGameCommand(const std::vector<std::string>& args, std::ostream& out,
                         std::ostream& err);
