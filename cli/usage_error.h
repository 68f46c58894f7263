// What every batch command does with arguments it cannot take.
#pragma once

#include <ostream>
#include <string>

// Prints one line naming the problem and gives the usage-error exit status.
inline int UsageError(const std::string& problem, std::ostream& err) {
    err << "Orlano: " << problem << " (see Orlano --help)\n";
    return 2;
}

// An argument that looks like an option ("-x", "--x"); "-" alone is a name.
inline bool IsOption(const std::string& arg) {
    return arg.size() > 1 && arg[0] == '-';
}
