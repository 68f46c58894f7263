#include "output_file.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace ticker {
namespace {

TEST(FileSink, FullDiskIsAnError) {
    std::FILE* full = std::fopen("/dev/full", "wb");
    if (full == nullptr)
        GTEST_SKIP() << "no /dev/full here";
    FileSink sink(full, "full.tik", 16);
    try {
        sink.put("/i HELLO WORLD AND MORE ");
        sink.endLine();
        sink.flush();
        ADD_FAILURE() << "writing to a full disk went unnoticed";
    } catch (const OutputError& e) {
        EXPECT_NE(std::string(e.what()).find("full.tik"), std::string::npos) << e.what();
    }
    std::fclose(full);
}

TEST(ReplacingFile, CommitReplacesTheTarget) {
    TempFolder dir;
    dir.write("msg.txt.tik", "OLD");
    {
        ReplacingFile file(dir.file("msg.txt.tik"));
        FileSink sink(file.file(), file.target(), 4);
        sink.put("/i NEW ");
        sink.endLine();
        sink.flush();
        EXPECT_EQ(dir.read("msg.txt.tik"), "OLD"); // untouched until the commit
        file.commit();
    }
    EXPECT_EQ(dir.read("msg.txt.tik"), "/i NEW \r\n");
    EXPECT_EQ(dir.names(), std::set<std::string>{"msg.txt.tik"});
}

TEST(ReplacingFile, WithoutCommitTheOldFileStaysAndNothingIsLeft) {
    TempFolder dir;
    dir.write("msg.txt.tik", "OLD");
    {
        ReplacingFile file(dir.file("msg.txt.tik"));
        FileSink sink(file.file(), file.target());
        sink.put("/i HALF");
        sink.flush();
    }
    EXPECT_EQ(dir.read("msg.txt.tik"), "OLD");
    EXPECT_EQ(dir.names(), std::set<std::string>{"msg.txt.tik"});
}

TEST(ReplacingFile, MissingFolderIsAnError) {
    TempFolder dir;
    EXPECT_THROW(ReplacingFile(dir.file("no-such-folder/msg.txt.tik")), OutputError);
}

} // namespace
} // namespace ticker
