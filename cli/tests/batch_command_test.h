// The fixture of the batch commands' tests: a folder of the test's own, the
// command run as the program runs it, and what it printed.
#pragma once

#include "cli/command_line.h"
#include "fileio/file_io.h"

#include "testsupport/test_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

class BatchCommandTest : public testing::Test {
protected:
    explicit BatchCommandTest(const std::string& folderPrefix) : folder(folderPrefix) {}

    // Runs the command line `args` (without the program's name) afresh: out
    // and err then hold only what this run printed.
    std::optional<int> Run(const std::vector<std::string>& args) {
        out.str("");
        err.str("");
        return RunBatchCommand(args, out, err);
    }
    std::string Path(const char* name) const { return (dir / name).string(); }
    void Write(const char* name, std::string_view bytes) const {
        std::ofstream(dir / name, std::ios::binary) << bytes;
    }
    // The file's bytes; a file that cannot be read fails the test.
    std::string Read(const char* name) const {
        std::string bytes;
        EXPECT_EQ(ReadWholeFile(Path(name), bytes), std::nullopt);
        return bytes;
    }

    TestFolder folder;
    const std::filesystem::path& dir = folder.path;
    std::ostringstream out, err;
};
