// Read, change, write back: the lock that makes runs wait for each other, the check that
// refuses a file another program changed, and the files that cannot be changed in place.
#include "fileio/file_update.h"

#include "testsupport/test_folder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// A failed read is recorded as a test failure but does not stop the test; the caller then compares
// whatever reached the string.
std::string Slurp(const fs::path& path) {
    std::string bytes;
    EXPECT_EQ(ReadWholeFile(path.string(), bytes), std::nullopt);
    return bytes;
}

class FileUpdateTest : public testing::Test {
protected:
    TestFolder folder{"orlano-update-"};
    // Refers into folder, so it must stay declared after it: members are initialised in
    // declaration order.
    const fs::path& dir = folder.path;
};

TEST_F(FileUpdateTest, ReadsChangesAndWritesBack) {
    const fs::path file = dir / "world.zzt";
    ASSERT_EQ(WriteFileAtomically(file.string(), "old"), std::nullopt);
    ::chmod(file.c_str(), 0640);
    FileUpdate update;
    ASSERT_EQ(update.Read(file.string()), std::nullopt);
    EXPECT_EQ(update.Bytes(), "old");
    // The identity describes the bytes as read: "old" is 3 bytes long, and the hash is that of the
    // same contents.
    EXPECT_EQ(update.Identity().size, 3u);
    EXPECT_EQ(update.Identity().hash, ContentHash("old"));
    EXPECT_EQ(update.Commit("new"), std::nullopt);
    EXPECT_EQ(Slurp(file), "new");
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    // The mask drops the file type bits. The 0640 set before the read must survive the commit.
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    EXPECT_TRUE(update.Commit("again").has_value()) << "one commit per read";
}

// Runs with `runs` processes at once that each add one to the number in the file `rounds`
// times, through FileUpdate: every addition must be there at the end (none lost to another
// run's write of what it had read before).
TEST_F(FileUpdateTest, RunsAtOnceLoseNoUpdate) {
    const fs::path file = dir / "count";
    ASSERT_EQ(WriteFileAtomically(file.string(), "0"), std::nullopt);
    constexpr int kRuns = 4;
    constexpr int kRounds = 25;
    std::vector<pid_t> children;
    for (int r = 0; r < kRuns; ++r) {
        const pid_t child = ::fork();
        // The child leaves through _exit, which skips the exit handlers and stream buffers it
        // inherited from the test process. Code 3 means a refused Read and 4 a refused Commit.
        if (child == 0) {
            for (int i = 0; i < kRounds; ++i) {
                FileUpdate update;
                if (update.Read(file.string())) {
                    ::_exit(3);
                }
                const long value = std::stol(update.Bytes());
                // The pause widens the gap between read and write. If the lock did not span both,
                // two runs could each read 7 and each write 8, and one addition would be lost.
                std::this_thread::sleep_for(std::chrono::microseconds(200)); // a slow change
                if (update.Commit(std::to_string(value + 1))) {
                    ::_exit(4);
                }
            }
            ::_exit(0);
        }
        children.push_back(child);
    }
    for (pid_t child : children) {
        int status = 0;
        ::waitpid(child, &status, 0);
        // On failure the raw wait status is printed, not the exit code: on Linux code 3 shows as
        // 768 (3 * 256).
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    // 4 runs of 25 rounds must end at exactly 100.
    EXPECT_EQ(Slurp(file), std::to_string(kRuns * kRounds));
    // The one entry is the file itself, so neither a temporary nor a lock file may remain in the
    // folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

TEST_F(FileUpdateTest, ALockHeldTooLongIsSaidAndNothingChanges) {
    const fs::path file = dir / "world.zzt";
    ASSERT_EQ(WriteFileAtomically(file.string(), "old"), std::nullopt);
    // Stays alive, uncommitted, to the end of the test, so its lock is held throughout. Both
    // objects live in one process, so the lock has to conflict between objects; classic fcntl
    // record locks belong to the process and would not.
    FileUpdate first;
    ASSERT_EQ(first.Read(file.string()), std::nullopt);
    FileUpdate second;
    const auto error = second.Read(file.string(), {}, std::chrono::milliseconds(50));
    // The fallback text turns an unexpected success into a readable mismatch instead of a
    // dereference of an empty optional.
    EXPECT_EQ(error.value_or("success"),
              "cannot change " + file.string() +
                  ": another program is changing it (it holds its lock); try again when it is "
                  "done");
    // A Read that failed leaves nothing to commit, so this must be refused too.
    EXPECT_TRUE(second.Commit("new").has_value());
    EXPECT_EQ(Slurp(file), "old");
}

TEST_F(FileUpdateTest, AnotherProgramsChangeIsRefusedAndKept) {
    const fs::path file = dir / "world.zzt";
    ASSERT_EQ(WriteFileAtomically(file.string(), "old"), std::nullopt);
    FileUpdate update;
    ASSERT_EQ(update.Read(file.string()), std::nullopt);
    // The temporary stream is closed at the end of this statement, so the new bytes are in the
    // file before Commit looks at it.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << "theirs"; // no lock taken
    const auto error = update.Commit("mine");
    EXPECT_EQ(error.value_or("success"),
              "cannot write " + file.string() +
                  ": another program changed it since it was read; it was left as it is (read "
                  "it again and repeat the change)");
    EXPECT_EQ(Slurp(file), "theirs");
}

TEST_F(FileUpdateTest, OnlyARegularFileIsChangedInPlace) {
    const fs::path fifo = dir / "world.zzt";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        std::string path;
        std::string kind;
    };
    const Case cases[] = {
        {fifo.string(), "a pipe (FIFO)"},
        {"/dev/zero", "a character device"},
    };
    for (const Case& c : cases) {
        FileUpdate update; // with no writer at the FIFO this would wait forever
        EXPECT_EQ(update.Read(c.path).value_or("success"),
                  c.path + " is " + c.kind +
                      ", not a regular file; only a regular file can be changed in place");
    }
    // For a folder only a refusal is required; the wording is left open.
    FileUpdate folderUpdate;
    EXPECT_TRUE(folderUpdate.Read(dir.string()).has_value());
}

TEST_F(FileUpdateTest, AFileOverTheLimitIsRefused) {
    const fs::path file = dir / "big.zzt";
    // One byte over the first limit and exactly at the second, which shows that the limit itself
    // is still allowed.
    ASSERT_EQ(WriteFileAtomically(file.string(), std::string(1001, 'x')), std::nullopt);
    FileUpdate update;
    EXPECT_EQ(update.Read(file.string(), {1000, "test file"}).value_or("success"),
              file.string() + ": larger than 1,000 bytes, the most a test file can hold");
    // The refused object is still in scope here, so this read also needs a refusal to leave no
    // lock behind.
    FileUpdate fits;
    EXPECT_EQ(fits.Read(file.string(), {1001, "test file"}), std::nullopt);
}

} // namespace
