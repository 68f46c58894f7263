/*
 * Checks that output written through a FileSink into a FileReplacer reaches the target only on
 * Commit, and that failures come back as error texts naming the file. The order is Open, Put and
 * EndLine, Flush, then Commit; a replacer destroyed before Commit leaves the old file alone.
 */
#include "ticker/output_file.h"
#include "ticker/tests/temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

TEST(FileSink, FullDiskIsAnError) {
    if (!std::filesystem::exists("/dev/full")) {
        GTEST_SKIP() << "no /dev/full here";
    }
    // A device is written in place, so every write meets the full disk.
    FileReplacer full("/dev/full");
    ASSERT_EQ(full.Open(), std::nullopt);
    FileSink sink(full, 16);
    sink.Put("/i HELLO WORLD AND MORE ");
    sink.EndLine();
    // The writer gathers small pieces, so the failure may come with the commit.
    auto error = sink.Flush();
    if (!error) {
        // Commit is tried only after a clean Flush, so the first error is the one checked.
        error = full.Commit();
    }
    if (!error) {
        ADD_FAILURE() << "writing to a full disk went unnoticed";
    } else {
        EXPECT_NE(error->find("cannot write /dev/full"), std::string::npos) << *error;
    }
}

TEST(OutputFile, CommitReplacesTheTarget) {
    TempFolder dir;
    dir.Write("msg.txt.tik", "OLD");
    {
        FileReplacer file(dir.File("msg.txt.tik"));
        ASSERT_EQ(file.Open(), std::nullopt);
        FileSink sink(file, 4);
        sink.Put("/i NEW ");
        sink.EndLine();
        EXPECT_EQ(sink.Flush(), std::nullopt);
        EXPECT_EQ(dir.Read("msg.txt.tik"), "OLD"); // untouched until the commit
        EXPECT_EQ(file.Commit(), std::nullopt);
    }
    EXPECT_EQ(dir.Read("msg.txt.tik"), "/i NEW \r\n");
    // The target alone in the folder shows that no temporary file remains.
    EXPECT_EQ(dir.Names(), std::set<std::string>{"msg.txt.tik"});
}

TEST(OutputFile, WithoutCommitTheOldFileStaysAndNothingIsLeft) {
    TempFolder dir;
    dir.Write("msg.txt.tik", "OLD");
    {
        // The inner block destroys the replacer before the folder is checked.
        FileReplacer file(dir.File("msg.txt.tik"));
        ASSERT_EQ(file.Open(), std::nullopt);
        FileSink sink(file);
        sink.Put("/i HALF");
        EXPECT_EQ(sink.Flush(), std::nullopt);
    }
    EXPECT_EQ(dir.Read("msg.txt.tik"), "OLD");
    EXPECT_EQ(dir.Names(), std::set<std::string>{"msg.txt.tik"});
}

TEST(OutputFile, MissingFolderIsAnError) {
    TempFolder dir;
    FileReplacer file(dir.File("no-such-folder/msg.txt.tik"));
    const auto error = file.Open();
    // Stops the test here, since the next line dereferences the error.
    ASSERT_NE(error, std::nullopt);
    EXPECT_NE(error->find("msg.txt.tik"), std::string::npos) << *error;
}

} // namespace
