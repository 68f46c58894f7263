// The ticker program as a function: arguments in, output file and exit status out.
#pragma once

#include <ostream>

inline constexpr int kTickerExitFailure = -1; // the shell sees 255

// Reads argv[1], writes argv[1] + ".tik" and returns the exit status; reports a failure as one
// line on err. Further arguments are ignored.
int RunTicker(int argc, const char* const* argv, std::ostream& err);
