// Orlano: the batch commands run here, without the window toolkit; --plot
// starts the plot program, and any other arguments the window program, in
// this process's place.
#include "cli/command_line.h"
#include "fileio/file_io.h"
#include "launch/window_program.h"

#include <iostream>
#include <optional>
#include <string>
#include <vector>

namespace {

// Becomes `path` with argv[from..] as its arguments; returns only on failure.
int BecomeProgram(const std::string& path, const char* what, int argc, char** argv, int from) {
    std::string program = path; // argv[0] of the program
    std::vector<char*> programArgs{program.data()};
    for (int i = from; i < argc; ++i) {
        programArgs.push_back(argv[i]);
    }
    programArgs.push_back(nullptr);
    std::cout.flush();
    const std::string problem = ExecProgram(path, programArgs.data());
    std::cerr << "Orlano: cannot start the " << what << " program " << path << " (" << problem
              << ")\n";
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args = ProgramArguments(argc, argv);
    const char* argv0 = argc > 0 ? argv[0] : "";
    if (!args.empty() && args[0] == kPlotCommand) {
        return BecomeProgram(ProgramBeside(SelfPath(), argv0, kPlotProgramName), "plot", argc, argv,
                             2);
    }
    if (std::optional<int> status = RunBatchCommand(args, std::cout, std::cerr)) {
        return *status;
    }
    if (!WindowProgramAvailable()) {
        std::cerr << "Orlano: the window is not available in this build; the batch commands "
                     "are (see Orlano --help)\n";
        return 1;
    }
    return BecomeProgram(WindowProgramPath(SelfPath(), argv0), "window", argc, argv, 1);
}
