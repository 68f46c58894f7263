#include "output_file.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace ticker {
namespace {

TEST(FdSink, FullDiskIsAnError) {
    const int fd = ::open("/dev/full", O_WRONLY);
    if (fd < 0)
        GTEST_SKIP() << "no /dev/full here";
    FdSink sink(fd, "full.tik", 16);
    try {
        sink.put("/i HELLO WORLD AND MORE ");
        sink.endLine();
        sink.flush();
        ADD_FAILURE() << "writing to a full disk went unnoticed";
    } catch (const OutputError& e) {
        EXPECT_NE(std::string(e.what()).find("full.tik"), std::string::npos) << e.what();
    }
    ::close(fd);
}

TEST(ReplacingFile, CommitReplacesTheTarget) {
    TempFolder dir;
    dir.write("msg.txt.tik", "OLD");
    {
        ReplacingFile file(dir.file("msg.txt.tik"));
        FdSink sink(file.fd(), file.target(), 4);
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
        FdSink sink(file.fd(), file.target());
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
