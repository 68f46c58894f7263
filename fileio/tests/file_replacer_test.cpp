#include "fileio/file_io.h"
#include "fileio/file_replacer.h"

#include "testsupport/test_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <vector>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using Temporary = FileReplacer::Temporary;

std::string Slurp(const fs::path& path) {
    std::string bytes;
    EXPECT_EQ(ReadWholeFile(path.string(), bytes), std::nullopt);
    return bytes;
}

void Put(const fs::path& path, const std::string& bytes) {
    ASSERT_EQ(WriteFileAtomically(path.string(), bytes), std::nullopt);
}

std::vector<std::string> Names(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

unsigned ModeOf(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0);
    return info.st_mode & 07777;
}

bool Contains(const std::optional<std::string>& message, const std::string& part) {
    return message.has_value() && message->find(part) != std::string::npos;
}

class FileReplacerTest : public testing::Test {
protected:
    TestFolder folder{"orlano-replacer-"};
    const fs::path& dir = folder.path;
};

// The pieces a caller writes, in sizes around the replacer's own buffer.
struct Pieces {
    const char* name;
    std::vector<size_t> sizes;
};

void PrintTo(const Pieces& pieces, std::ostream* out) {
    *out << pieces.name;
}

class FileReplacerPieces : public FileReplacerTest, public testing::WithParamInterface<Pieces> {};

TEST_P(FileReplacerPieces, TheFileHoldsEveryPieceInOrder) {
    for (Temporary kind : {Temporary::kUnnamedWherePossible, Temporary::kNamed}) {
        const fs::path target = dir / "out";
        Put(target, "old contents");
        std::string expected;
        FileReplacer replacer(target.string(), kind);
        ASSERT_EQ(replacer.Open(), std::nullopt);
        char next = 0;
        for (size_t size : GetParam().sizes) {
            std::string piece(size, '\0');
            for (char& c : piece) {
                c = next++;
            }
            expected += piece;
            ASSERT_EQ(replacer.Write(piece), std::nullopt);
        }
        EXPECT_EQ(Slurp(target), "old contents") << "visible before the commit";
        ASSERT_EQ(replacer.Commit(), std::nullopt);
        EXPECT_EQ(Slurp(target), expected);
        EXPECT_EQ(Names(dir), std::vector<std::string>{"out"});
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, FileReplacerPieces,
    testing::Values(Pieces{"Nothing", {}}, Pieces{"EmptyPieces", {0, 0}},
                    Pieces{"ManySmall", std::vector<size_t>(5000, 97)},
                    Pieces{"AroundTheBuffer", {131071, 1, 131072, 131073, 5, 131067}},
                    Pieces{"OneLarge", {3 << 20}},
                    Pieces{"SmallThenLarge", {10, 1 << 20, 10, 1 << 20}}),
    [](const testing::TestParamInfo<Pieces>& info) { return std::string(info.param.name); });

TEST_F(FileReplacerTest, WithoutCommitNothingRemains) {
    const fs::path old = dir / "old";
    Put(old, "kept");
    for (Temporary kind : {Temporary::kUnnamedWherePossible, Temporary::kNamed}) {
        {
            FileReplacer replacer(old.string(), kind);
            ASSERT_EQ(replacer.Open(), std::nullopt);
            ASSERT_EQ(replacer.Write(std::string(300000, 'x')), std::nullopt);
        }
        {
            FileReplacer replacer((dir / "new").string(), kind);
            ASSERT_EQ(replacer.Open(), std::nullopt);
            ASSERT_EQ(replacer.Write("y"), std::nullopt);
        }
        EXPECT_EQ(Names(dir), std::vector<std::string>{"old"});
        EXPECT_EQ(Slurp(old), "kept");
    }
}

TEST_F(FileReplacerTest, OnlyTheNamedKindShowsATemporaryWhileWriting) {
    const fs::path target = dir / "t";
    FileReplacer unnamed(target.string());
    ASSERT_EQ(unnamed.Open(), std::nullopt);
    EXPECT_TRUE(Names(dir).empty());

    FileReplacer named(target.string(), Temporary::kNamed);
    ASSERT_EQ(named.Open(), std::nullopt);
    const std::vector<std::string> names = Names(dir);
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0].rfind(".orlano-tmp-" + std::to_string(::getpid()) + "-", 0), 0u) << names[0];
}

TEST_F(FileReplacerTest, MistakenCallsFailAndKeepFailing) {
    const fs::path target = dir / "t";
    Put(target, "old");
    FileReplacer early(target.string());
    EXPECT_TRUE(Contains(early.Write("x"), target.string()));
    EXPECT_TRUE(early.Open().has_value()) << "a failed replacer stays failed";

    FileReplacer twice(target.string());
    ASSERT_EQ(twice.Open(), std::nullopt);
    ASSERT_EQ(twice.Write("new"), std::nullopt);
    ASSERT_EQ(twice.Commit(), std::nullopt);
    EXPECT_TRUE(twice.Write("more").has_value());
    EXPECT_TRUE(twice.Commit().has_value());
    EXPECT_EQ(Slurp(target), "new");
}

TEST_F(FileReplacerTest, FailuresNameTheFileAndLeaveNothing) {
    const fs::path old = dir / "old";
    Put(old, "kept");
    fs::create_directory(dir / "sub");
    fs::create_symlink("loop2", dir / "loop1");
    fs::create_symlink("loop1", dir / "loop2");
    struct Case {
        std::string path;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {(dir / "missing" / "f").string(), "No such file"},
        {(dir / "sub").string(), "Is a directory"},
        {(dir / "sub").string() + "/", "Is a directory"},
        {(dir / "nothing").string() + "/", "Is a directory"},
        {(dir / "old" / "f").string(), "Not a directory"},
        {(dir / "loop1").string(), "Too many levels of symbolic links"},
        {"", "No such file"},
    };
    for (const Case& c : cases) {
        FileReplacer replacer(c.path);
        const auto error = replacer.Open();
        EXPECT_TRUE(Contains(error, c.path + ": " + c.reason))
            << c.path << " gave " << error.value_or("success");
        EXPECT_EQ(replacer.Write("x"), error) << "the first failure is repeated";
        EXPECT_EQ(replacer.Commit(), error);
    }
    EXPECT_EQ(Names(dir), (std::vector<std::string>{"loop1", "loop2", "old", "sub"}));
    EXPECT_TRUE(fs::is_empty(dir / "sub"));
    EXPECT_EQ(Slurp(old), "kept");
}

TEST_F(FileReplacerTest, AFullDeviceFailsAtTheWriteThatReachesIt) {
    FileReplacer replacer("/dev/full");
    ASSERT_EQ(replacer.Open(), std::nullopt);
    EXPECT_EQ(replacer.Write("small"), std::nullopt) << "still in the buffer";
    const auto error = replacer.Write(std::string(1 << 20, 'x'));
    EXPECT_TRUE(Contains(error, "cannot write /dev/full: No space left on device"))
        << error.value_or("success");
    EXPECT_EQ(replacer.Commit(), error);
}

TEST_F(FileReplacerTest, AFullDeviceFailsAtCommitForASmallFile) {
    const auto error = WriteFileAtomically("/dev/full", "a few bytes");
    EXPECT_TRUE(Contains(error, "cannot write /dev/full: No space left on device"))
        << error.value_or("success");
}

TEST_F(FileReplacerTest, DevicesAreWrittenInPlace) {
    fs::create_symlink("/dev/null", dir / "null");
    EXPECT_EQ(WriteFileAtomically((dir / "null").string(), "gone"), std::nullopt);
    EXPECT_TRUE(fs::is_symlink(dir / "null"));
    EXPECT_EQ(Names(dir), std::vector<std::string>{"null"});
}

// Each case builds links in the folder, writes through `write` and expects `real` to hold
// the new bytes while every link stays a link.
struct LinkCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> links; // name, what it points to
    bool realExists;
    std::string write;
    std::string real;
};

void PrintTo(const LinkCase& links, std::ostream* out) {
    *out << links.name;
}

class FileReplacerLinks : public FileReplacerTest, public testing::WithParamInterface<LinkCase> {};

TEST_P(FileReplacerLinks, TheFileALinkLeadsToIsReplaced) {
    const LinkCase& c = GetParam();
    fs::create_directory(dir / "sub");
    if (c.realExists) {
        Put(dir / c.real, "old");
        ::chmod((dir / c.real).c_str(), 0600);
    }
    for (const auto& [name, to] : c.links) {
        fs::create_symlink(to, dir / name);
    }
    ASSERT_EQ(WriteFileAtomically((dir / c.write).string(), "new"), std::nullopt);
    EXPECT_EQ(Slurp(dir / c.real), "new");
    EXPECT_FALSE(fs::is_symlink(dir / c.real));
    for (const auto& link : c.links) {
        EXPECT_TRUE(fs::is_symlink(dir / link.first)) << link.first;
    }
    if (c.realExists) {
        EXPECT_EQ(ModeOf(dir / c.real), 0600u);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Links, FileReplacerLinks,
    testing::Values(
        LinkCase{"Live", {{"link", "real"}}, true, "link", "real"},
        LinkCase{"Dangling", {{"link", "real"}}, false, "link", "real"},
        LinkCase{"IntoASubfolder", {{"link", "sub/real"}}, true, "link", "sub/real"},
        LinkCase{"RelativeToItsOwnFolder", {{"sub/link", "../real"}}, true, "sub/link", "real"},
        LinkCase{"Chain", {{"a", "b"}, {"b", "sub/c"}, {"sub/c", "real"}}, false, "a", "sub/real"}),
    [](const testing::TestParamInfo<LinkCase>& info) { return std::string(info.param.name); });

TEST_F(FileReplacerTest, AbsoluteLinksAreFollowed) {
    fs::create_symlink(dir / "real", dir / "link");
    ASSERT_EQ(WriteFileAtomically((dir / "link").string(), "made"), std::nullopt);
    EXPECT_EQ(Slurp(dir / "real"), "made");
    EXPECT_TRUE(fs::is_symlink(dir / "link"));
}

TEST_F(FileReplacerTest, PermissionBitsAreKeptButNeverTheSetIdBits) {
    struct Case {
        unsigned before;
        unsigned after;
    };
    const Case cases[] = {{0600, 0600},  {0640, 0640},  {0755, 0755},  {0444, 0444},
                          {04755, 0755}, {02775, 0775}, {06777, 0777}, {0000, 0000}};
    for (const Case& c : cases) {
        const fs::path target = dir / "f";
        Put(target, "old");
        ASSERT_EQ(::chmod(target.c_str(), c.before), 0);
        Put(target, "new");
        EXPECT_EQ(ModeOf(target), c.after) << std::oct << c.before;
        fs::remove(target);
    }
}

TEST_F(FileReplacerTest, ANewFileTakesTheUmask) {
    for (unsigned mask : {022u, 077u, 002u}) {
        const mode_t saved = ::umask(mask);
        for (Temporary kind : {Temporary::kUnnamedWherePossible, Temporary::kNamed}) {
            const fs::path target = dir / "fresh";
            FileReplacer replacer(target.string(), kind);
            EXPECT_EQ(replacer.Open(), std::nullopt);
            EXPECT_EQ(replacer.Commit(), std::nullopt);
            EXPECT_EQ(ModeOf(target), 0666u & ~mask) << std::oct << mask;
            fs::remove(target);
        }
        ::umask(saved);
    }
}

TEST_F(FileReplacerTest, TheOwnerIsKeptWhereTheWriterMaySetIt) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only a privileged writer can give a file to another user";
    }
    const fs::path target = dir / "theirs";
    Put(target, "old");
    ASSERT_EQ(::chown(target.c_str(), 4321, 4322), 0);
    Put(target, "new");
    struct stat info {};
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 4321u);
    EXPECT_EQ(info.st_gid, 4322u);
}

TEST_F(FileReplacerTest, AHardLinkedFileIsReplacedUnderItsNameOnlyWithAWarning) {
    const fs::path target = dir / "song";
    Put(target, "old");
    fs::create_hard_link(target, dir / "other");
    fs::create_hard_link(target, dir / "third");
    std::string warning;
    ASSERT_EQ(WriteFileAtomically(target.string(), "new", &warning), std::nullopt);
    EXPECT_EQ(Slurp(target), "new");
    EXPECT_EQ(Slurp(dir / "other"), "old");
    EXPECT_EQ(Slurp(dir / "third"), "old");
    EXPECT_NE(warning.find(target.string()), std::string::npos) << warning;
    EXPECT_NE(warning.find("2 other hard links keep the old contents"), std::string::npos)
        << warning;

    ASSERT_EQ(WriteFileAtomically(target.string(), "newer", &warning), std::nullopt);
    EXPECT_EQ(warning, "") << "the target has one name now";
}

TEST_F(FileReplacerTest, NamesUpToTheFileSystemLimitWork) {
    for (size_t length : {200u, 249u, 250u, 255u}) {
        for (Temporary kind : {Temporary::kUnnamedWherePossible, Temporary::kNamed}) {
            const fs::path target = dir / std::string(length, 'n');
            for (const char* bytes : {"first", "second"}) {
                FileReplacer replacer(target.string(), kind);
                ASSERT_EQ(replacer.Open(), std::nullopt) << length;
                ASSERT_EQ(replacer.Write(bytes), std::nullopt);
                ASSERT_EQ(replacer.Commit(), std::nullopt) << length;
                EXPECT_EQ(Slurp(target), bytes);
            }
            EXPECT_EQ(Names(dir).size(), 1u);
            fs::remove(target);
        }
    }
}

// Runs `body` in a child process and gives its wait status.
template <typename Body> int InChild(Body body) {
    const pid_t child = ::fork();
    if (child == 0) {
        body();
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return status;
}

TEST_F(FileReplacerTest, ACaughtSignalRemovesTheTemporaryAndStillEndsTheProgram) {
    const fs::path target = dir / "t";
    Put(target, "old");
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        const int status = InChild([&] {
            FileReplacer replacer(target.string(), Temporary::kNamed);
            FileReplacer second((dir / "u").string(), Temporary::kNamed);
            if (replacer.Open() || replacer.Write(std::string(1 << 20, 'x')) || second.Open()) {
                ::_exit(3);
            }
            if (Names(dir).size() != 3) {
                ::_exit(4);
            }
            ::raise(signal);
            ::_exit(5);
        });
        ASSERT_TRUE(WIFSIGNALED(status)) << "signal " << signal << ", status " << status;
        EXPECT_EQ(WTERMSIG(status), signal);
        EXPECT_EQ(Names(dir), std::vector<std::string>{"t"}) << "signal " << signal;
        EXPECT_EQ(Slurp(target), "old");
    }
}

TEST_F(FileReplacerTest, AKilledWriterLeavesNothingOrALeftoverTheNextOpenRemoves) {
    const fs::path target = dir / "t";
    Put(target, "old");
    for (Temporary kind : {Temporary::kUnnamedWherePossible, Temporary::kNamed}) {
        const int status = InChild([&] {
            FileReplacer replacer(target.string(), kind);
            if (replacer.Open() || replacer.Write(std::string(1 << 20, 'x'))) {
                ::_exit(3);
            }
            ::raise(SIGKILL);
        });
        ASSERT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(Slurp(target), "old");
        const size_t left = Names(dir).size() - 1;
        EXPECT_EQ(left, kind == Temporary::kNamed ? 1u : 0u);
    }
    // A leftover whose writer still runs (this process) is not touched.
    const fs::path live = dir / (".orlano-tmp-" + std::to_string(::getpid()) + "-abcdef");
    std::ofstream(live) << "live";
    const fs::path unrelated = dir / ".orlano-tmp-notes";
    std::ofstream(unrelated) << "mine";
    Put(dir / "another", "x");
    EXPECT_EQ(Names(dir), (std::vector<std::string>{live.filename().string(), ".orlano-tmp-notes",
                                                    "another", "t"}));
}

// A full disk on a real file system: a small RAM disk mounted where only a child process sees
// it. Needs the right to make a mount namespace (root in most containers).
TEST_F(FileReplacerTest, AFullFileSystemIsReportedAndKeepsTheOldFile) {
    constexpr int kNotAllowed = 10;
    const int status = InChild([&] {
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=256k") != 0) {
            ::_exit(kNotAllowed);
        }
        const fs::path target = dir / "song";
        if (WriteFileAtomically(target.string(), "old")) {
            ::_exit(2);
        }
        int step = 3;
        for (Temporary kind : {Temporary::kUnnamedWherePossible, Temporary::kNamed}) {
            FileReplacer replacer(target.string(), kind);
            std::optional<std::string> error = replacer.Open();
            for (int i = 0; i < 8 && !error; ++i) {
                error = replacer.Write(std::string(64 * 1024, 'x'));
            }
            if (!error) {
                error = replacer.Commit();
            }
            const std::string expected = "cannot write " + target.string() + ": No space left";
            if (!Contains(error, expected)) {
                std::fprintf(stderr, "gave: %s\n", error.value_or("success").c_str());
                ::_exit(step);
            }
            if (Slurp(target) != "old" || Names(dir) != std::vector<std::string>{"song"}) {
                ::_exit(step + 1);
            }
            step += 2;
        }
        ::_exit(0);
    });
    ASSERT_TRUE(WIFEXITED(status)) << status;
    if (WEXITSTATUS(status) == kNotAllowed) {
        GTEST_SKIP() << "no right to mount a small file system";
    }
    EXPECT_EQ(WEXITSTATUS(status), 0) << "failed at step " << WEXITSTATUS(status);
}

TEST_F(FileReplacerTest, SameFileSeesThroughSpellingsAndLinks) {
    Put(dir / "a", "x");
    Put(dir / "b", "x");
    fs::create_directory(dir / "sub");
    fs::create_symlink("a", dir / "sym");
    fs::create_hard_link(dir / "a", dir / "hard");
    fs::create_symlink("nowhere", dir / "dangling");
    struct Case {
        std::string first;
        std::string second;
        bool same;
    };
    const std::string d = dir.string();
    const Case cases[] = {
        {d + "/a", d + "/a", true},
        {d + "/a", d + "/./sub/../a", true},
        {d + "/a", d + "/sym", true},
        {d + "/hard", d + "/a", true},
        {d + "/a", d + "/b", false},
        {d + "/a", d + "/missing", false},
        {d + "/missing", d + "/missing", false},
        {d + "/dangling", d + "/nowhere", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SameFile(c.first, c.second), c.same) << c.first << " and " << c.second;
    }
}

} // namespace
