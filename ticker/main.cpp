#include "driver.h"

#include <iostream>

int main(int argc, char** argv) {
    return ticker::runTicker(argc, argv, std::cerr);
}
