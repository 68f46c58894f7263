// The ticker program as a function: arguments in, output file and exit status out.
#pragma once

#include <ostream>
#include <string>
#include <vector>

inline constexpr int kTickerExitFailure = -1; // the shell sees 255
inline constexpr int kTickerUsageError = 2;   // a mistaken --check or --preview command line

// Runs the tool on its arguments (without the program name) and gives the exit status:
//   FILE                     reads FILE, writes FILE + ".tik"; further arguments are ignored,
//                            and every failure is -1 with one line on err;
//   --check FILE.tik         the report of what the game cuts, on out; 1 when the file cannot
//                            be read or is not a ticker file;
//   --preview FILE.tik ...   plays the frames on out (terminal: ANSI at the game's pace);
//   --help                   the usage on out;
//   --version                the version on out.
// Usage errors of --check and --preview give 2.
int RunTicker(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
              bool terminal);
int RunTicker(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
              bool terminal);

// The text --help prints.
std::string TickerUsageText();
