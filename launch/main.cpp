// Orlano: the batch commands run here, without the window toolkit; any
// other arguments start the window program in this process's place.
#include "cli/command_line.h"
#include "fileio/file_io.h"
#include "launch/window_program.h"

#include <iostream>
#include <optional>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    const std::vector<std::string> args = ProgramArguments(argc, argv);
    if (std::optional<int> status = RunBatchCommand(args, std::cout, std::cerr)) {
        return *status;
    }
    if (!WindowProgramAvailable()) {
        std::cerr << "Orlano: the window is not available in this build; the batch commands "
                     "are (see Orlano --help)\n";
        return 1;
    }
    const std::string window = WindowProgramPath(SelfPath(), argc > 0 ? argv[0] : "");
    std::string program = window; // argv[0] of the window program
    std::vector<char*> windowArgs{program.data()};
    for (int i = 1; i < argc; ++i) {
        windowArgs.push_back(argv[i]);
    }
    windowArgs.push_back(nullptr);
    std::cout.flush();
    const std::string problem = ExecProgram(window, windowArgs.data());
    std::cerr << "Orlano: cannot start the window program " << window << " (" << problem << ")\n";
    return 1;
}
