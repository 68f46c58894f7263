/*
 * Passes the arguments, the output streams and whether standard output is a terminal to RunTicker.
 */
#include "fileio/file_io.h"
#include "ticker/driver.h"

#include <iostream>

#ifdef _WIN32
#include <io.h>
#define isatty _isatty
#else
#include <unistd.h>
#endif

int main(int argc, char** argv) {
    return RunTicker(ProgramArguments(argc, argv), std::cout, std::cerr, isatty(1) != 0);
}
