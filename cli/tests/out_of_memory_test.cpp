// Every batch command survives a failed allocation: one line naming its file and "not enough
// memory", status 1, its output as it was. The program's operator new is replaced here so
// that a test can make every allocation from a given size on fail, as a machine out of memory
// fails the big ones.
#include "cli/command_line.h"

#include "fileio/file_io.h"

#include "testsupport/test_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <sstream>

namespace {

size_t g_failFrom = 0; // 0: every allocation succeeds

// Makes allocations of at least `bytes` fail while it lives.
struct LargeAllocationsFail {
    explicit LargeAllocationsFail(size_t bytes) { g_failFrom = bytes; }
    ~LargeAllocationsFail() { g_failFrom = 0; }
};

} // namespace

void* operator new(size_t size) {
    if (g_failFrom != 0 && size >= g_failFrom) {
        throw std::bad_alloc();
    }
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, size_t) noexcept {
    std::free(p);
}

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
