// --transpose SEMITONES SONG OUT.ORL [--module N]: a song file with its notes
// moved, as the window's Transpose entries move them.
#pragma once

#include <ostream>
#include <string>
#include <vector>

int RunTransposeCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
