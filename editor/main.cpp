#include "command_line.h"

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (auto status = RunBatchCommand(args, std::cout, std::cerr)) {
        return *status;
    }
    std::cerr << "Orlano: the window is not built yet; use --export or --help\n";
    return 1;
}
