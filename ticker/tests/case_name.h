// Test names for the case tables, made from each case's description.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <string>

// The case's name with every character a test name cannot hold turned into "_".
template <class Case> std::string CaseName(const testing::TestParamInfo<Case>& info) {
    std::string name;
    for (const char* p = info.param.name; *p; ++p) {
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    }
    return name;
}
