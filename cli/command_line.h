// Orlano's command line: the modes that need no window.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

// Runs a batch command (--help, --export SONG OUT, ...) and gives its exit
// status. Gives nullopt when the arguments ask for the window instead: no
// arguments, or one song file to open.
std::optional<int> RunBatchCommand(const std::vector<std::string>& args, std::ostream& out,
                                   std::ostream& err);

// The usage text printed by --help.
std::string UsageText();
