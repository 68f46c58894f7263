// What the batch commands print: control bytes from files and names escaped
// (the line structure kept), option-like file names refused alike by every
// command unless they follow "--", and limits named.
#include "cli/command_line.h"

#include "cli/tests/batch_command_test.h"
#include "world/tests/world_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace {

namespace fs = std::filesystem;
using world_test::BoardLayout;
using world_test::BuildWorld;
using world_test::PlayerStat;
using world_test::StatLayout;
using world_test::WorldLayout;

class Messages : public BatchCommandTest {
protected:
    Messages() : BatchCommandTest("orlano-messages-") {}
    // Words that are no batch command give -1, which equals no status expected in these tests, so
    // they fail the check without each test unpacking the optional.
    int RunStatus(const std::vector<std::string>& args) {
        return BatchCommandTest::Run(args).value_or(-1);
    }
};

// No byte of `text` drives a terminal: no control byte but the line feed (and a tab), no C1
// control in its UTF-8 form.
::testing::AssertionResult Printable(const std::string& text) {
    for (size_t i = 0; i < text.size(); ++i) {
        // Where char is signed, 0xC2 would otherwise be -62 and count as below 0x20.
        const auto byte = static_cast<unsigned char>(text[i]);
        // U+0080 to U+009F are the bytes C2 80 to C2 9F in UTF-8, so C2 9B is caught while C2 A0,
        // a no-break space, passes.
        const bool c1 = byte == 0xC2 && i + 1 < text.size() &&
                        static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                        static_cast<unsigned char>(text[i + 1]) <= 0x9F;
        if ((byte < 0x20 && byte != '\n' && byte != '\t') || byte == 0x7F || c1) {
            return ::testing::AssertionFailure()
                   << "byte " << int(byte) << " at " << i << " in: " << text;
        }
    }
    return ::testing::AssertionSuccess();
}

TEST_F(Messages, ControlBytesFromFilesAreEscapedInEveryLinePrinted) {
    WorldLayout world;
    world.name = "EVIL\x1B]0;owned\x07";
    world.boards.push_back(BoardLayout{"Title\x1B[2J", {}, "", false});
    // The literals are split because a hex escape takes in every hex digit after it: \x9B31 would
    // be read as one escape, and so would \x1Ba in the object's text.
    world.boards.push_back(BoardLayout{"Room\xC2\x9B"
                                       "31m",
                                       {PlayerStat(), StatLayout{10, 5, 3, 9,
                                                                 "@Pi\x1B"
                                                                 "ano\r#PLAY c\r",
                                                                 0, 36}},
                                       "",
                                       false});
    Write("W.ZZT", BuildWorld(world));
    EXPECT_EQ(RunStatus({"--world", Path("W.ZZT")}), 0) << err.str();
    EXPECT_TRUE(Printable(out.str()));
    EXPECT_NE(out.str().find("\"EVIL\\x1B]0;owned\\x07\""), std::string::npos) << out.str();
    EXPECT_NE(out.str().find("\"Title\\x1B[2J\""), std::string::npos) << out.str();
    EXPECT_NE(out.str().find("\"Room\\xC2\\x9B31m\""), std::string::npos) << out.str();
    // One copy, because out.str() returns a new string each time and begin and end must come from
    // the same one. The fixed count then shows that no name or object text adds a line.
    const std::string listing = out.str();
    EXPECT_EQ(std::count(listing.begin(), listing.end(), '\n'), 4) << listing;

    // A ZZM collection's title, told as not kept.
    Write("T.ZZM", "; $TITLE Bell\x07\r\n; $SONG 1\r\ncde\r\n; $SONG ENDS\r\n");
    EXPECT_EQ(RunStatus({"--import-zzm", Path("T.ZZM"), Path("T.ORL")}), 0) << err.str();
    EXPECT_TRUE(Printable(out.str()));
    EXPECT_NE(out.str().find("Bell\\x07"), std::string::npos) << out.str();

    // --analyze quotes every line.
    Write("S.ORL", "1\r\n1 \r\n1\r\n1 1\r\n#PLAY c\x1B[31md ~!\r\n");
    EXPECT_EQ(RunStatus({"--analyze", Path("S.ORL")}), 0) << err.str();
    EXPECT_TRUE(Printable(out.str()));
    EXPECT_NE(out.str().find("#PLAY c\\x1B[31md"), std::string::npos) << out.str();
}

TEST_F(Messages, APathWithANewlineOrAnEscapeStaysOneLineInEveryMessage) {
    const std::string odd = Path("a\nb\x1B[2J.orl");
    const std::string song = "1\r\n1 \r\n1\r\n1 1\r\n#PLAY c ~!\r\n";
    WorldLayout world;
    world.boards.push_back(BoardLayout{"Title", {}, "", false});
    struct Case {
        std::string bytes; // of the file at `odd`; empty: none there
        std::vector<std::string> command;
    };
    // The first eight find no file at the odd path; the other four find one and fail on something
    // later, so messages from both stages have to escape the name.
    const std::vector<Case> cases = {
        {"", {"--export", odd, Path("out.txt")}},
        {"", {"--export-game", odd, Path("out.txt")}},
        {"", {"--analyze", odd}},
        {"", {"--render", odd, Path("out.wav")}},
        {"", {"--export-zzm", odd, Path("out.zzm")}},
        {"", {"--import-zzm", odd, Path("out.orl")}},
        {"", {"--world", odd}},
        {"", {"--into-world", odd, Path("w.zzt"), "1", "x"}},
        {song, {"--export", odd, odd}},                                        // its own output
        {"not a zzm file\r\n", {"--import-zzm", odd, Path("out.orl")}},        // the file's problem
        {BuildWorld(world), {"--from-world", odd, "7", "x", Path("out.orl")}}, // no board 7
        {"0\r\n\r\n0\r\n", {"--export-game", odd, Path("out.txt"), "--cycle", "8"}},
    };
    for (const Case& c : cases) {
        // The size tells apart cases that share a command: --export runs once with 0 bytes and
        // once with 27.
        SCOPED_TRACE(c.command.front() + " " + std::to_string(c.bytes.size()));
        // Clears the file of the case before, so that a case with empty bytes really meets a
        // missing file; removing nothing is no error.
        fs::remove(odd);
        if (!c.bytes.empty()) {
            Write("a\nb\x1B[2J.orl", c.bytes);
        }
        EXPECT_EQ(RunStatus(c.command), 1);
        EXPECT_TRUE(Printable(err.str()));
        const std::string message = err.str();
        EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;
        // The newline is shown as \x0A, and the b after it belongs to the name. Left raw, it would
        // bring the count above to 2.
        EXPECT_NE(message.find("a\\x0Ab\\x1B[2J.orl"), std::string::npos) << message;
    }
}

// `Orlano --export a.orl --help` wrote a file called "--help". Every command reads a word that
// begins with '-' as an option, and after "--" as a name.
TEST_F(Messages, AnOptionLikeNameIsRefusedByEveryCommandUnlessAfterTheEndOfOptions) {
    Write("S.ORL", "1\r\n1 \r\n1\r\n1 1\r\n#PLAY c ~!\r\n");
    Write("T.ZZM", "; $SONG 1\r\ncde\r\n; $SONG ENDS\r\n");
    struct Case {
        std::vector<std::string> before; // the command and its first names
        std::vector<std::string> after;  // more names or options after the odd one
    };
    const std::vector<Case> cases = {
        {{"--export", Path("S.ORL")}, {}},     {{"--export-game", Path("S.ORL")}, {}},
        {{"--render", Path("S.ORL")}, {}},     {{"--export-zzm", Path("S.ORL")}, {}},
        {{"--import-zzm", Path("T.ZZM")}, {}},
    };
    // The odd name has to be given bare, since a full path would not begin with a dash, and a bare
    // name is looked up in the current folder.
    fs::current_path(dir);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before.front());
        std::vector<std::string> args = c.before;
        args.push_back("--help");
        EXPECT_EQ(RunStatus(args), 2);
        EXPECT_NE(err.str().find("unknown option --help for " + c.before.front() +
                                 "; a file name that begins with - goes after --"),
                  std::string::npos)
            << err.str();
        EXPECT_FALSE(fs::exists(dir / "--help"));

        args = c.before;
        // Goes in right after the command, giving for example --export -- S.ORL --help, so that
        // both names follow it.
        args.insert(args.begin() + 1, "--");
        args.push_back("--help");
        EXPECT_EQ(RunStatus(args), 0) << err.str();
        EXPECT_TRUE(fs::exists(dir / "--help"));
        // The next case expects no such file after its refused run.
        fs::remove(dir / "--help");
    }
    Write("-w.zzt", "not a world");
    // The status tells the two readings apart: 2 for a word refused as an option, 1 for a name
    // taken as a file that turns out to be no world.
    EXPECT_EQ(RunStatus({"--world", "-w.zzt"}), 2);
    EXPECT_EQ(RunStatus({"--world", "--", "-w.zzt"}), 1);
    EXPECT_NE(err.str().find("-w.zzt"), std::string::npos) << err.str();
    // The current folder belongs to the whole process: later tests in the same run would start in
    // this test's folder, and Windows does not delete a folder that is some process's current one.
    fs::current_path(fs::temp_directory_path());
}

TEST_F(Messages, StatNamesItsRange) {
    // Status 2 rather than 1 shows that the number is refused as a mistake in the command line,
    // although the test has written neither file. 32767 is the largest signed 16-bit number.
    EXPECT_EQ(RunStatus({"--into-world", "s.orl", "w.zzt", "1", "x", "--stat", "99999"}), 2);
    EXPECT_NE(err.str().find("--stat takes a stat number from 1 to 32767"), std::string::npos)
        << err.str();
}

TEST_F(Messages, AZzmFileWithAByteOrderMarkIsImportedAndSaysSo) {
    // The three bytes stand before the first semicolon and must be skipped for the $SONG line to
    // be recognised. The notice goes to out, and the status stays 0.
    Write("B.ZZM", "\xEF\xBB\xBF; $SONG 1\r\ncde\r\n; $SONG ENDS\r\n");
    EXPECT_EQ(RunStatus({"--import-zzm", Path("B.ZZM"), Path("B.ORL")}), 0) << err.str();
    EXPECT_NE(out.str().find("line 1: a UTF-8 byte-order mark begins the file; it was passed over"),
              std::string::npos)
        << out.str();
    EXPECT_EQ(Read("B.ORL"), "1\r\n1 \r\n1\r\n1 1\r\n#PLAY cde ~!\r\n");
}

// A short song file can name a long module so often that the game's run would take minutes:
// --analyze models the first song entries up to its bound, says so, and gives for them what
// it gives for a song of those entries alone.
TEST_F(Messages, AnalyzeBoundsTheGameRunAndSaysSo) {
    // Builds a song whose order list names module 1 `entries` times. The module has 1000 lines, so
    // 600 entries make 600000 export lines out of a file of little more than 1000.
    const auto song = [](int entries) {
        std::string bytes = std::to_string(entries) + "\r\n";
        for (int i = 0; i < entries; ++i) {
            bytes += "1 ";
        }
        bytes += "\r\n1\r\n1000 1\r\n";
        for (int i = 0; i < 1000; ++i) {
            bytes += "#PLAY tcdefgab ~!\r\n";
        }
        return bytes;
    };
    // Returns the first line that begins with `start`, without its newline, or an empty string if
    // there is none. The search includes the newline before the line, so the text's very first
    // line is not found. In "a\nbc\n" with start "b", at is 1 and substr(2, 4 - 1 - 1) gives "bc".
    const auto line = [](const std::string& text, const std::string& start) {
        const size_t at = text.find("\n" + start);
        return at == std::string::npos ? std::string()
                                       : text.substr(at + 1, text.find('\n', at + 1) - at - 1);
    };
    Write("LONG.ORL", song(600));
    Write("PART.ORL", song(500));
    ASSERT_EQ(RunStatus({"--analyze", Path("LONG.ORL")}), 0) << err.str();
    const std::string whole = out.str();
    ASSERT_EQ(RunStatus({"--analyze", Path("PART.ORL")}), 0) << err.str();
    const std::string part = out.str();
    EXPECT_NE(whole.find("\n  modelled for the first 500 song entries of 600 (500000 of 600000 "
                         "export lines): --analyze models at most 500000 export lines"),
              std::string::npos)
        << line(whole, "  modelled");
    // 500 entries of 1000 lines are exactly the bound of 500000, which still counts as within it.
    EXPECT_EQ(part.find("modelled for the first"), std::string::npos);
    EXPECT_NE(line(whole, "song as written: ").find("600 entries, 600000 lines"),
              std::string::npos);
    const std::string asPlayed = line(whole, "as the game plays the export");
    // line gives an empty string for a miss, so without this check two missing lines would compare
    // equal.
    EXPECT_FALSE(asPlayed.empty());
    EXPECT_EQ(asPlayed, line(part, "as the game plays the export"));
    EXPECT_EQ(line(whole, "game-ready export"), line(part, "game-ready export"));
}

} // namespace
