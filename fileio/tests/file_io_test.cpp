/*
 * Checks reading and writing whole files through ReadWholeFile and WriteFileAtomically, mostly by
 * writing a file and reading it back. Both give nullopt on success or a message on failure. Tests
 * of failed reads fill the output string with "kept" first, so a read that touches it before
 * failing is noticed. The tests that need modes, umask or /dev/full are built outside Windows
 * only.
 */
#include "fileio/file_io.h"

#include "testsupport/large_allocations.h"
#include "testsupport/test_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace {

namespace fs = std::filesystem;

class FileIo : public testing::Test {
protected:
    TestFolder folder{"orlano-fileio-"};
    // Members are initialised in the order they are declared, so folder has to stay above this
    // reference into it.
    const fs::path& dir = folder.path;
};

TEST_F(FileIo, WritesAndReadsBytesExactly) {
    // The length is given because the literal holds a NUL, where a plain C string would end: a,
    // CR, LF, b, NUL, c and FF make 7 bytes.
    std::string bytes("a\r\nb\0c\xff", 7);
    const std::string path = (dir / "f").string();
    ASSERT_EQ(WriteFileAtomically(path, bytes), std::nullopt);
    std::string back;
    ASSERT_EQ(ReadWholeFile(path, back), std::nullopt);
    EXPECT_EQ(back, bytes);
    // The second round replaces the seven bytes with none, and `back` still holds them, so the
    // read has to clear it.
    ASSERT_EQ(WriteFileAtomically(path, ""), std::nullopt);
    ASSERT_EQ(ReadWholeFile(path, back), std::nullopt);
    EXPECT_EQ(back, "");
}

TEST_F(FileIo, ReadErrorsNameTheFile) {
    std::string out = "kept";
    auto missing = ReadWholeFile((dir / "nope").string(), out);
    ASSERT_TRUE(missing.has_value());
    EXPECT_NE(missing->find((dir / "nope").string()), std::string::npos);
    EXPECT_NE(missing->find("No such file"), std::string::npos);
    auto folder = ReadWholeFile(dir.string(), out);
    ASSERT_TRUE(folder.has_value());
    EXPECT_EQ(out, "kept");
}

TEST_F(FileIo, WriteThroughASymlinkReplacesItsTarget) {
    const fs::path real = dir / "real";
    std::ofstream(real) << "old";
    std::error_code error;
    // The error_code form reports a refusal instead of throwing, which lets the test skip itself.
    fs::create_symlink(real, dir / "link", error);
    if (error) { // Windows without the privilege, or Wine
        GTEST_SKIP() << "no symbolic links here: " << error.message();
    }
    ASSERT_EQ(WriteFileAtomically((dir / "link").string(), "new"), std::nullopt);
    EXPECT_TRUE(fs::is_symlink(dir / "link"));
    std::string back;
    ASSERT_EQ(ReadWholeFile(real.string(), back), std::nullopt);
    EXPECT_EQ(back, "new");
}

#ifndef _WIN32
TEST_F(FileIo, KeepsTheModeOfAReplacedFileAndTheUmaskForANewOne) {
    const fs::path old = dir / "old";
    std::ofstream(old) << "x";
    ::chmod(old.c_str(), 0640);
    ASSERT_EQ(WriteFileAtomically(old.string(), "y"), std::nullopt);
    struct stat info {};
    ::stat(old.c_str(), &info);
    EXPECT_EQ(info.st_mode & 0777, 0640u);

    // The umask belongs to the whole process, so it is put back before anything is checked. With
    // 022 a new file gets 0666 less 022, which is 0644.
    const mode_t mask = ::umask(022);
    ASSERT_EQ(WriteFileAtomically((dir / "fresh").string(), "z"), std::nullopt);
    ::umask(mask);
    ::stat((dir / "fresh").c_str(), &info);
    EXPECT_EQ(info.st_mode & 0777, 0644u);
}

// /dev/full can be opened, but writing to it fails with ENOSPC, so the error has to come from the
// write.
TEST_F(FileIo, AFullDeviceIsAnError) {
    auto error = WriteFileAtomically("/dev/full", "some bytes");
    ASSERT_TRUE(error.has_value());
    EXPECT_NE(error->find("/dev/full"), std::string::npos);
    EXPECT_NE(error->find("No space left"), std::string::npos);
}
#endif

TEST_F(FileIo, AFailedWriteLeavesNoTrace) {
    auto error = WriteFileAtomically((dir / "missing" / "f").string(), "x");
    ASSERT_TRUE(error.has_value());
    EXPECT_NE(error->find("missing"), std::string::npos);
    error = WriteFileAtomically(dir.string(), "x");
    ASSERT_TRUE(error.has_value());
    // The folder must survive being named as the target, and must still be empty: no temporary
    // left and no "missing" created.
    EXPECT_TRUE(fs::is_directory(dir));
    EXPECT_TRUE(fs::is_empty(dir));
}

TEST_F(FileIo, ALimitRefusesALargerFileAndAnEndlessDevice) {
    const std::string exact = (dir / "exact").string();
    ASSERT_EQ(WriteFileAtomically(exact, std::string(100000, 'x')), std::nullopt);
    // The limit is inclusive: 100,000 bytes are read, and the file of 100,001 below is refused.
    const ReadLimit limit{100000, "ZZT world"};
    std::string out = "kept";
    EXPECT_EQ(ReadWholeFile(exact, out, limit), std::nullopt);
    EXPECT_EQ(out.size(), 100000u);
    const std::string over = (dir / "over").string();
    ASSERT_EQ(WriteFileAtomically(over, std::string(100001, 'x')), std::nullopt);
    out = "kept";
    const std::vector<std::string> refused = {
        over,
#ifndef _WIN32
        "/dev/zero", // stopped at the limit, not at 1 GB
#endif
    };
    for (const std::string& path : refused) {
        EXPECT_EQ(ReadWholeFile(path, out, limit).value_or("success"),
                  path + ": larger than 100,000 bytes, the most a ZZT world can hold");
        EXPECT_EQ(out, "kept");
    }
    // With an empty description the message ends after the number.
    EXPECT_EQ(ReadWholeFile(over, out, {10, ""}).value_or("success"),
              over + ": larger than 10 bytes");
}

TEST_F(FileIo, AReadThatRunsOutOfMemoryNamesTheFile) {
    const std::string path = (dir / "big world.zzt").string();
    ASSERT_EQ(WriteFileAtomically(path, std::string(8 << 20, 'x')), std::nullopt);
    const std::string device = "/dev/zero"; // read in pieces, growing until memory ends
    for (const std::string& file : {path, device}) {
        std::string out = "kept";
        std::optional<std::string> error;
        {
            // The file's 8 MiB are twice the 4 MiB given here. The inner block ends this object
            // before the messages are built and compared.
            LargeAllocationsFail fail(4 << 20);
            error = ReadWholeFile(file, out);
        }
        EXPECT_EQ(error.value_or("success"), file + ": not enough memory");
        EXPECT_EQ(out, "kept");
    }
}

} // namespace
