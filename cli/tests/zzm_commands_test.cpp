/*
 * Runs the two ZZM conversions the way a user would, from an argument list to an exit status, and
 * compares the files they leave byte for byte. Each test writes its input with Write, calls Run,
 * then checks the status, the printed text and the files through Read. Two tests convert a song in
 * each direction, one reads loosely spelt markers, and the last goes through a table of refusals.
 * The expected strings pin down the layout of both formats, so a change to either writer shows
 * here.
 */
#include "cli/zzm_commands.h"

#include "cli/command_line.h"
#include "fileio/file_io.h"

#include "cli/tests/batch_command_test.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;

const std::string kTwoSongs = "; ZZT Music File v1.0\r\n"
                              "; $TITLE Two~Songs\r\n"
                              "; $SONGS BEGIN\r\n"
                              "; $SONG TITLE 1 Fanfare\r\n"
                              "; $SONG 1\r\n"
                              "tcegq+c\r\n"
                              "; $SONG ENDS\r\n"
                              "; $SONG TITLE 2 Beat\r\n"
                              "; $SONG 2\r\n"
                              "s0x4x0x4x\r\n"
                              "; $SONG ENDS\r\n"
                              "; $SONGS END\r\n"
                              "; $EOF\r\n";

class ZzmCommands : public BatchCommandTest {
protected:
    ZzmCommands() : BatchCommandTest("orlano-zzm-") {}
};

TEST_F(ZzmCommands, ImportMakesAModuleOfEachSong) {
    Write("two.zzm", kTwoSongs);
    EXPECT_EQ(Run({"--import-zzm", Path("two.zzm"), Path("two.orl")}), 0);
    EXPECT_EQ(err.str(), "");
    // Song file layout: 2 order entries, the order 1 2, 2 modules, then each module headed by its
    // line count and number. "2 1" is module 1 with two lines, its title as a ' comment and its
    // notes as #PLAY.
    EXPECT_EQ(Read("two.orl"), "2\r\n1 2 \r\n2\r\n"
                               "2 1\r\n'Fanfare ~!\r\n#PLAY tcegq+c ~!\r\n"
                               "2 2\r\n'Beat ~!\r\n#PLAY s0x4x0x4x ~!\r\n");
    // The collection's title has no place in a song file: said, not lost silently.
    EXPECT_NE(out.str().find("\"Two~Songs\" is not kept"), std::string::npos) << out.str();
}

TEST_F(ZzmCommands, ExportWritesOneZzmSongPerEntry) {
    // Order 2 1 3: module 3 does not exist. Module 1 is titled and holds an
    // idle step; module 2's line is longer than a note line may be.
    Write("s.orl", "3\r\n2 1 3 \r\n2\r\n"
                   "3 1\r\n'Intro tune ~!\r\n#PLAY cde ~!\r\n/i ~!\r\n"
                   "1 2\r\n#PLAY q+" +
                       std::string(40, 'c') + " ~!\r\n");
    EXPECT_EQ(Run({"--export-zzm", Path("s.orl"), Path("s.zzm")}), 0);
    EXPECT_EQ(err.str(), "");
    // Songs are numbered by place in the order, so module 2 comes first as song 1, named after its
    // module for want of a title. Module 3 still gets an empty song, which keeps three songs for
    // three entries. The 40 c's split into 34 and 6: "q+" and 34 notes fill 36 characters, and the
    // next line opens with "+q" to restate octave and length.
    EXPECT_EQ(Read("s.zzm"), "; ZZT Music File v1.0\r\n"
                             "; $SONGS BEGIN\r\n"
                             "; $SONG TITLE 1 Module 02\r\n"
                             "; $SONG 1\r\n"
                             "q+" +
                                 std::string(34, 'c') + "\r\n" + "+q" + std::string(6, 'c') +
                                 "\r\n"
                                 "; $SONG ENDS\r\n"
                                 "; $SONG TITLE 2 Intro tune\r\n"
                                 "; $SONG 2\r\n"
                                 "cde\r\n"
                                 "; $SONG ENDS\r\n"
                                 "; $SONG TITLE 3 Module 03\r\n"
                                 "; $SONG 3\r\n"
                                 "; $SONG ENDS\r\n"
                                 "; $SONGS END\r\n"
                                 "; $EOF\r\n");
    // The idle step "/i" is the third line of module 1 and has no place in the ZZM text, so it is
    // reported instead.
    EXPECT_NE(out.str().find("module 01, line 3: not a #PLAY line"), std::string::npos)
        << out.str();
    EXPECT_NE(out.str().find("names module 03"), std::string::npos) << out.str();
}

TEST_F(ZzmCommands, ImportReadsMarkersInAnyCaseAndSaysWhatItPassedOver) {
    Write("loose.zzm", "; $song 1\ncde\n;$Song  Ends\n; $SONG ENDS\n; $song 2\nfg\n; $song ends\n");
    EXPECT_EQ(Run({"--import-zzm", Path("loose.zzm"), Path("loose.orl")}), 0) << err.str();
    EXPECT_EQ(err.str(), "");
    EXPECT_EQ(out.str(),
              Path("loose.zzm") + ": line 4: \"; $SONG ENDS\" outside a song, passed over\n" +
                  Path("loose.zzm") + ": 2 songs written to " + Path("loose.orl") + "\n");
    EXPECT_EQ(Read("loose.orl"), "2\r\n1 2 \r\n2\r\n1 1\r\n#PLAY cde ~!\r\n1 2\r\n#PLAY fg ~!\r\n");
}

TEST_F(ZzmCommands, BrokenInputIsOneLineAndLeavesTheOutputAlone) {
    const std::string oldSong = "1\r\n1 \r\n1\r\n1 1\r\n#PLAY s. ~!\r\n";
    Write("old.orl", oldSong);
    Write("old.zzm", "old");
    Write("good.zzm", kTwoSongs);
    Write("open.zzm", "; $SONG 1\r\ncde\r\n; a comment ends the song\r\nefg\r\n");
    // " ~!" ends a line in a song file, so neither notes nor a title may contain it.
    Write("mark.zzm", "; $SONG 1\r\ncde\r\nc ~!d\r\n; $SONG ENDS\r\n");
    Write("marktitle.zzm", "; $SONG TITLE 1 a ~!b\r\n; $SONG 1\r\n; $SONG ENDS\r\n");
    Write("bad.orl", "1\r\n1 \r\n1\r\n1 1\r\n#PLAY s.\r\n");
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string named; // what the error line must mention
    };
    // Status 1 stands for a file that cannot be read, converted or written, 2 for a wrong number
    // of names.
    const Case cases[] = {
        {{"--import-zzm", Path("open.zzm"), Path("old.orl")}, 1, Path("open.zzm") + ": line 3: "},
        {{"--import-zzm", Path("mark.zzm"), Path("old.orl")}, 1, Path("mark.zzm") + ": line 3: "},
        {{"--import-zzm", Path("marktitle.zzm"), Path("old.orl")},
         1,
         Path("marktitle.zzm") + ": line 1: "},
        {{"--import-zzm", Path("absent.zzm"), Path("old.orl")}, 1, Path("absent.zzm")},
        {{"--import-zzm", Path("good.zzm"), Path("no/dir.orl")}, 1, Path("no/dir.orl")},
        {{"--import-zzm", Path("good.zzm")}, 2, "--import-zzm"},
        {{"--export-zzm", Path("bad.orl"), Path("old.zzm")}, 1, Path("bad.orl")},
        {{"--export-zzm", Path("absent.orl"), Path("old.zzm")}, 1, Path("absent.orl")},
        {{"--export-zzm", Path("old.orl"), Path("no/dir.zzm")}, 1, Path("no/dir.zzm")},
        {{"--export-zzm", Path("old.orl"), Path("a.zzm"), Path("b.zzm")}, 2, "--export-zzm"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Run(c.args), c.status) << c.named;
        const std::string message = err.str();
        EXPECT_NE(message.find(c.named), std::string::npos) << message;
        // One newline means one message, even where the error quotes a path.
        EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;
        EXPECT_EQ(out.str(), "") << c.named;
    }
    // Failing runs named these two files as output, so they must still hold their first contents.
    EXPECT_EQ(Read("old.orl"), oldSong);
    EXPECT_EQ(Read("old.zzm"), "old");
    EXPECT_FALSE(fs::exists(dir / "no"));
}

} // namespace
