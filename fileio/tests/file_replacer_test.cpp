/*
 * Checks how a file is replaced, through FileReplacer directly and through WriteFileAtomically. A
 * test usually sets up files with Put, writes, then compares the contents by Slurp and the
 * folder's listing by Names, where a forgotten temporary shows up as an extra name. Many loop over
 * both Temporary kinds, since these leave different traces on disk. A replacer is used in the
 * order RequireUnchanged (if wanted), Open, Write, Commit. Whatever would kill, unprivilege or
 * remount the test process runs in a child through InChild and reports by exit status.
 */
#include "fileio/file_io.h"
#include "fileio/file_replacer.h"
#include "fileio/file_update.h"

#include "testsupport/test_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using Temporary = FileReplacer::Temporary;

// A function that returns a value cannot use ASSERT, so a failed read is recorded and the test
// goes on with whatever `bytes` holds.
std::string Slurp(const fs::path& path) {
    std::string bytes;
    EXPECT_EQ(ReadWholeFile(path.string(), bytes), std::nullopt);
    return bytes;
}

// An existing file is replaced, not rewritten in place, so the name leads to a new inode
// afterwards. A failed ASSERT leaves only this function; the calling test continues.
void Put(const fs::path& path, const std::string& bytes) {
    ASSERT_EQ(WriteFileAtomically(path.string(), bytes), std::nullopt);
}

// Directory order is unspecified, hence the sort that lets callers compare with a fixed list.
// Names beginning with a dot are included, which is how leftover temporaries are seen.
std::vector<std::string> Names(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The mask 07777 keeps the set-id and sticky bits beside the permissions and drops the file type.
// stat follows links, so a link gives its target's mode.
unsigned ModeOf(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0);
    return info.st_mode & 07777;
}

// A missing message counts as not containing the part, so an unexpected success fails the check.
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

// GoogleTest finds this overload by the argument's type and prints the case by its name instead of
// dumping the struct's bytes.
void PrintTo(const Pieces& pieces, std::ostream* out) {
    *out << pieces.name;
}

class FileReplacerPieces : public FileReplacerTest, public testing::WithParamInterface<Pieces> {};

TEST_P(FileReplacerPieces, TheFileHoldsEveryPieceInOrder) {
    // Both kinds run in the same folder, so the second starts from the first one's result; Put
    // resets the contents each time.
    for (Temporary kind : {Temporary::kUnnamedWherePossible, Temporary::kNamed}) {
        const fs::path target = dir / "out";
        Put(target, "old contents");
        std::string expected;
        FileReplacer replacer(target.string(), kind);
        ASSERT_EQ(replacer.Open(), std::nullopt);
        // The counter runs on across pieces and repeats after 256 bytes. Pieces written in the
        // wrong order would therefore break the pattern, even when their sizes are equal, as in
        // ManySmall.
        char next = 0;
        for (size_t size : GetParam().sizes) {
            std::string piece(size, '\0');
            for (char& c : piece) {
                c = next++;
            }
            expected += piece;
            ASSERT_EQ(replacer.Write(piece), std::nullopt);
        }
        // The replacer is still open here, with pieces already written, and a reader of the name
        // must go on seeing the old file.
        EXPECT_EQ(Slurp(target), "old contents") << "visible before the commit";
        ASSERT_EQ(replacer.Commit(), std::nullopt);
        EXPECT_EQ(Slurp(target), expected);
        EXPECT_EQ(Names(dir), std::vector<std::string>{"out"});
    }
}

// AroundTheBuffer moves about multiples of 131,072: 131,071 + 1 reaches it exactly, the next piece
// is exactly that long and the one after is one byte longer. The total is 524,289, four times
// 131,072 plus one. Nothing and EmptyPieces must both end in an empty file, and ManySmall adds up
// to 485,000 bytes.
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
            // The braces end the replacer's life without a Commit, so its destructor has to drop
            // the work. 300,000 bytes are more than twice the 131,072 tried above, so the data
            // does not simply sit in the buffer.
            FileReplacer replacer(old.string(), kind);
            ASSERT_EQ(replacer.Open(), std::nullopt);
            ASSERT_EQ(replacer.Write(std::string(300000, 'x')), std::nullopt);
        }
        {
            // This target does not exist, so here the name itself must not appear.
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
    // This replacer stays open to the end of the test, yet adds nothing to either listing; the
    // single name found below belongs to `named`.
    FileReplacer unnamed(target.string());
    ASSERT_EQ(unnamed.Open(), std::nullopt);
    EXPECT_TRUE(Names(dir).empty());

    FileReplacer named(target.string(), Temporary::kNamed);
    ASSERT_EQ(named.Open(), std::nullopt);
    const std::vector<std::string> names = Names(dir);
    ASSERT_EQ(names.size(), 1u);
    // rfind with position 0 looks only at the start of the string, so this is a prefix test. The
    // process id in the name is what lets a later Open tell a dead writer's leftover from a live
    // one's file.
    EXPECT_EQ(names[0].rfind(".orlano-tmp-" + std::to_string(::getpid()) + "-", 0), 0u) << names[0];
}

TEST_F(FileReplacerTest, MistakenCallsFailAndKeepFailing) {
    const fs::path target = dir / "t";
    Put(target, "old");
    // Write before Open is the mistake here. It spoils the object for good: the Open that follows
    // must fail although the target itself is fine.
    FileReplacer early(target.string());
    EXPECT_TRUE(Contains(early.Write("x"), target.string()));
    EXPECT_TRUE(early.Open().has_value()) << "a failed replacer stays failed";

    FileReplacer twice(target.string());
    ASSERT_EQ(twice.Open(), std::nullopt);
    ASSERT_EQ(twice.Write("new"), std::nullopt);
    ASSERT_EQ(twice.Commit(), std::nullopt);
    // After a successful Commit the object is used up. Both calls must fail without touching the
    // file, which still holds "new" below.
    EXPECT_TRUE(twice.Write("more").has_value());
    EXPECT_TRUE(twice.Commit().has_value());
    EXPECT_EQ(Slurp(target), "new");
}

TEST_F(FileReplacerTest, FailuresNameTheFileAndLeaveNothing) {
    const fs::path old = dir / "old";
    Put(old, "kept");
    fs::create_directory(dir / "sub");
    // The two links point at each other, so following either never reaches a file and the system's
    // ELOOP text is expected.
    fs::create_symlink("loop2", dir / "loop1");
    fs::create_symlink("loop1", dir / "loop2");
    struct Case {
        std::string path;
        std::string reason;
    };
    // A trailing slash names a folder, so it is refused as one even where nothing exists. In
    // "old/f" a regular file stands where a folder is needed. For the empty path the message only
    // has to contain ": No such file".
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
        // The optionals are compared whole, so the later calls must return the very text that Open
        // gave, not a new message about misuse.
        EXPECT_EQ(replacer.Write("x"), error) << "the first failure is repeated";
        EXPECT_EQ(replacer.Commit(), error);
    }
    // None of the failed attempts may add a name, follow the loop or change the existing file.
    EXPECT_EQ(Names(dir), (std::vector<std::string>{"loop1", "loop2", "old", "sub"}));
    EXPECT_TRUE(fs::is_empty(dir / "sub"));
    EXPECT_EQ(Slurp(old), "kept");
}

TEST_F(FileReplacerTest, AFullDeviceFailsAtTheWriteThatReachesIt) {
    // Open succeeds on this device; ENOSPC comes only when bytes are really written to it.
    FileReplacer replacer("/dev/full");
    ASSERT_EQ(replacer.Open(), std::nullopt);
    EXPECT_EQ(replacer.Write("small"), std::nullopt) << "still in the buffer";
    // 1 MiB is more than the buffer takes, so this call has to pass data on and meets the error.
    const auto error = replacer.Write(std::string(1 << 20, 'x'));
    EXPECT_TRUE(Contains(error, "cannot write /dev/full: No space left on device"))
        << error.value_or("success");
    EXPECT_EQ(replacer.Commit(), error);
}

TEST_F(FileReplacerTest, AFullDeviceFailsAtCommitForASmallFile) {
    // The few bytes fit in the buffer, so the device is first reached when the commit flushes it.
    // An error there must be returned, not lost.
    const auto error = WriteFileAtomically("/dev/full", "a few bytes");
    EXPECT_TRUE(Contains(error, "cannot write /dev/full: No space left on device"))
        << error.value_or("success");
}

TEST_F(FileReplacerTest, DevicesAreWrittenInPlace) {
    // The link leads to a device. Replacing it by rename would put a regular file in the place of
    // the link or, for a privileged writer, of the device node itself.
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
    // True creates `real` first with mode 0600, which the replacement must keep. False leaves the
    // last link dangling, and the write has to create the file it names.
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
    // The link's text is stored as given and is resolved against the folder the link lies in, not
    // against `dir`.
    for (const auto& [name, to] : c.links) {
        fs::create_symlink(to, dir / name);
    }
    ASSERT_EQ(WriteFileAtomically((dir / c.write).string(), "new"), std::nullopt);
    EXPECT_EQ(Slurp(dir / c.real), "new");
    // Slurp follows links, so it alone would not notice that `real` had itself become one.
    EXPECT_FALSE(fs::is_symlink(dir / c.real));
    for (const auto& link : c.links) {
        EXPECT_TRUE(fs::is_symlink(dir / link.first)) << link.first;
    }
    if (c.realExists) {
        EXPECT_EQ(ModeOf(dir / c.real), 0600u);
    }
}

// Each link's text counts from its own folder. "sub/link" to "../real" therefore means `real` in
// the top folder. In Chain, a leads to b, b to sub/c, and sub/c to "real" inside sub, so the new
// file must appear as sub/real.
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
    // The target does not exist yet, so this covers a dangling link as well as an absolute one.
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
    // (Write-protected modes are refused: see TheWriteProtectedAreRefusedAsReadOnly.)
    const Case cases[] = {{0600, 0600},  {0640, 0640},  {0755, 0755},  {0644, 0644},
                          {04755, 0755}, {02775, 0775}, {06777, 0777}, {0200, 0200}};
    // The set-id bits are dropped and the rest stays: 04755 gives 0755, 02775 gives 0775 and 06777
    // gives 0777. Mode 0200 shows that a file its owner may write but not read can still be
    // replaced.
    for (const Case& c : cases) {
        const fs::path target = dir / "f";
        Put(target, "old");
        ASSERT_EQ(::chmod(target.c_str(), c.before), 0);
        // This second Put is the replacement under test; the first only made the file whose mode
        // was then changed.
        Put(target, "new");
        EXPECT_EQ(ModeOf(target), c.after) << std::oct << c.before;
        fs::remove(target);
    }
}

TEST_F(FileReplacerTest, ANewFileTakesTheUmask) {
    for (unsigned mask : {022u, 077u, 002u}) {
        // The umask is process-wide and restored after the inner loop. The checks in between are
        // EXPECT, because an ASSERT would return early and leave the changed mask to later tests.
        const mode_t saved = ::umask(mask);
        for (Temporary kind : {Temporary::kUnnamedWherePossible, Temporary::kNamed}) {
            const fs::path target = dir / "fresh";
            FileReplacer replacer(target.string(), kind);
            EXPECT_EQ(replacer.Open(), std::nullopt);
            EXPECT_EQ(replacer.Commit(), std::nullopt);
            // 0666 less the mask: 022 gives 0644, 077 gives 0600 and 002 gives 0664. Nothing was
            // written, so an empty file is committed.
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
    // The system takes any numbers as ids, so no such accounts need exist. The replacement is a
    // new inode that would belong to the writer, so the ids have to be set on it.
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
    // With these two links the file has three names. Replacing moves only `target` to a new inode,
    // so the other two go on sharing the old contents, and the warning counts them as 2.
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

    // The replaced file is an inode with one name. `warning` still holds the text of the first
    // call, so it must also be cleared when there is nothing to warn about.
    ASSERT_EQ(WriteFileAtomically(target.string(), "newer", &warning), std::nullopt);
    EXPECT_EQ(warning, "") << "the target has one name now";
}

TEST_F(FileReplacerTest, NamesUpToTheFileSystemLimitWork) {
    // 255 bytes is the longest name on the usual Linux file systems. A temporary name made by
    // adding to the target's would pass that limit for the longer cases.
    for (size_t length : {200u, 249u, 250u, 255u}) {
        for (Temporary kind : {Temporary::kUnnamedWherePossible, Temporary::kNamed}) {
            const fs::path target = dir / std::string(length, 'n');
            // The first round creates the file and the second replaces it, so both ways meet each
            // length.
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
    // The child works on a copy of the process, so what the body assigns is lost to the parent.
    // Only files and the wait status come back.
    const pid_t child = ::fork();
    if (child == 0) {
        // _exit ends the child without running destructors of the test or exit handlers, so the
        // child cannot remove the folder the parent still uses.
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
        // Two replacers are open at once, so the cleanup has to cover more than one temporary.
        const int status = InChild([&] {
            FileReplacer replacer(target.string(), Temporary::kNamed);
            FileReplacer second((dir / "u").string(), Temporary::kNamed);
            // Each call returns a value only on failure, so the chain stops at the first error
            // with exit code 3.
            if (replacer.Open() || replacer.Write(std::string(1 << 20, 'x')) || second.Open()) {
                ::_exit(3);
            }
            // Three names are expected: "t" and the two temporaries. Without this check the test
            // could pass although there had been nothing to remove.
            if (Names(dir).size() != 3) {
                ::_exit(4);
            }
            ::raise(signal);
            ::_exit(5);
        });
        // Cleaning up must not swallow the signal. The child has to die of it, so that its parent
        // process sees the true cause; exit code 5 would mean it ran on.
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
        // SIGKILL cannot be caught, so no cleanup code runs in this child. An unnamed temporary
        // vanishes with its last descriptor, while a named one stays in the folder.
        const int status = InChild([&] {
            FileReplacer replacer(target.string(), kind);
            if (replacer.Open() || replacer.Write(std::string(1 << 20, 'x'))) {
                ::_exit(3);
            }
            ::raise(SIGKILL);
        });
        ASSERT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(Slurp(target), "old");
        // One is taken off for "t" itself. The named kind comes last in the loop, so its leftover
        // is still there for the steps below.
        const size_t left = Names(dir).size() - 1;
        EXPECT_EQ(left, kind == Temporary::kNamed ? 1u : 0u);
    }
    // A leftover whose writer still runs (this process) is not touched.
    const fs::path live = dir / (".orlano-tmp-" + std::to_string(::getpid()) + "-abcdef");
    std::ofstream(live) << "live";
    const fs::path unrelated = dir / ".orlano-tmp-notes";
    std::ofstream(unrelated) << "mine";
    // This write opens a replacer in the same folder, and that removes the dead child's leftover.
    // The expected list therefore lacks it but keeps the file with this process's id and the one
    // whose name has no id at all.
    Put(dir / "another", "x");
    EXPECT_EQ(Names(dir), (std::vector<std::string>{live.filename().string(), ".orlano-tmp-notes",
                                                    "another", "t"}));
}

// A full disk on a real file system: a small RAM disk mounted where only a child process sees
// it. Needs the right to make a mount namespace (root in most containers).
TEST_F(FileReplacerTest, AFullFileSystemIsReportedAndKeepsTheOldFile) {
    // Has to differ from the other exit codes: 2 for the first write, 3 and 4 for the first kind,
    // 5 and 6 for the second.
    constexpr int kNotAllowed = 10;
    const int status = InChild([&] {
        // After unshare the mounts are made private throughout, since a shared mount would pass
        // the RAM disk on to the parent's namespace. Being refused at any of the three calls skips
        // the test.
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
            // Eight pieces of 64 KiB make 512 KiB, twice the size of the disk, so space must run
            // out here or, at the latest, in the commit below.
            for (int i = 0; i < 8 && !error; ++i) {
                error = replacer.Write(std::string(64 * 1024, 'x'));
            }
            if (!error) {
                error = replacer.Commit();
            }
            const std::string expected = "cannot write " + target.string() + ": No space left";
            if (!Contains(error, expected)) {
                // A failed EXPECT in the child would not reach the parent's results, so the reason
                // goes to the shared stderr and the exit code says which step it was.
                std::fprintf(stderr, "gave: %s\n", error.value_or("success").c_str());
                ::_exit(step);
            }
            // The replacer still exists here, so its temporary must be gone as soon as it has
            // failed, not only when it is destroyed.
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

// Being the same means leading to the same existing file. "a" and "b" hold equal bytes and still
// differ, while a hard link, a symbolic link and a roundabout path agree. A missing file is not
// even the same as itself, and a dangling link is not the same as the missing name it points to.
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

// --- Outputs through descriptors, write protection, extended attributes, identity ---

// A pipe whose reading end the test drains after the write.
struct Pipe {
    // -1 marks an end that is not open, so the destructor does not close the end that Drain has
    // already closed.
    int fds[2] = {-1, -1};
    Pipe() { EXPECT_EQ(::pipe(fds), 0); }
    ~Pipe() {
        for (int fd : fds) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
    }
    // The writing end is closed first, as read reports the end of the data only once no writer is
    // left. A replacer that kept a copy of the descriptor would leave this waiting. Call it once,
    // after writing; until then the bytes have to fit in the pipe.
    std::string Drain() {
        ::close(fds[1]);
        fds[1] = -1;
        std::string got;
        char buffer[4096];
        ssize_t n = 0;
        while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0) {
            got.append(buffer, static_cast<size_t>(n));
        }
        return got;
    }
};

// Each name of a descriptor, written to as a pipe: the bytes come out of the pipe, and nothing
// is created anywhere.
TEST_F(FileReplacerTest, ANameOfAPipesDescriptorWritesIntoThePipe) {
    for (const std::string prefix : {"/dev/fd/", "/proc/self/fd/", "LINK"}) {
        Pipe pipe;
        // For "LINK" this is only a placeholder that the branch below overwrites with the link's
        // path.
        std::string name = prefix + std::to_string(pipe.fds[1]);
        if (prefix == "LINK") {
            // A link of the user's own to the descriptor's name is the same.
            fs::create_symlink("/dev/fd/" + std::to_string(pipe.fds[1]), dir / "to-pipe");
            name = (dir / "to-pipe").string();
        }
        for (Temporary kind : {Temporary::kUnnamedWherePossible, Temporary::kNamed}) {
            FileReplacer replacer(name, kind);
            ASSERT_EQ(replacer.Open(), std::nullopt) << name;
            ASSERT_EQ(replacer.Write("through "), std::nullopt);
            ASSERT_EQ(replacer.Commit(), std::nullopt);
        }
        // Both kinds wrote into the same pipe, so the text arrives twice.
        EXPECT_EQ(pipe.Drain(), "through through ") << name;
        EXPECT_EQ(Names(dir).size(), prefix == "LINK" ? 1u : 0u);
        // For the two prefixes without a link there is nothing to remove, and remove then just
        // returns false.
        fs::remove(dir / "to-pipe");
    }
}

// /dev/stdout of a process whose standard output is a file: the shell's `>> log` (append
// mode) and `> log` after earlier output (a position) are both kept.
TEST_F(FileReplacerTest, StandardOutputIntoAFileKeepsWhatWasBeforeIt) {
    struct Case {
        int flags;
        std::string before;
        std::string expected;
    };
    // The second case overwrites from the start without truncating: "said first\n" is 11 bytes and
    // "exported\n" 9, which together cover the 20 bytes of "longer old contents ". The rest of the
    // old line stays.
    const Case cases[] = {
        {O_WRONLY | O_APPEND, "old log\n", "old log\nsaid first\nexported\n"},
        {O_WRONLY, "longer old contents that stay past the end\n",
         "said first\nexported\nthat stay past the end\n"},
    };
    for (const Case& c : cases) {
        const fs::path log = dir / "log";
        Put(log, c.before);
        const int status = InChild([&] {
            const int fd = ::open(log.c_str(), c.flags);
            // The child's own standard output becomes the log, so that /dev/stdout and
            // /proc/self/fd/1 both name it.
            if (fd < 0 || ::dup2(fd, 1) != 1) {
                ::_exit(3);
            }
            // Moves the shared position to 11. A writer that opened the file anew and began at 0
            // would overwrite this line.
            if (::write(1, "said first\n", 11) != 11) {
                ::_exit(4);
            }
            for (const char* name : {"/dev/stdout", "/proc/self/fd/1"}) {
                // The letter after the slash tells the names apart: /dev/stdout gets "export" and
                // /proc/self/fd/1 gets "ed\n". The word comes out whole only if the second write
                // continues where the first ended.
                if (WriteFileAtomically(name, name[1] == 'd' ? "export" : "ed\n")) {
                    ::_exit(5);
                }
            }
            ::_exit(0);
        });
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
        EXPECT_EQ(Slurp(log), c.expected);
        EXPECT_EQ(Names(dir), std::vector<std::string>{"log"});
    }
}

// A descriptor open only for reading, or another process's, is no way to write: the file
// behind it is opened anew, for appending.
TEST_F(FileReplacerTest, AReadOnlyDescriptorsFileIsAppendedTo) {
    const fs::path file = dir / "f";
    Put(file, "kept\n");
    const int fd = ::open(file.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    // The descriptor must stay open during the write, because its name exists only as long as it
    // does.
    EXPECT_EQ(WriteFileAtomically("/dev/fd/" + std::to_string(fd), "added\n"), std::nullopt);
    ::close(fd);
    EXPECT_EQ(Slurp(file), "kept\nadded\n");
}

// Runs `body` in a child as an ordinary user: as root, the child gives up its privilege
// (after `asRoot` has prepared the files); gives the exit status, or -1 when no ordinary user
// is to be had.
template <typename Prepare, typename Body> int AsOrdinaryUser(Prepare asRoot, Body body) {
    // A test started by an ordinary user runs the body as it is, and `asRoot` is not called.
    const int status = InChild([&] {
        if (::geteuid() == 0) {
            asRoot(65534u);
            // The order matters: after setuid the process may no longer change its groups. The
            // extra groups are dropped too, since one of them could still grant access to a file.
            if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) {
                ::_exit(99);
            }
        }
        body();
        ::_exit(0);
    });
    // Exit code 99 is reserved for a failed change of user, so a body must not use it. A child
    // ended by a signal is also given as -1.
    if (!WIFEXITED(status) || WEXITSTATUS(status) == 99) {
        return -1;
    }
    return WEXITSTATUS(status);
}

// None of these modes has a write bit for anyone. The kernel would let a privileged writer through
// regardless, so the refusal has to come from looking at the mode, and is the same for root and an
// ordinary user.
TEST_F(FileReplacerTest, TheWriteProtectedAreRefusedAsReadOnly) {
    // In a writable folder the rename would succeed; the file's own protection is what counts.
    for (unsigned mode : {0444u, 0000u, 0555u, 0400u}) {
        for (Temporary kind : {Temporary::kUnnamedWherePossible, Temporary::kNamed}) {
            const fs::path target = dir / "protected";
            Put(target, "kept");
            ASSERT_EQ(::chmod(target.c_str(), mode), 0);
            FileReplacer replacer(target.string(), kind);
            const auto error = replacer.Open();
            char expected[80];
            // %04o pads with zeros, so mode 0 is expected as "0000" and 0444 as "0444".
            std::snprintf(expected, sizeof expected, ": the file is read-only (mode %04o)", mode);
            EXPECT_EQ(error.value_or("success"), "cannot write " + target.string() + expected);
            EXPECT_EQ(replacer.Commit(), error);
            ::chmod(target.c_str(), 0600);
            // The mode is opened up just before this, since an ordinary user could not read a file
            // of mode 0000 back.
            EXPECT_EQ(Slurp(target), "kept");
            EXPECT_EQ(Names(dir), std::vector<std::string>{"protected"});
            fs::remove(target);
        }
    }
}

TEST_F(FileReplacerTest, AnOrdinaryUserIsRefusedAFileOrFolderItMayNotWrite) {
    // The folder chain must be passable for the ordinary user.
    ::chmod(dir.c_str(), 0755);
    const fs::path mine = dir / "mine";
    const fs::path locked = dir / "locked";
    fs::create_directory(mine);
    fs::create_directory(locked);
    Put(mine / "theirs", "kept"); // owned by another user, writable only by them
    Put(locked / "song", "kept"); // writable, in a folder that is not
    ::chmod((mine / "theirs").c_str(), 0644);
    ::chmod((locked / "song").c_str(), 0666);
    // Only a privileged test can give a file to another user.
    const bool root = ::geteuid() == 0;
    // With root, the child gives `mine` to the ordinary user, while "theirs" and `locked` stay
    // root's. Without root, the same user owns everything, and taking the write bits off `locked`
    // is what makes that folder unwritable.
    const int status = AsOrdinaryUser(
        [&](uid_t user) {
            // Exit code 98 is not turned into -1, so a failed chown fails the test instead of
            // skipping it.
            if (::chown(mine.c_str(), user, user) != 0) {
                ::_exit(98);
            }
        },
        [&] {
            ::chmod(locked.c_str(), 0555);
            const auto theirs = WriteFileAtomically((mine / "theirs").string(), "new");
            // Without root "theirs" belongs to the user running the test, so the write rightly
            // succeeds. The text is checked only for root, and the contents expected at the end
            // differ in the same way.
            if (root && theirs.value_or("") != "cannot write " + (mine / "theirs").string() +
                                                   ": the file is read-only for this user "
                                                   "(Permission denied)") {
                std::fprintf(stderr, "gave: %s\n", theirs.value_or("success").c_str());
                ::_exit(3);
            }
            const auto folder = WriteFileAtomically((locked / "song").string(), "new");
            // The file itself is writable here, so the message must blame the folder and name it;
            // a plain "Permission denied" would send the user to the wrong place.
            if (folder.value_or("") != "cannot write " + (locked / "song").string() +
                                           ": its folder " + locked.string() +
                                           " is not writable (Permission denied)") {
                std::fprintf(stderr, "gave: %s\n", folder.value_or("success").c_str());
                ::_exit(4);
            }
        });
    ::chmod(locked.c_str(), 0755);
    if (status < 0) {
        GTEST_SKIP() << "no ordinary user to run as";
    }
    EXPECT_EQ(status, 0);
    EXPECT_EQ(Slurp(mine / "theirs"), root ? "kept" : "new");
    EXPECT_EQ(Slurp(locked / "song"), "kept");
    EXPECT_EQ(Names(mine), std::vector<std::string>{"theirs"});
    EXPECT_EQ(Names(locked), std::vector<std::string>{"song"});
}

// What a shell command prints, or nullopt when it fails.
std::optional<std::string> CommandOutput(const std::string& command) {
    FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r");
    if (pipe == nullptr) {
        return std::nullopt;
    }
    std::string out;
    char buffer[4096];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        out.append(buffer, n);
    }
    // pclose gives the command's wait status, and only 0 counts as success. A command that printed
    // something and then failed still gives nullopt.
    return ::pclose(pipe) == 0 ? std::optional<std::string>(out) : std::nullopt;
}

// Single quotes keep spaces and shell characters literal. The path must not contain a single quote
// itself.
std::string Quoted(const fs::path& path) {
    return "'" + path.string() + "'";
}

TEST_F(FileReplacerTest, UserExtendedAttributesAreKept) {
    const fs::path target = dir / "tagged";
    Put(target, "old");
    // The value starts with a NUL and holds an FF byte, so a copy that treats it as text would
    // lose it. The length of 8 is given for the same reason.
    const std::string binary("\0\x01\xFFvalue", 8);
    if (::setxattr(target.c_str(), "user.orlano.note", binary.data(), binary.size(), 0) != 0) {
        GTEST_SKIP() << "the file system here keeps no user extended attributes ("
                     << std::strerror(errno) << ")";
    }
    ASSERT_EQ(::setxattr(target.c_str(), "user.empty", "", 0, 0), 0);
    // The second kind replaces the file that the first one wrote, so the attributes have to
    // survive two replacements in a row.
    for (Temporary kind : {Temporary::kUnnamedWherePossible, Temporary::kNamed}) {
        FileReplacer replacer(target.string(), kind);
        ASSERT_EQ(replacer.Open(), std::nullopt);
        EXPECT_EQ(replacer.Warning(), "");
        ASSERT_EQ(replacer.Write("new"), std::nullopt);
        ASSERT_EQ(replacer.Commit(), std::nullopt);
        EXPECT_EQ(Slurp(target), "new");
        char value[64];
        const ssize_t n = ::getxattr(target.c_str(), "user.orlano.note", value, sizeof value);
        ASSERT_EQ(n, static_cast<ssize_t>(binary.size()));
        EXPECT_EQ(std::string(value, static_cast<size_t>(n)), binary);
        // getxattr gives 0 for an attribute that is present but empty, and -1 for a missing one,
        // so this shows that the empty one was copied too.
        EXPECT_EQ(::getxattr(target.c_str(), "user.empty", value, sizeof value), 0);
    }
}

// ACLs through the acl package's own tools, compared as getfacl prints them.
class FileReplacerAcl : public FileReplacerTest {
protected:
    void SetUp() override {
        // A skip in SetUp also keeps the test body from running.
        if (!CommandOutput("command -v setfacl && command -v getfacl")) {
            GTEST_SKIP() << "no setfacl and getfacl here (Debian package acl)";
        }
        Put(dir / "probe", "");
        // The tools may be installed where the file system has no ACLs, so one is tried on a
        // throwaway file.
        if (!CommandOutput("setfacl -m u:65534:r " + Quoted(dir / "probe"))) {
            GTEST_SKIP() << "the file system here keeps no ACLs";
        }
        fs::remove(dir / "probe");
    }
    // -c leaves out the header with the file's name and owner, -p keeps absolute paths as they are
    // and -n prints ids as numbers, so the text depends on the entries alone.
    static std::string Acl(const fs::path& path) {
        return CommandOutput("getfacl -cpn " + Quoted(path)).value_or("getfacl failed");
    }
};

TEST_F(FileReplacerAcl, TheAclAndItsMaskAreKeptAndTheMaskIsNoGroupRight) {
    for (Temporary kind : {Temporary::kUnnamedWherePossible, Temporary::kNamed}) {
        const fs::path target = dir / "shared.orl";
        Put(target, "old");
        ::chmod(target.c_str(), 0640);
        // A named user may write; the owning group may only read, though the mask (which the
        // mode's group bits show) allows writing.
        ASSERT_TRUE(CommandOutput("setfacl -m u:65534:rw,g::r,m::rw " + Quoted(target)));
        // The two checks that follow also make sure the ACL was really read. Otherwise two failed
        // calls would give the same "getfacl failed" text and compare equal.
        const std::string before = Acl(target);
        ASSERT_NE(before.find("user:65534:rw-"), std::string::npos) << before;
        ASSERT_NE(before.find("group::r--"), std::string::npos) << before;
        FileReplacer replacer(target.string(), kind);
        ASSERT_EQ(replacer.Open(), std::nullopt);
        EXPECT_EQ(replacer.Warning(), "");
        ASSERT_EQ(replacer.Write("new"), std::nullopt);
        ASSERT_EQ(replacer.Commit(), std::nullopt);
        EXPECT_EQ(Slurp(target), "new");
        // With a mask the mode shows group bits rw, though the owning group may only read. A
        // replacement that copied the mode alone would give that group the right to write and lose
        // the named user.
        EXPECT_EQ(Acl(target), before);
        fs::remove(target);
    }
}

TEST_F(FileReplacerAcl, AFolderDefaultAclIsNotGivenToAFileThatHadNone) {
    const fs::path target = dir / "private.orl";
    Put(target, "old");
    ::chmod(target.c_str(), 0600);
    const std::string before = Acl(target);
    // The default ACL is set after the file was made, so the file does not have it. Files created
    // in the folder from now on inherit it, a replacer's temporary among them, and the inherited
    // entry must be gone by the commit.
    ASSERT_TRUE(CommandOutput("setfacl -d -m u:65534:rwx " + Quoted(dir)));
    for (Temporary kind : {Temporary::kUnnamedWherePossible, Temporary::kNamed}) {
        FileReplacer replacer(target.string(), kind);
        ASSERT_EQ(replacer.Open(), std::nullopt);
        ASSERT_EQ(replacer.Commit(), std::nullopt);
        EXPECT_EQ(Acl(target), before);
        EXPECT_EQ(ModeOf(target), 0600u);
    }
    // A new file is the folder's business: it takes the default ACL as any new file does.
    Put(dir / "fresh", "x");
    EXPECT_NE(Acl(dir / "fresh").find("user:65534:rwx"), std::string::npos);
}

// RequireUnchanged: each way another program can change the file between the read and the
// commit is refused at the commit, and its change is kept.
TEST_F(FileReplacerTest, ACommitRefusesAFileThatIsNoLongerTheOneRead) {
    struct Case {
        const char* name;
        // Plays the other program, run between the read and the replacer's Open.
        std::function<void(const fs::path&)> change;
        const char* reason;
        std::optional<std::string> after; // nullopt: the file is gone
    };
    const std::vector<Case> cases = {
        {"rewritten in place, same size",
         [](const fs::path& p) {
             // "r+b" opens without truncating, so the inode and the size of 3 stay as they were.
             // Only the contents and the times can show the change.
             std::FILE* f = std::fopen(p.c_str(), "r+b");
             std::fputs("OLD", f);
             std::fclose(f);
         },
         "another program changed it", "OLD"},
        {"replaced by rename", [](const fs::path& p) { Put(p, "theirs"); },
         "another program replaced it", "theirs"},
        {"removed", [](const fs::path& p) { fs::remove(p); }, "it was removed or renamed",
         std::nullopt},
        {"same bytes, touched",
         [](const fs::path& p) {
             // The bytes stay equal and only the time moves by five seconds. That is refused as
             // well, so the check does not depend on the contents differing.
             const auto t = fs::last_write_time(p);
             fs::last_write_time(p, t + std::chrono::seconds(5));
         },
         "another program changed it", "old"},
    };
    for (const Case& c : cases) {
        for (Temporary kind : {Temporary::kUnnamedWherePossible, Temporary::kNamed}) {
            const fs::path target = dir / "world.zzt";
            Put(target, "old");
            FileUpdate update;
            // Only the identity from the read is used here. The write goes through a separate
            // FileReplacer so that both Temporary kinds can be tried.
            ASSERT_EQ(update.Read(target.string()), std::nullopt);
            c.change(target);
            FileReplacer replacer(target.string(), kind);
            replacer.RequireUnchanged(update.Identity());
            // Open and Write still succeed after the change; the refusal is expected from Commit.
            ASSERT_EQ(replacer.Open(), std::nullopt) << c.name;
            ASSERT_EQ(replacer.Write("mine"), std::nullopt);
            const auto error = replacer.Commit();
            EXPECT_TRUE(Contains(error, "cannot write " + target.string() + ": " + c.reason))
                << c.name << ": " << error.value_or("success");
            EXPECT_EQ(error.value_or("").find('\n'), std::string::npos);
            // The other program's result must stand: its contents are kept, and a file it removed
            // is not created again. The replacer is still alive here, so the refused commit must
            // have removed its temporary already.
            if (c.after) {
                EXPECT_EQ(Slurp(target), *c.after) << c.name;
                EXPECT_EQ(Names(dir), std::vector<std::string>{"world.zzt"}) << c.name;
            } else {
                EXPECT_FALSE(fs::exists(target)) << c.name;
                EXPECT_TRUE(Names(dir).empty()) << c.name;
            }
            fs::remove(target);
        }
    }
    // Unchanged, it commits.
    const fs::path target = dir / "world.zzt";
    Put(target, "old");
    FileUpdate update;
    ASSERT_EQ(update.Read(target.string()), std::nullopt);
    FileReplacer replacer(target.string());
    // The identity has to be handed over before Open, as in the cases above.
    replacer.RequireUnchanged(update.Identity());
    ASSERT_EQ(replacer.Open(), std::nullopt);
    ASSERT_EQ(replacer.Write("mine"), std::nullopt);
    EXPECT_EQ(replacer.Commit(), std::nullopt);
    EXPECT_EQ(Slurp(target), "mine");
}

TEST_F(FileReplacerTest, ControlBytesInAPathAreEscapedSoTheMessageIsOneLine) {
    // ESC, line feed and BEL come out as \x1B, \x0A and \x07, while "[31m" stays, being harmless
    // without the ESC. The missing folder makes the write fail, so the path ends up in a message.
    const std::string name = "bad\x1b[31m\nname\a";
    const auto error = WriteFileAtomically((dir / "missing" / name).string(), "x");
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(*error, "cannot create " + (dir / "missing").string() +
                          "/bad\\x1B[31m\\x0Aname\\x07: No such file or directory");
}

} // namespace
