/*
 * Runs the world commands of the command line on a small world and song that the fixture writes
 * afresh for each test, then checks exit code, output, error text and file bytes. Successful
 * imports are compared with bytes spliced from the original world or read back through
 * --from-world. Refusals must blame the right file and leave the files as they were. Tests that
 * need another world change the sample layout and build it again before running a command. One
 * parameterized suite covers songs that hold no music, and a last test checks the missing-module
 * warnings of --export-game.
 */
#include "cli/world_commands.h"

#include "cli/command_line.h"
#include "fileio/file_io.h"
#include "world/world_file.h"

#include "cli/tests/batch_command_test.h"
#include "convert/tests/world_song_sample.h"
#include "world/tests/world_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using world_test::BoardLayout;
using world_test::BuildWorld;
using world_test::PlayerStat;
using world_test::StatLayout;
using world_test::WorldLayout;

using world_song_sample::kGuard;
using world_song_sample::kSong;
using world_song_sample::kSongLines;
using world_song_sample::Sample;

class WorldCommands : public BatchCommandTest {
protected:
    WorldCommands() : BatchCommandTest("orlano-world-") {}
    // Write needs the scratch folder, so the folder must exist before SetUp runs; nothing here
    // calls a base SetUp.
    void SetUp() override {
        original = BuildWorld(Sample());
        Write("W.ZZT", original);
        Write("S.ORL", kSong);
    }
    // 0, 1 or 2 as the program exits; -1 for a window mode.
    int Run(const std::vector<std::string>& args) {
        // The qualified name is needed because this Run hides the one in the base class; without
        // it the call would recurse. An empty result becomes -1, which matches none of the exit
        // codes the tests expect.
        return BatchCommandTest::Run(args).value_or(-1);
    }
    // Board and object are passed as text, so tests can hand over values such as "x" or an empty
    // name. Options in `more` follow the four fixed arguments.
    int Into(const char* board, const char* object, std::vector<std::string> more = {}) {
        std::vector<std::string> args = {"--into-world", Path("S.ORL"), Path("W.ZZT"), board,
                                         object};
        args.insert(args.end(), more.begin(), more.end());
        return Run(args);
    }
    // The error output is one line that names `file` and says `what`.
    void ExpectOneLine(const std::string& file, const std::string& what) const {
        const std::string text = err.str();
        // Counting line ends makes an extra warning beside the error fail the test too.
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
        EXPECT_NE(text.find(file), std::string::npos) << text;
        EXPECT_NE(text.find(what), std::string::npos) << text;
    }

    // The world's bytes as SetUp wrote them. Tests compare the file with this copy to prove that
    // it was, or was not, changed.
    std::string original;
};

TEST_F(WorldCommands, ListsBoardsAndNamedObjects) {
    ASSERT_EQ(Run({"--world", Path("W.ZZT")}), 0) << err.str();
    // The lambda runs at once and keeps the error string out of the test's scope. Dereferencing
    // its result relies on the sample being a readable world.
    const World world = *[&] {
        std::string e;
        return ReadWorld(original, e);
    }();
    // Board sizes come from the parsed world, so the expected text follows the sample if its
    // boards grow; the other figures below are literals and must be edited by hand.
    auto size = [&](int b) { return GroupedNumber(world.boards[static_cast<size_t>(b)].length); };
    // The stat count includes stat 0, which gets no line of its own: board 1 has 7 stats and lists
    // 1 to 6. Stats 3 and 5 share one program, and each line points to the other.
    EXPECT_EQ(out.str(),
              Path("W.ZZT") +
                  ": \"TESTWORLD\", 3 boards, 4 bytes after the last board\n"
                  "board 0 \"Title screen\": " +
                  size(0) +
                  " of 20,000 bytes, 1 stat\n"
                  "board 1 \"Music room\": " +
                  size(1) +
                  " of 20,000 bytes, 7 stats, 2 bytes after the stats\n"
                  "  @Piano  stat 1 at (10,5), 32 bytes of code, 2 #PLAY lines\n"
                  "  (no name)  stat 2 at (11,5), 8 bytes of code, 1 #PLAY line\n"
                  "  @guard  stat 3 at (12,5), 15 bytes of code, 0 #PLAY lines, code shared "
                  "with stat 5 at (13,5)\n"
                  "  @still  stat 4 at (1,25), 15 bytes of code, 1 #PLAY line\n"
                  "  @guard  stat 5 at (13,5), 15 bytes of code, 0 #PLAY lines, code shared "
                  "with stat 3 at (12,5)\n"
                  "  @note  stat 6 at (60,1), a scroll, 15 bytes of code, 0 #PLAY lines\n"
                  "board 2 \"Twins\": " +
                  size(2) +
                  " of 20,000 bytes, 3 stats\n"
                  "  @twin  stat 1 at (2,2), 14 bytes of code, 1 #PLAY line\n"
                  "  @TWIN  stat 2 at (3,2), 14 bytes of code, 1 #PLAY line\n");
    EXPECT_EQ(err.str(), "");
}

TEST_F(WorldCommands, IntoWorldChangesOnlyTheObjectsBytes) {
    std::string e;
    const World world = *ReadWorld(original, e);
    const WorldBoard& board = world.boards[1];
    const WorldStat& piano = board.stats[1];
    ASSERT_EQ(Into("1", "piano"), 0) << err.str();
    EXPECT_EQ(err.str(), "");

    // The object's name line is kept in front of the song's lines; without it the object would
    // lose the name it is found by.
    const std::string program = "@Piano\r" + kSongLines;
    const size_t oldCode = static_cast<size_t>(piano.codeLength);
    std::string le(2, '\0');
    // The board's size changes by the difference between the two programs. It is stored low byte
    // first: a size of 300, or 0x012C, would be written as 2C 01.
    const size_t newLength = board.length - oldCode + program.size();
    le[0] = static_cast<char>(newLength & 0xFF);
    le[1] = static_cast<char>(newLength >> 8);
    // Copies the original except for four pieces: the board size, two bytes at 21 of the stat
    // record set to zero, the program length at 23, and the program itself, which starts 33 bytes
    // into the record. The zero pair needs its explicit count, as a plain literal would end at the
    // first zero. The length's high byte is fixed at zero, so the expected program must stay below
    // 256 bytes.
    const std::string expected =
        original.substr(0, board.offset) + le +
        original.substr(board.offset + 2, piano.recordOffset + 21 - board.offset - 2) +
        std::string("\0\0", 2) + std::string{static_cast<char>(program.size()), '\0'} +
        original.substr(piano.recordOffset + 25, 8) + program +
        original.substr(piano.codeOffset + oldCode);
    const std::string after = Read("W.ZZT");
    EXPECT_EQ(after, expected);
    // Six lines are the name line and the song's five #PLAY lines. The name is printed as the
    // object spells it, not as the argument "piano" does.
    EXPECT_NE(out.str().find("@Piano (stat 1 at (10,5)): 6 lines"), std::string::npos) << out.str();
    // No --cycle is given, and the expected bytes leave the first 21 bytes of the stat record
    // alone.
    EXPECT_NE(out.str().find("at cycle 3"), std::string::npos) << out.str();

    // The same song again gives the same file.
    ASSERT_EQ(Into("1", "PIANO"), 0) << err.str();
    // The argument is now "PIANO", yet the bytes match: names are found without regard to case,
    // and the argument's spelling does not reach the world.
    EXPECT_EQ(Read("W.ZZT"), after);
}

TEST_F(WorldCommands, FromWorldGivesTheSongsLinesBack) {
    // The import has to come first, because the sample's own piano program holds different lines.
    ASSERT_EQ(Into("1", "Piano"), 0) << err.str();
    ASSERT_EQ(Run({"--from-world", Path("W.ZZT"), "1", "piano", Path("BACK.ORL")}), 0) << err.str();
    // The header reads: one order entry, which is module 1, then one module, then "5 1" for five
    // lines in module 1. The name line is not a #PLAY line, so it is left out.
    EXPECT_EQ(Read("BACK.ORL"), "1\r\n1 \r\n1\r\n5 1\r\n#PLAY c ~!\r\n#PLAY d ~!\r\n"
                                "#PLAY e.f ~!\r\n#PLAY c ~!\r\n#PLAY d ~!\r\n");
    EXPECT_EQ(out.str(), Path("BACK.ORL") + ": module 1 holds 5 lines of @Piano on board 1\n");
}

TEST_F(WorldCommands, FromWorldTakesPlayLinesOrAllLines) {
    // `more` holds the extra options, `song` the exact file expected, and `says` the end of the
    // message, without the output path that comes before it.
    struct Case {
        std::vector<std::string> more;
        std::string song;
        std::string says;
    };
    // "#play" in small letters counts as a #PLAY line and keeps its case. The line "/i" appears
    // with --all-lines and is dropped without it.
    const std::vector<Case> cases = {
        {{},
         "1\r\n1 \r\n1\r\n2 1\r\n#PLAY cdef ~!\r\n#play gab ~!\r\n",
         "holds 2 lines of @Piano on board 1 (spacing made single in 1 line)\n"},
        // The name line stays first, so that the program's lines keep their places.
        {{"--all-lines"},
         "1\r\n1 \r\n1\r\n4 1\r\n@Piano ~!\r\n#PLAY cdef ~!\r\n/i ~!\r\n#play gab ~!\r\n",
         "holds 4 lines of @Piano on board 1 (spacing made single in 1 line)\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"--from-world", Path("W.ZZT"), "1", "Piano",
                                         Path("OUT.ORL")};
        args.insert(args.end(), c.more.begin(), c.more.end());
        ASSERT_EQ(Run(args), 0) << err.str();
        EXPECT_EQ(Read("OUT.ORL"), c.song);
        EXPECT_NE(out.str().find(c.says), std::string::npos) << out.str();
    }
    // Both runs read from the world, so its bytes must not have moved.
    EXPECT_EQ(Read("W.ZZT"), original);
}

TEST_F(WorldCommands, FromWorldReportsLinesASongFileCannotHold) {
    WorldLayout layout = Sample();
    // Song files end a line with " ~!", so a word that starts with those two characters, here
    // "~!x", cannot be stored inside one. The byte E9 is outside ASCII but can be stored, and must
    // come through unchanged.
    layout.boards[1].stats[1].code = "@Piano\r#PLAY c\r#PLAY d ~!x e\r#PLAY \xE9\r";
    Write("W.ZZT", BuildWorld(layout));
    ASSERT_EQ(Run({"--from-world", Path("W.ZZT"), "1", "Piano", Path("OUT.ORL")}), 0) << err.str();
    // The module header counts 2, the lines kept, not the 3 #PLAY lines in the program.
    EXPECT_EQ(Read("OUT.ORL"), "1\r\n1 \r\n1\r\n2 1\r\n#PLAY c ~!\r\n#PLAY \xE9 ~!\r\n");
    // Lines are numbered from 1 with the name line included: @Piano is 1, "#PLAY c" is 2, and the
    // dropped line is 3. Leaving it out is reported but is no failure, so the exit code stays 0.
    EXPECT_NE(out.str().find(Path("W.ZZT") + ": line 3 of @Piano on board 1 left out: a word in "
                                             "it begins with \"~!\""),
              std::string::npos)
        << out.str();
}

TEST_F(WorldCommands, CycleOptionAndAnObjectThatNeverRuns) {
    ASSERT_EQ(Into("1", "piano", {"--cycle", "5"}), 0) << err.str();
    EXPECT_NE(out.str().find("at cycle 5"), std::string::npos) << out.str();
    // The game never runs a stat of cycle 0: whatever the program says, no
    // song would play, so it is refused with --cycle too.
    for (const std::vector<std::string>& more :
         {std::vector<std::string>{}, std::vector<std::string>{"--cycle", "2"}}) {
        // The import above has already changed the world, so it is put back first; otherwise the
        // comparison with `original` below would fail for the wrong reason.
        Write("W.ZZT", original);
        ASSERT_EQ(Into("1", "still", more), 1);
        ExpectOneLine(Path("W.ZZT"), "has cycle 0, so it never runs");
        EXPECT_EQ(Read("W.ZZT"), original);
    }
}

TEST_F(WorldCommands, RefusalsLeaveTheWorldByteIdentical) {
    WorldLayout big = Sample();
    big.boards[1].afterStats = std::string(19500, 'x'); // kept bytes count toward the limit
    Write("BIG.ZZT", BuildWorld(big));
    const std::string bigBytes = Read("BIG.ZZT");
    // The first two bytes, FE FF, are all that sets this file apart from a block of zeros, and
    // they must be enough for the command to name Super ZZT.
    std::string superZzt(1024, '\0');
    superZzt[0] = '\xFE';
    superZzt[1] = '\xFF';
    Write("SUPER.ZZT", superZzt);
    // The #PLAY line lacks its closing " ~!", so the song cannot be read and the error has to name
    // the song file, not the world.
    Write("BAD.ORL", "1\r\n1 \r\n1\r\n1 1\r\n#PLAY c\r\n");
    // An output file that already exists, to show that a refused --from-world does not overwrite
    // it.
    Write("OLD.ORL", "old");

    // `file` is the path the error must blame, which is not the same argument in every case, and
    // `says` is a part of its text.
    struct Case {
        std::vector<std::string> args;
        std::string file;
        std::string says;
    };
    const std::string w = Path("W.ZZT");
    const std::string s = Path("S.ORL");
    // Several rows pin which rule answers. A --stat number must also fit the given name, so stat 2
    // with "piano" is refused. Giving the world as its own song is reported as the same file, not
    // as a song that cannot be read. Taking from the shared @guard program fails for its lack of
    // #PLAY lines, not for the sharing.
    const std::vector<Case> cases = {
        {{"--into-world", s, w, "1", "nobody"}, w, "board 1 has no object named @nobody"},
        {{"--into-world", s, w, "2", "twin"},
         w,
         "the name @twin is not unique on board 2: stat 1 at (2,2), stat 2 at (3,2); --stat N "
         "picks one"},
        {{"--into-world", s, w, "1", "guard"},
         w,
         "board 1: stat 3 at (12,5) shares its code with stat 5 at (13,5) (--unshare gives it its "
         "own code"},
        {{"--into-world", s, w, "1", "still"},
         w,
         "@still on board 1 has cycle 0, so it never runs"},
        {{"--into-world", s, w, "3", "piano"}, w, "has no board \"3\" (boards are numbered 0 to 2"},
        {{"--into-world", s, w, "x", "piano"}, w, "has no board \"x\""},
        {{"--into-world", s, w, "1", "piano", "--stat", "2"},
         w,
         "board 1: stat 2 is not named @piano (these are: stat 1 at (10,5))"},
        {{"--into-world", Path("BAD.ORL"), w, "1", "piano"}, Path("BAD.ORL"), "~!"},
        {{"--into-world", s, Path("BIG.ZZT"), "1", "piano"},
         Path("BIG.ZZT"),
         "over the game's limit of 20,000 by "},
        {{"--into-world", s, Path("SUPER.ZZT"), "1", "piano"}, Path("SUPER.ZZT"), "Super ZZT"},
        {{"--into-world", s, Path("NONE.ZZT"), "1", "piano"}, Path("NONE.ZZT"), "cannot open"},
        {{"--into-world", w, w, "1", "piano"}, w, "is the song file itself"},
        {{"--from-world", w, "1", "guard", Path("OLD.ORL")}, w, "has no #PLAY lines to take"},
        {{"--from-world", w, "1", "guard", w}, w, "is the world file itself"},
        {{"--from-world", w, "2", "twin", Path("OLD.ORL")}, w, "is not unique"},
        {{"--from-world", Path("SUPER.ZZT"), "0", "x", Path("OLD.ORL")},
         Path("SUPER.ZZT"),
         "Super ZZT"},
    };
    // The files are not restored between cases, so a case that wrote something would show up here
    // and in the cases after it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        EXPECT_EQ(Run(c.args), 1);
        ExpectOneLine(c.file, c.says);
        EXPECT_EQ(out.str(), "");
        // Comparing inside EXPECT_TRUE keeps a failure from printing whole binary worlds, one of
        // them with 19,500 filler bytes.
        EXPECT_TRUE(Read("W.ZZT") == original);
        EXPECT_TRUE(Read("BIG.ZZT") == bigBytes);
        EXPECT_EQ(Read("OLD.ORL"), "old");
    }
    // The size refusal gives the figures: the new size, the limit and the excess.
    Run({"--into-world", s, Path("BIG.ZZT"), "1", "piano"});
    std::string e;
    const size_t bigLength = ReadWorld(bigBytes, e)->boards[1].length;
    // The 32 is the size of the piano's old program, as the --world listing gives it; the new
    // program takes its place. A result of 20,150 would have to be reported as over the limit by
    // 150.
    const size_t newLength = bigLength - 32 + std::string("@Piano\r" + kSongLines).size();
    EXPECT_NE(err.str().find("board 1 would be " +
                             GroupedNumber(static_cast<long long>(newLength)) +
                             " bytes, over the game's limit of 20,000 by " +
                             GroupedNumber(static_cast<long long>(newLength) - 20000)),
              std::string::npos)
        << err.str() << newLength;
    // A world that cannot be opened must not be created by the attempt.
    EXPECT_FALSE(fs::exists(dir / "NONE.ZZT"));
}

TEST_F(WorldCommands, UsageErrors) {
    const std::string w = Path("W.ZZT");
    const std::string s = Path("S.ORL");
    // The values --cycle 0 and --stat 0 are turned down as arguments, before any object is looked
    // at. Options also belong to their command: --all-lines is unknown to --into-world, as
    // --unshare and --cycle are to --from-world.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"--world"}, "--world takes one world file"},
        {{"--world", w, w}, "--world takes one world file"},
        {{"--into-world", s, w, "1"}, "--into-world takes a song file, a world file"},
        {{"--into-world", s, w, "1", "piano", "--cycle"}, "--cycle takes a whole number"},
        {{"--into-world", s, w, "1", "piano", "--cycle", "0"}, "--cycle takes a whole number"},
        {{"--into-world", s, w, "1", "piano", "--cycle", "3x"}, "--cycle takes a whole number"},
        {{"--into-world", s, w, "1", "piano", "--all-lines"}, "unknown option --all-lines"},
        {{"--into-world", s, w, "1", "piano", "--stat", "0"}, "--stat takes a stat number"},
        {{"--from-world", w, "1", "piano", s, "--unshare"}, "unknown option --unshare"},
        {{"--from-world", w, "1", "piano", s, "--cycle", "3"}, "unknown option --cycle"},
        {{"--from-world", w, "1", "piano"}, "--from-world takes a world file"},
    };
    for (const auto& [args, says] : cases) {
        EXPECT_EQ(Run(args), 2) << says;
        // The first argument is the help hint here, not a file, since a usage error concerns the
        // command line itself.
        ExpectOneLine("see Orlano --help", says);
        EXPECT_EQ(Read("W.ZZT"), original);
    }
}

TEST_F(WorldCommands, TheWorldKeepsItsMode) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows files have no permission bits (fileio's Windows tests cover "
                    "their attributes)";
#endif
    // The mode is set before the import. 0640 differs from the 0644 that a new file gets under the
    // common umask of 022, so a replacement with default permissions would be noticed.
    ASSERT_EQ(::chmod(Path("W.ZZT").c_str(), 0640), 0);
    ASSERT_EQ(Into("1", "piano"), 0) << err.str();
    // The word `struct` is required, because a function named stat hides the type.
    struct stat info {};
    ASSERT_EQ(::stat(Path("W.ZZT").c_str(), &info), 0);
    // The mask removes the file type: a regular file with mode 0100640 gives 0640.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    // Proves that the world was written; an untouched file would keep its mode without any work.
    EXPECT_NE(Read("W.ZZT"), original);
}

// A world or song with another hard link is replaced under the given name
// only, and the command says that the other name keeps the old bytes.
TEST_F(WorldCommands, AHardLinkedOutputIsReplacedWithAWarning) {
    // The existing file comes first and the new name second. Until the import both names lead to
    // the same bytes.
    fs::create_hard_link(dir / "W.ZZT", dir / "COPY.ZZT");
    ASSERT_EQ(Into("1", "piano"), 0) << err.str();
    // The whole error output is compared, so this must be the sole message, and the exit code is
    // still 0.
    EXPECT_EQ(err.str(), "Orlano: warning: " + Path("W.ZZT") +
                             ": replaced by a new file; its 1 other hard link keeps the old "
                             "contents\n");
    // Writing into the old file in place would have changed this name as well.
    EXPECT_EQ(Read("COPY.ZZT"), original);

    // The same check for a song output: --from-world must replace OLD.ORL and leave its other name
    // with the old bytes.
    Write("OLD.ORL", "old");
    fs::create_hard_link(dir / "OLD.ORL", dir / "OTHER.ORL");
    ASSERT_EQ(Run({"--from-world", Path("W.ZZT"), "1", "piano", Path("OLD.ORL")}), 0) << err.str();
    EXPECT_NE(err.str().find("Orlano: warning: " + Path("OLD.ORL")), std::string::npos)
        << err.str();
    EXPECT_EQ(Read("OTHER.ORL"), "old");
}

TEST_F(WorldCommands, HelpNamesTheWorldCommands) {
    ASSERT_EQ(Run({"--help"}), 0);
    for (const char* word :
         {"--world WORLD.ZZT", "--into-world SONG WORLD.ZZT BOARD OBJECT", "--unshare",
          "--from-world WORLD.ZZT BOARD OBJECT SONG.ORL", "--all-lines"}) {
        // The phrases include the argument names in their order, so a change to the help text's
        // synopsis has to be made here too.
        EXPECT_NE(out.str().find(word), std::string::npos) << word;
    }
}

// An object without a name is chosen by its stat number with an empty OBJECT.
TEST_F(WorldCommands, AnEmptyObjectWithStatChoosesAnyStat) {
    ASSERT_EQ(Into("1", "", {"--stat", "2"}), 0) << err.str();
    // With no name to print, messages identify the object by its stat number and position.
    EXPECT_NE(out.str().find("board 1, the object without a name (stat 2 at (11,5))"),
              std::string::npos)
        << out.str();
    ASSERT_EQ(Run({"--from-world", Path("W.ZZT"), "1", "", Path("BACK.ORL"), "--stat", "2"}), 0)
        << err.str();
    // All five lines are #PLAY lines, as in the named case; no name line is made up for the
    // object.
    EXPECT_EQ(Read("BACK.ORL"), "1\r\n1 \r\n1\r\n5 1\r\n#PLAY c ~!\r\n#PLAY d ~!\r\n"
                                "#PLAY e.f ~!\r\n#PLAY c ~!\r\n#PLAY d ~!\r\n");
    EXPECT_NE(out.str().find("of stat 2 at (11,5) on board 1"), std::string::npos) << out.str();

    // Taken after the successful import, because the refusals below must leave this state in
    // place, not the bytes from SetUp.
    const std::string changed = Read("W.ZZT");
    // Leaving out --stat is a refusal with 1, although the text asks for another option; it is not
    // counted as a usage error.
    EXPECT_EQ(Into("1", ""), 1);
    EXPECT_NE(err.str().find("an empty OBJECT chooses a stat by its number: add --stat N"),
              std::string::npos)
        << err.str();
    // The range in the message starts at 1, so stat 0 is not offered even though the board counts
    // it among its 7 stats.
    EXPECT_EQ(Into("1", "", {"--stat", "9"}), 1);
    EXPECT_NE(err.str().find("board 1 has no stat 9 (its stats are 1 to 6)"), std::string::npos)
        << err.str();
    EXPECT_EQ(Read("W.ZZT"), changed);
}

// A world with more boards than the game holds is for an extended engine:
// --into-world says so and changes only the object.
TEST_F(WorldCommands, IntoAWorldOfMoreThan101BoardsWarns) {
    WorldLayout layout = Sample();
    // The new boards are added after the sample's three, so board 1 and its piano stay where they
    // were. 102 is the first count above the limit of 101.
    layout.boards.resize(102);
    const std::string bytes = BuildWorld(layout);
    Write("BIG.ZZT", bytes);
    ASSERT_EQ(Run({"--into-world", Path("S.ORL"), Path("BIG.ZZT"), "1", "piano"}), 0) << err.str();
    EXPECT_NE(err.str().find("Orlano: warning: " + Path("BIG.ZZT") +
                             ": 102 boards, more than the game holds (101): the world is made "
                             "for an extended engine\n"),
              std::string::npos)
        << err.str();
    std::string error;
    const World before = *ReadWorld(bytes, error);
    const std::string after = Read("BIG.ZZT");
    // Only board 1 changed: the bytes before it and after it are as they were.
    EXPECT_EQ(after.substr(0, before.boards[1].offset), bytes.substr(0, before.boards[1].offset));
    // The new program may change the size of board 1, so the tail is located from the end of the
    // file. If the old world had 1000 bytes and board 1 ended at 400, the last 600 bytes of the
    // new file would be compared, whatever its length.
    EXPECT_EQ(after.substr(after.size() - (bytes.size() - before.boards[1].End())),
              bytes.substr(before.boards[1].End()));
    ASSERT_EQ(Run({"--world", Path("BIG.ZZT")}), 0);
    EXPECT_NE(out.str().find("102 boards (more than the game holds (101): the world is made for "
                             "an extended engine)"),
              std::string::npos)
        << out.str();
}

// A board the game could not open is listed with its reason; the others are used.
TEST_F(WorldCommands, AnUnreadableBoardIsListedAndTheOthersUsed) {
    WorldLayout layout = Sample();
    // Replaces the third board with 40 equal bytes that do not form a board, while the rest of the
    // world stays as built.
    layout.boards[2].raw = std::string(40, '\x07');
    Write("W.ZZT", BuildWorld(layout));
    ASSERT_EQ(Run({"--world", Path("W.ZZT")}), 0) << err.str();
    // The text is matched up to "offset ", which leaves the exact place of the failure open.
    EXPECT_NE(out.str().find("board 2: unreadable (40 bytes, kept as they are): board 2, offset "),
              std::string::npos)
        << out.str();
    // The bad board is refused when it is the target, and the import into board 1 further down
    // shows that it does not block the others.
    EXPECT_EQ(Into("2", "twin"), 1);
    EXPECT_NE(err.str().find("board 2 is unreadable: board 2, offset "), std::string::npos)
        << err.str();
    ASSERT_EQ(Into("1", "piano"), 0) << err.str();
}

} // namespace

namespace {

// --into-world of a song that exports no music: refused, and the world stays.
struct NoMusicCase {
    // Becomes the last part of the test's name, so it may hold letters, digits and underscores but
    // no spaces.
    const char* name;
    const char* song;
    const char* says;
};

// The fixture already brings in the test base class, so the parameter comes from
// WithParamInterface; TestWithParam would add that base a second time.
class IntoWorldWithoutMusic : public WorldCommands,
                              public testing::WithParamInterface<NoMusicCase> {};

TEST_P(IntoWorldWithoutMusic, IsRefusedAndTheWorldStays) {
    // Overwrites the playable song that SetUp has just written under the same name.
    Write("S.ORL", GetParam().song);
    EXPECT_EQ(Into("1", "piano"), 1);
    // The world is in order here, so the single error line has to name the song.
    ExpectOneLine(Path("S.ORL"), GetParam().says);
    EXPECT_EQ(Read("W.ZZT"), original);
    EXPECT_EQ(out.str(), "");
}

// Three ways to have no music: an order of zero entries, an order whose modules do not exist, and
// a module without #PLAY lines. In the second, the order 7 9 7 names module 7 twice, but the
// message lists it once.
INSTANTIATE_TEST_SUITE_P(
    Songs, IntoWorldWithoutMusic,
    testing::Values(
        NoMusicCase{"EmptyOrder", "0\r\n\r\n1\r\n1 1\r\n#PLAY c ~!\r\n",
                    "the song has no music to put into an object: its song order is empty"},
        NoMusicCase{"OnlyMissingModules", "3\r\n7 9 7 \r\n1\r\n1 1\r\n#PLAY c ~!\r\n",
                    "no module its song order names exists (it names modules 7, 9)"},
        NoMusicCase{"NoPlayLines", "1\r\n1 \r\n1\r\n2 1\r\n'a comment ~!\r\n#cycle 1 ~!\r\n",
                    "the modules of its song order hold no #PLAY line"}),
    [](const testing::TestParamInfo<NoMusicCase>& info) { return std::string(info.param.name); });

TEST_F(WorldCommands, IntoWorldNamesEveryMissingModuleOfASongWithMusic) {
    // Entry 1 names a module that exists and holds a #PLAY line, which is enough for the import to
    // go through; entries 2 and 3 then become warnings.
    Write("S.ORL", "3\r\n1 7 8 \r\n1\r\n1 1\r\n#PLAY c ~!\r\n");
    EXPECT_EQ(Into("1", "piano"), 0) << err.str();
    // These warnings are looked for in the normal output, unlike the hard link and board count
    // warnings, which go to the error output.
    const std::string text = out.str();
    EXPECT_NE(text.find("warning: song entry 2 names module 7, which does not exist"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("warning: song entry 3 names module 8, which does not exist"),
              std::string::npos)
        << text;
}

TEST_F(WorldCommands, ExportGameNamesEveryMissingModule) {
    // The same song as in the import test, so both commands are held to the same wording and the
    // same entry numbers, counted from 1.
    Write("S.ORL", "3\r\n1 7 8 \r\n1\r\n1 1\r\n#PLAY c ~!\r\n");
    EXPECT_EQ(Run({"--export-game", Path("S.ORL"), Path("OUT.TXT")}), 0) << err.str();
    const std::string text = out.str();
    // The two leading spaces are part of the check: --export-game indents its warnings.
    EXPECT_NE(text.find("  warning: song entry 2 names module 7, which does not exist"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("  warning: song entry 3 names module 8, which does not exist"),
              std::string::npos)
        << text;
}

} // namespace
