// What every batch command does with arguments it cannot take.
#pragma once

#include "fileio/file_io.h"

#include <optional>
#include <ostream>
#include <string>

// Prints one line naming the problem and gives the usage-error exit status.
inline int UsageError(const std::string& problem, std::ostream& err) {
    err << "Orlano: " << problem << " (see Orlano --help)\n";
    return 2;
}

// Refuses to write `output` when it is `input` itself, however it is spelt or linked: prints
// one line naming both and gives true.
inline bool RefuseOutputOverInput(const std::string& input, const std::string& output,
                                  std::ostream& err) {
    if (!SameFile(input, output)) {
        return false;
    }
    err << "Orlano: " << output << ": is the same file as " << input
        << "; the output needs a name of its own\n";
    return true;
}

// Passes on a note a successful write left (a hard link that keeps the old contents).
inline void PrintWarning(const std::string& warning, std::ostream& err) {
    if (!warning.empty()) {
        err << "Orlano: warning: " << warning << '\n';
    }
}

// A whole decimal number from `low` to `high` with nothing else in the word, or nullopt.
// Six digits at most: no option of the commands needs more, and the value cannot overflow.
inline std::optional<int> WholeNumberIn(const std::string& text, int low, int high) {
    if (text.empty() || text.size() > 6) {
        return std::nullopt;
    }
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
    }
    if (value < low || value > high) {
        return std::nullopt;
    }
    return value;
}

// An argument that looks like an option ("-x", "--x"); "-" alone is a name.
inline bool IsOption(const std::string& arg) {
    return arg.size() > 1 && arg[0] == '-';
}
