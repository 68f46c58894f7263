// A folder of its own for the running test: made empty under the system's
// temporary folder, removed with the object. The random part keeps two runs
// at once (two builds) out of each other's way.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <system_error>

struct TestFolder {
    explicit TestFolder(const std::string& prefix) : path(Make(prefix)) {}
    ~TestFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    TestFolder(const TestFolder&) = delete;
    TestFolder& operator=(const TestFolder&) = delete;

    const std::filesystem::path path;

private:
    static std::filesystem::path Make(const std::string& prefix) {
        const auto* test = testing::UnitTest::GetInstance()->current_test_info();
        auto p = std::filesystem::temp_directory_path() /
                 (prefix + (test != nullptr ? test->name() : "test") + "-" +
                  std::to_string(std::random_device{}()));
        std::filesystem::remove_all(p);
        std::filesystem::create_directories(p);
        return p;
    }
};
