// Every batch command survives a failed allocation: one line naming its file and "not enough
// memory", status 1, its output as it was. The program's operator new is replaced (by
// testsupport's allocation failer) so that a test can make every allocation from a given size
// on fail, as a machine out of memory fails the big ones.
#include "cli/command_line.h"

#include "fileio/file_io.h"

#include "testsupport/large_allocations.h"
#include "testsupport/test_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;

TEST(OutOfMemory, EveryCommandSaysSoOnOneLineAndKeepsItsOutput) {
    TestFolder folder("orlano-oom-");
    const std::string song = (folder.path / "big.orl").string();
    {
        // 2 MB of lines: reading it needs allocations of more than a megabyte.
        std::ofstream file(song, std::ios::binary);
        file << "1\r\n1 \r\n1\r\n40000 1\r\n";
        for (int i = 0; i < 40000; ++i) {
            file << "#PLAY cdefgabcdefgabcdefgabcdefgabcdefgabcdefgab ~!\r\n";
        }
    }
    const std::string old = (folder.path / "old.out").string();
    std::ofstream(old, std::ios::binary) << "old";
    const std::vector<std::string> commands[] = {
        {"--export", song, old},
        {"--render", song, old},
        {"--render", song, old, "--as-game"},
        {"--analyze", song},
    };
    for (const std::vector<std::string>& args : commands) {
        std::ostringstream out, err;
        std::optional<int> status;
        {
            LargeAllocationsFail fail(1 << 20);
            status = RunBatchCommand(args, out, err);
        }
        EXPECT_EQ(status, 1) << args[0];
        EXPECT_EQ(err.str(), "Orlano: " + song + ": not enough memory\n") << args[0];
        std::string kept;
        EXPECT_EQ(ReadWholeFile(old, kept), std::nullopt);
        EXPECT_EQ(kept, "old") << args[0];
    }
    // With memory to spare the same song exports: the failure came from the allocations.
    std::ostringstream out, err;
    EXPECT_EQ(RunBatchCommand({"--export", song, old}, out, err), 0) << err.str();
    EXPECT_EQ(fs::file_size(old), 40000u * 50u);
}

} // namespace
