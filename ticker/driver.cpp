/*
 * Turns a command line into one of the tool's modes and its exit status. The first argument picks
 * the mode: generating goes through RunGenerator, which reads and checks the input, then writes
 * the effect to a replacement file and commits it last; the viewer modes first go through
 * ParseViewerArgs. Helpers report a problem either on err themselves or as returned text that the
 * caller prints, so each failure is printed once. Running out of memory is caught per mode,
 * because the generator and the viewers give different statuses for it.
 */
#include "ticker/driver.h"

#include "fileio/file_io.h"
#include "fileio/printable.h"
#include "ticker/effects.h"
#include "ticker/output_file.h"
#include "ticker/preview.h"
#include "ticker/ticker_input.h"
#include "ticker/tik_file.h"

#include <charconv>
#include <new>
#include <string>
#include <system_error>
#include <vector>

namespace {

std::string Reason(int error) {
    return std::generic_category().message(error);
}

// Reads and checks the whole input; on failure reports it on err and gives false.
bool ReadInputFile(const std::string& inputName, InputResult& result, std::ostream& err) {
    InputFile file(inputName);
    if (!file.IsOpen()) {
        err << "ticker: cannot open " << PrintableLine(inputName) << ": " << Reason(file.Error())
            << "\n";
        return false;
    }
    result = ReadTickerInput(file);
    // Looked at before the input's own problem, so a read that broke off is reported as a read
    // error and not as a mistake in the text that did arrive.
    if (file.Error() != 0) {
        err << "ticker: cannot read " << PrintableLine(inputName) << ": " << Reason(file.Error())
            << "\n";
        return false;
    }
    if (result.problem != InputProblem::None) {
        err << "ticker: " << PrintableLine(inputName) << ": "
            << DescribeInputProblem(result.problem) << "\n";
        return false;
    }
    return true;
}

// Writes the effect's lines to target through a file that replaces it only when complete. A
// note of the writer that does not stop the write goes to err.
std::optional<std::string> WriteOutput(const TickerInput& input, const std::string& target,
                                       std::ostream& err) {
    // Every return before Commit leaves the target unreplaced.
    FileReplacer output(target);
    if (auto error = output.Open()) {
        return error;
    }
    if (!output.Warning().empty()) {
        err << "ticker: " << output.Warning() << "\n";
    }
    FileSink sink(output);
    WriteEffect(input, sink);
    // WriteEffect returns nothing and merely stops early when the sink fails, so a failed write
    // shows up here. The flush must come before Commit, or the last buffered lines would be
    // missing from the file.
    if (auto error = sink.Flush()) {
        return error;
    }
    return output.Commit();
}

// Writes the animation lines of the input file argv[1] to argv[1] + ".tik", as the tool always
// has: further arguments are ignored, and every failure gives -1.
int RunGenerator(const std::string& inputName, std::ostream& err) {
    // Memory is bounded by the message, but a message can be larger than the machine allows.
    try {
        const std::string outputName = inputName + ".tik";
        // Must come before the output is opened: committing it would replace the very input it was
        // made from, for instance when one name is a link to the other.
        if (SameFile(inputName, outputName)) {
            err << "ticker: " << PrintableLine(outputName) << ": is the same file as "
                << PrintableLine(inputName) << "; the output needs a name of its own\n";
            return kTickerExitFailure;
        }
        // The whole input is read and checked before the output file exists.
        InputResult result;
        if (!ReadInputFile(inputName, result, err)) {
            return kTickerExitFailure;
        }
        if (auto error = WriteOutput(result.input, outputName, err)) {
            err << "ticker: " << *error << "\n";
            return kTickerExitFailure;
        }
        return 0;
    } catch (const std::bad_alloc&) {
        // If memory ran out while writing, Commit was not reached, so an earlier output file is
        // not replaced by a partial one.
        err << "ticker: " << PrintableLine(inputName) << ": out of memory\n";
    }
    return kTickerExitFailure;
}

// Gives the status back so that a caller can report and return in one statement.
int UsageError(const std::string& problem, std::ostream& err) {
    err << "ticker: " << problem << " (see ticker --help)\n";
    return kTickerUsageError;
}

// The whole text must be a number that fits an int: "12" gives 12, while "", "12x", "+3", " 3" and
// "99999999999" give nullopt. "-3" does parse, so the caller has to check the range.
std::optional<int> ParseWholeNumber(const std::string& text) {
    int value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc() || stop != end) {
        return std::nullopt;
    }
    return value;
}

// The words after --check or --preview: one file and, for the preview, its pace.
std::optional<int> ParseViewerArgs(const std::vector<std::string>& args, bool pace,
                                   PreviewOptions& options, std::ostream& err) {
    // Needs at least the mode word in args. The result is an exit status when the command line is
    // wrong, and nullopt when options is ready to use.
    const std::string& mode = args[0];
    bool haveFile = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // For --check pace is false, so --cycle and --speed fall through to the unknown options
        // below.
        if (pace && (arg == "--cycle" || arg == "--speed")) {
            const bool cycle = arg == "--cycle";
            const int low = cycle ? 1 : kFastestGameSpeed;
            const int high = cycle ? kMaxObjectCycle : kSlowestGameSpeed;
            // The next word is taken as the value whatever it looks like, so "--cycle --speed"
            // fails as a bad number, just as a missing last word does.
            const std::optional<int> value =
                i + 1 < args.size() ? ParseWholeNumber(args[i + 1]) : std::nullopt;
            if (!value || *value < low || *value > high) {
                return UsageError(arg + " needs a whole number from " + std::to_string(low) +
                                      " to " + std::to_string(high),
                                  err);
            }
            (cycle ? options.cycle : options.speed) = *value;
            // Steps over the value, which would otherwise be taken for the file name on the next
            // turn.
            ++i;
        } else if (arg.size() > 1 && arg[0] == '-') {
            // A lone "-" does not get here, being one character long; it counts as a file name.
            return UsageError(mode + " does not know the option " + PrintableLine(arg), err);
        } else if (haveFile) {
            return UsageError(mode + " takes one file", err);
        } else {
            options.file = arg;
            haveFile = true;
        }
    }
    if (!haveFile) {
        return UsageError(mode + " needs a .tik file", err);
    }
    return std::nullopt;
}

} // namespace

// The limits are written out by hand here, so a change to the ranges ParseViewerArgs accepts needs
// the same change in this text.
std::string TickerUsageText() {
    return "usage: ticker INPUT-FILE\n"
           "           writes INPUT-FILE.tik: the animation the input describes, as ZZT-OOP\n"
           "           lines (/i and one frame each); further arguments are ignored\n"
           "       ticker --check FILE.tik\n"
           "           names the frames the game's message bar would cut (58 characters)\n"
           "           and the lines ZZT's editor would cut (50 characters)\n"
           "       ticker --preview FILE.tik [--cycle N] [--speed S]\n"
           "           plays the frames as the game shows them, one per object cycle\n"
           "           (cycle 1-255, default 3; speed 1-9, default 4, the only exact one);\n"
           "           any key or Ctrl-C stops; plain rows when not on a terminal\n"
           "       ticker --help\n"
           "           prints this\n"
           "       ticker --version\n"
           "           prints the version\n";
}

int RunTicker(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
              bool terminal) {
    // A call without arguments counts as a generator failure, so it gives -1 and not the usage
    // status 2.
    if (args.empty()) {
        err << "usage: ticker INPUT-FILE (writes INPUT-FILE.tik)\n";
        return kTickerExitFailure;
    }
    // Only these exact first words select a mode. Anything else, even "--chekc", is taken as the
    // name of an input file.
    const std::string& first = args[0];
    if (first == "--help") {
        out << TickerUsageText();
        return 0;
    }
    if (first == "--version") {
        // The version macro must be a string literal, since it is joined to its neighbours at
        // compile time.
        out << "ticker " ORLANO_VERSION "\n";
        return 0;
    }
    if (first == "--check" || first == "--preview") {
        const bool preview = first == "--preview";
        PreviewOptions options;
        if (const std::optional<int> status = ParseViewerArgs(args, preview, options, err)) {
            return *status;
        }
        try {
            if (preview) {
                return RunPreview(options, terminal, out, err);
            }
            // The report itself goes to out; only a file that could not be checked gives a message
            // on err and status 1. Frames that would be cut do not by themselves change the status
            // here.
            if (const auto error = CheckTikFile(options.file, out)) {
                err << "ticker: " << *error << "\n";
                return 1;
            }
            return 0;
        } catch (const std::bad_alloc&) {
            err << "ticker: " << PrintableLine(options.file) << ": out of memory\n";
            return 1;
        }
    }
    return RunGenerator(first, err);
}

int RunTicker(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
              bool terminal) {
    std::vector<std::string> args;
    // Starts at 1 to drop the program name; an argc of 0 gives an empty list and so the short
    // usage line.
    for (int i = 1; i < argc; ++i) {
        args.emplace_back(argv[i]);
    }
    return RunTicker(args, out, err, terminal);
}
