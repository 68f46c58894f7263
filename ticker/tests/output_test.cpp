#include "output_file.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

TEST(FileSink, FullDiskIsAnError) {
    std::FILE* full = std::fopen("/dev/full", "wb");
    if (full == nullptr) {
        GTEST_SKIP() << "no /dev/full here";
    }
    FileSink sink(full, "full.tik", 16);
    sink.Put("/i HELLO WORLD AND MORE ");
    sink.EndLine();
    const auto error = sink.Flush();
    if (!error) {
        ADD_FAILURE() << "writing to a full disk went unnoticed";
    } else {
        EXPECT_NE(error->find("full.tik"), std::string::npos) << *error;
    }
    EXPECT_TRUE(sink.Failed());
    std::fclose(full);
}

TEST(ReplacingFile, CommitReplacesTheTarget) {
    TempFolder dir;
    dir.Write("msg.txt.tik", "OLD");
    {
        ReplacingFile file(dir.File("msg.txt.tik"));
        ASSERT_EQ(file.Open(), std::nullopt);
        FileSink sink(file.File(), file.Target(), 4);
        sink.Put("/i NEW ");
        sink.EndLine();
        EXPECT_EQ(sink.Flush(), std::nullopt);
        EXPECT_EQ(dir.Read("msg.txt.tik"), "OLD"); // untouched until the commit
        EXPECT_EQ(file.Commit(), std::nullopt);
    }
    EXPECT_EQ(dir.Read("msg.txt.tik"), "/i NEW \r\n");
    EXPECT_EQ(dir.Names(), std::set<std::string>{"msg.txt.tik"});
}

TEST(ReplacingFile, WithoutCommitTheOldFileStaysAndNothingIsLeft) {
    TempFolder dir;
    dir.Write("msg.txt.tik", "OLD");
    {
        ReplacingFile file(dir.File("msg.txt.tik"));
        ASSERT_EQ(file.Open(), std::nullopt);
        FileSink sink(file.File(), file.Target());
        sink.Put("/i HALF");
        EXPECT_EQ(sink.Flush(), std::nullopt);
    }
    EXPECT_EQ(dir.Read("msg.txt.tik"), "OLD");
    EXPECT_EQ(dir.Names(), std::set<std::string>{"msg.txt.tik"});
}

TEST(ReplacingFile, MissingFolderIsAnError) {
    TempFolder dir;
    ReplacingFile file(dir.File("no-such-folder/msg.txt.tik"));
    const auto error = file.Open();
    ASSERT_NE(error, std::nullopt);
    EXPECT_NE(error->find("cannot create"), std::string::npos) << *error;
}

} // namespace
