#include "driver.h"

#include <iostream>

int main(int argc, char** argv) {
    return RunTicker(argc, argv, std::cerr);
}
