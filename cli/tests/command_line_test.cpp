/*
 * Drives the command line as a user would: tests put small files into the fixture's folder, hand
 * words to Run, and judge the returned status, the two streams and the files left behind. Status 0
 * is success, 1 a file that fails and 2 a wrong command line; no status at all leaves the words to
 * the caller. Run empties both streams first, so a run's messages must be looked at before the
 * next run starts.
 */
#include "cli/command_line.h"

#include "fileio/file_io.h"
#include "song/song.h"

#include "cli/tests/batch_command_test.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>
#include <vector>

namespace {

namespace fs = std::filesystem;

class CommandLine : public BatchCommandTest {
protected:
    CommandLine() : BatchCommandTest("orlano-cli-") {}
};

TEST_F(CommandLine, WindowModesAreLeftToTheCaller) {
    EXPECT_EQ(Run({}), std::nullopt);
    EXPECT_EQ(Run({"tune.orl"}), std::nullopt);
}

TEST_F(CommandLine, HelpPrintsTheUsage) {
    EXPECT_EQ(Run({"--help"}), 0);
    EXPECT_NE(out.str().find("--export SONG OUT"), std::string::npos);
    EXPECT_EQ(err.str(), "");
}

TEST_F(CommandLine, ExportWritesTheSongsText) {
    // The order list 2 1 2 picks modules by number: "2 1" heads the two lines of module 1 (c, d)
    // and "1 2" the one line of module 2 (e). The export is therefore e, c, d, e, each line
    // without its closing ~!.
    Write("s.orl", "3\r\n2 1 2 \r\n2\r\n2 1\r\n#PLAY c ~!\r\n#PLAY d ~!\r\n1 2\r\n#PLAY e ~!\r\n");
    Song* before = g_pSong;
    EXPECT_EQ(Run({"--export", Path("s.orl"), Path("out.txt")}), 0);
    EXPECT_EQ(err.str(), "");
    EXPECT_EQ(Read("out.txt"), "#PLAY e\r\n#PLAY c\r\n#PLAY d\r\n#PLAY e\r\n");
    EXPECT_EQ(g_pSong, before); // the batch song does not outlive the command
}

TEST_F(CommandLine, ErrorsAreOneLineAndLeaveTheOutputAlone) {
    // The two songs differ only in the closing ~! of the play line; its absence is enough to make
    // bad.orl fail.
    Write("bad.orl", "1\r\n1 \r\n1\r\n1 1\r\n#PLAY s.\r\n");
    Write("good.orl", "1\r\n1 \r\n1\r\n1 1\r\n#PLAY s. ~!\r\n");
    Write("old.txt", "old");
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string named; // what the error line must mention
        const char* untouched;
    };
    // The first four are file troubles and name the file at fault: a broken song twice, a missing
    // one, and an output in a folder that does not exist. The last three are refused for their
    // words alone, hence status 2.
    const Case cases[] = {
        {{"--export", Path("bad.orl"), Path("new.txt")}, 1, Path("bad.orl"), "new.txt"},
        {{"--export", Path("bad.orl"), Path("old.txt")}, 1, Path("bad.orl"), "old.txt"},
        {{"--export", Path("absent.orl"), Path("new.txt")}, 1, Path("absent.orl"), "new.txt"},
        {{"--export", Path("good.orl"), Path("no/dir.txt")}, 1, Path("no/dir.txt"), "new.txt"},
        {{"--export", Path("good.orl")}, 2, "--export", "new.txt"},
        {{"--bogus"}, 2, "--bogus", "new.txt"},
        {{"a.orl", "b.orl"}, 2, "too many", "new.txt"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Run(c.args), c.status) << c.named;
        const std::string message = err.str();
        EXPECT_NE(message.find(c.named), std::string::npos) << message;
        EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;
        EXPECT_EQ(message.back(), '\n');
    }
    EXPECT_FALSE(fs::exists(dir / "new.txt"));
    EXPECT_EQ(Read("old.txt"), "old");
}

// Every spelling of "the output is the input" is refused before anything is written, for
// each command that writes a file, with one line naming both.
TEST_F(CommandLine, AnOutputThatIsItsOwnInputIsRefused) {
    const std::string song = "1\r\n1 \r\n1\r\n1 1\r\n#PLAY s. ~!\r\n";
    Write("s.orl", song);
    fs::create_directory(dir / "sub");
    std::error_code noLinks; // Windows without the privilege, or Wine: no symbolic links
    fs::create_symlink("s.orl", dir / "link.orl", noLinks);
    fs::create_hard_link(dir / "s.orl", dir / "hard.orl");
    // sub has to exist for the second spelling, because POSIX systems resolve sub/.. through the
    // real folder. The hard link has a name of its own, so comparing path text cannot find it.
    std::vector<std::string> outputs = {Path("s.orl"), dir.string() + "/./sub/../s.orl",
                                        Path("hard.orl")};
    if (!noLinks) {
        outputs.push_back(Path("link.orl"));
    }
    // --import-zzm is handed a song that is no ZZM file, yet must give the same message, so the
    // identity check has to come before the contents are judged.
    for (const char* command :
         {"--export", "--render", "--export-game", "--export-zzm", "--import-zzm"}) {
        for (const std::string& output : outputs) {
            EXPECT_EQ(Run({command, Path("s.orl"), output}), 1) << command << " " << output;
            const std::string message = err.str();
            EXPECT_EQ(message, "Orlano: " + output + ": is the same file as " + Path("s.orl") +
                                   "; the output needs a name of its own\n");
            EXPECT_EQ(Read("s.orl"), song);
            EXPECT_TRUE(noLinks || fs::is_symlink(dir / "link.orl"));
        }
    }
#ifndef _WIN32 // the Windows C run time counts one link for every file
    EXPECT_EQ(fs::hard_link_count(dir / "s.orl"), 2u);
#endif
}

// Every command that writes a file replaces one with other hard links under the given
// name only, and says so.
TEST_F(CommandLine, WritingOverAHardLinkedFileWarnsThatTheOtherNameKeepsTheOldText) {
    Write("s.orl", "1\r\n1 \r\n1\r\n1 1\r\n#PLAY s. ~!\r\n");
    Write("s.zzm", "; $SONG 1\r\nc\r\n; $SONG ENDS\r\n");
    const struct {
        const char* command;
        const char* input;
        const char* written; // the new contents, where this test spells them out
    } cases[] = {{"--export", "s.orl", "#PLAY s.\r\n"},
                 {"--render", "s.orl", nullptr},
                 {"--export-game", "s.orl", nullptr},
                 {"--export-zzm", "s.orl", nullptr},
                 {"--import-zzm", "s.zzm", "1\r\n1 \r\n1\r\n1 1\r\n#PLAY c ~!\r\n"}};
    for (const auto& c : cases) {
        // Each pass needs a fresh pair: the command before put a new file at out and so parted it
        // from copy, and create_hard_link fails if copy exists.
        fs::remove(dir / "out");
        fs::remove(dir / "copy");
        Write("out", "old");
        fs::create_hard_link(dir / "out", dir / "copy");
        EXPECT_EQ(Run({c.command, Path(c.input), Path("out")}), 0) << c.command << err.str();
        EXPECT_EQ(err.str(), "Orlano: warning: " + Path("out") +
                                 ": replaced by a new file; its 1 other hard link keeps the old "
                                 "contents\n")
            << c.command;
        EXPECT_EQ(Read("copy"), "old") << c.command;
        if (c.written != nullptr) {
            EXPECT_EQ(Read("out"), c.written) << c.command;
        } else {
            EXPECT_NE(Read("out"), "old") << c.command;
        }
    }
}

TEST_F(CommandLine, ExportTakesTargetNamesUpToTheFileSystemLimit) {
    Write("s.orl", "1\r\n1 \r\n1\r\n1 1\r\n#PLAY s. ~!\r\n");
    // 255 is the usual limit for one file name. A temporary name made by lengthening the target's
    // would break it: six more characters fit at 249 (255) but not at 250 (256), and none fit at
    // 255.
    for (size_t length : {249u, 250u, 255u}) {
        const std::string name(length, 'x');
        EXPECT_EQ(Run({"--export", Path("s.orl"), (dir / name).string()}), 0) << err.str();
        EXPECT_EQ(Read(name.c_str()), "#PLAY s.\r\n");
    }
}

} // namespace
