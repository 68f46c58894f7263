// What every batch command does with arguments it cannot take.
#pragma once

#include "fileio/file_io.h"
#include "fileio/printable.h"

#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

// A path as a message shows it: its control bytes (a newline, an ESC) as \xNN, so that the
// message stays one line.
inline std::string Shown(const std::string& path) {
    return PrintableLine(path);
}

// Prints "Orlano: MESSAGE" as one line, whatever bytes of paths and files it quotes.
inline void PrintError(const std::string& message, std::ostream& err) {
    err << "Orlano: " << PrintableLine(message) << '\n';
}

// Prints one line naming the problem and gives the usage-error exit status.
inline int UsageError(const std::string& problem, std::ostream& err) {
    PrintError(problem + " (see Orlano --help)", err);
    return 2;
}

// Refuses to write `output` when it is `input` itself, however it is spelt or linked: prints
// one line naming both and gives true.
inline bool RefuseOutputOverInput(const std::string& input, const std::string& output,
                                  std::ostream& err) {
    if (!SameFile(input, output)) {
        return false;
    }
    PrintError(output + ": is the same file as " + input + "; the output needs a name of its own",
               err);
    return true;
}

// Passes on a note a successful write left (a hard link that keeps the old contents).
inline void PrintWarning(const std::string& warning, std::ostream& err) {
    if (!warning.empty()) {
        PrintError("warning: " + warning, err);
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

// The word after which every argument is a name, whatever it looks like.
inline constexpr const char* kEndOfOptions = "--";

// Whether args[at] is the "--" after which every argument is a name: if so, appends those
// names to `names`, and the caller's loop ends.
inline bool EndOfOptions(const std::vector<std::string>& args, size_t at,
                         std::vector<std::string>& names) {
    if (args[at] != kEndOfOptions) {
        return false;
    }
    names.insert(names.end(), args.begin() + static_cast<std::ptrdiff_t>(at) + 1, args.end());
    return true;
}

// Refuses an option the command does not take; the message says how to give a file whose name
// begins with '-'.
inline int UnknownOption(const std::string& arg, const std::string& command, std::ostream& err) {
    return UsageError("unknown option " + arg + " for " + command +
                          "; a file name that begins with - goes after --",
                      err);
}

// The names of a command that takes no options: every argument, and after a "--" (left out)
// whatever it looks like. Before it an argument that looks like an option is refused, so that
// "Orlano --export a.orl --help" writes no file called "--help"; gives nullopt and sets
// `status` to the usage error's.
inline std::optional<std::vector<std::string>> NamesOnly(const std::vector<std::string>& args,
                                                         const std::string& command, int& status,
                                                         std::ostream& err) {
    std::vector<std::string> names;
    for (size_t i = 0; i < args.size(); ++i) {
        if (EndOfOptions(args, i, names)) {
            break;
        }
        if (IsOption(args[i])) {
            status = UnknownOption(args[i], command, err);
            return std::nullopt;
        }
        names.push_back(args[i]);
    }
    return names;
}
