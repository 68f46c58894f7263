// The ticker program as a function: arguments in, output file and exit status out.
#pragma once

#include <ostream>

namespace ticker {

constexpr int kExitFailure = -1; // the shell sees 255

// Reads args[1], writes args[1] + ".tik" and returns the exit status; reports a failure as one
// line on err. Further arguments are ignored.
int runTicker(int argc, const char* const* argv, std::ostream& err);

} // namespace ticker
