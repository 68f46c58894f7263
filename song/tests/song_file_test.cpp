/*
 * Pins the song file format from both sides: exact bytes for writing, and accepted or refused
 * bytes for reading. Songs come from MakeSong or from parsing a literal, and round trips compare
 * the formatted bytes of the song before and after. Refused input is checked by a part of its
 * message, including the line and item it names. The last tests cover what surrounds the format:
 * lines that cannot be written, the order read from a list, and the file chooser requests.
 */
#include "song/song_file.h"

#include "song/list_widget.h"

#include "song/tests/song_builders.h"

#include <gtest/gtest.h>

namespace {

// Uses EXPECT because ASSERT cannot return from a function that gives a value. After a failed
// parse the test goes on with a default SongDocument, and the failure is already recorded with the
// reader's message.
SongDocument MustParse(std::string_view bytes) {
    std::string error;
    auto parsed = ParseSongFile(bytes, error);
    EXPECT_TRUE(parsed.has_value()) << error;
    return parsed ? std::move(*parsed) : SongDocument{};
}

TEST(SongFile, ANewSongIsFiveLines) {
    Song song;
    EXPECT_EQ(FormatSongFile(song, {1}), "1\r\n1 \r\n1\r\n1 1\r\n#PLAY s. ~!\r\n");
}

TEST(SongFile, OrderAndModulesAreWrittenAsHeld) {
    auto song = MakeSong({{1, {"#PLAY c", ""}}, {3, {}}, {2, {"#PLAY  x  "}}});
    // Entry 7 names no module and is still written. The empty line becomes " ~!", module 3 becomes
    // the bare record "0 3", and the two spaces that end "#PLAY  x  " stay in front of the one
    // before the mark, three in all.
    EXPECT_EQ(FormatSongFile(*song, {1, 3, 1, 7}),
              "4\r\n1 3 1 7 \r\n3\r\n2 1\r\n#PLAY c ~!\r\n ~!\r\n0 3\r\n1 2\r\n#PLAY  x   ~!\r\n");
    // An empty order still gets its own record, a bare CR LF after the count 0.
    EXPECT_EQ(FormatSongFile(*song, {}).substr(0, 5), "0\r\n\r\n");
}

TEST(SongFile, RoundTripKeepsOrderModulesAndLines) {
    const std::string longLine = "#PLAY " + std::string(600, 'q');
    auto song = MakeSong({{2, {"#PLAY a", longLine}}, {10, {}}, {-4, {"#PLAY b"}}});
    SongDocument back = MustParse(FormatSongFile(*song, {10, 2, 99, -4}));
    EXPECT_EQ(back.order, (std::vector<int32_t>{10, 2, 99, -4}));
    // Entry 99 names no module, so it must come through reading as a plain number and not be
    // dropped or refused.
    EXPECT_EQ(FormatSongFile(*back.song, back.order), FormatSongFile(*song, {10, 2, 99, -4}));
    EXPECT_EQ(LinesOf(*back.song->FindModule(2)), (std::vector<std::string>{"#PLAY a", longLine}));
}

TEST(SongFile, ReadingTakesItemsNotLines) {
    // Any white space separates items; a line record's words are joined by
    // single spaces and it ends at the first word that begins with "~!",
    // whatever follows "~!" in that word. Nothing after the last record is read.
    SongDocument c = MustParse("2 5\t6\n\n2\n3   5 \t  #PLAY   c  d ~! ~!rest \n"
                               "x ~!y\r\n0\n7 anything at all");
    EXPECT_EQ(c.order, (std::vector<int32_t>{5, 6}));
    ASSERT_EQ(c.song->modules.Count(), 2);
    // The record "3   5" asks for three lines in module 5. The first ends at "~!" with its spaces
    // collapsed, "~!rest" ends the second before it has a word, and "~!y" ends the third after
    // "x".
    EXPECT_EQ(LinesOf(*c.song->FindModule(5)), (std::vector<std::string>{"#PLAY c d", "", "x"}));
    EXPECT_EQ(c.song->FindModule(7)->lines->Count(), 0);
}

TEST(SongFile, ATildeWordInsideALineEndsItOnReading) {
    auto song = MakeSong({{1, {"#PLAY a ~!b c"}}, {2, {}}});
    std::string error;
    // "~!b" ends the record; "c" then stands where the next count belongs.
    EXPECT_FALSE(ParseSongFile(FormatSongFile(*song, {1}), error).has_value());
    // The written text is "#PLAY a ~!b c ~!", so one item is left over, and the error shows up in
    // the next record rather than in the line that caused it.
    EXPECT_NE(error.find("the line count of module record 2 must be a whole number, found \"c\""),
              std::string::npos)
        << error;
    // With nothing after the marked word but the closing "~!", which lies past the last record,
    // the file parses and the line silently loses its end.
    auto shorter = MakeSong({{1, {"#PLAY a ~!b"}}});
    SongDocument c = MustParse(FormatSongFile(*shorter, {1}));
    EXPECT_EQ(LinesOf(*c.song->FindModule(1)), (std::vector<std::string>{"#PLAY a"}));
}

TEST(SongFile, NoModulesLoadsAsAnEmptySong) {
    SongDocument c = MustParse("0\r\n\r\n0\r\n");
    EXPECT_TRUE(c.order.empty());
    EXPECT_EQ(c.song->modules.Count(), 0);
    EXPECT_EQ(c.song->NewModule(), 1);
}

struct BadFile {
    const char* bytes;
    const char* message; // a part of the error the user reads
};

class MalformedSongFile : public testing::TestWithParam<BadFile> {};

TEST_P(MalformedSongFile, IsRefusedWithAReason) {
    std::string error;
    EXPECT_FALSE(ParseSongFile(GetParam().bytes, error).has_value());
    EXPECT_NE(error.find(GetParam().message), std::string::npos) << error;
}

// The rows follow the file's order, from the song count to the last line mark. 4294967297 is 2^32
// + 1, which would pass as 1 if it wrapped to 32 bits. The counts of 2000000000 must fail at the
// first item that is absent, such as entry 3 after "1 2", and not by reserving room for them all.
INSTANTIATE_TEST_SUITE_P(
    Classes, MalformedSongFile,
    testing::Values(
        BadFile{"", "the file ends where the song count was expected"},
        BadFile{"x", "line 1: the song count must be a whole number, found \"x\""},
        BadFile{"1\r\n1x \r\n", "song entry 1 of 1 must be a whole number"},
        BadFile{"-1\r\n", "the song count is negative"},
        BadFile{"1\r\n 1 \r\n-2\r\n", "line 3: the module count is negative"},
        BadFile{"0\r\n\r\n1\r\n-1 1\r\n", "the line count of module record 1 is negative"},
        BadFile{"0\r\n\r\n1\r\n1 +\r\n", "the module number of module record 1 must be"},
        BadFile{"1\r\n 4294967297 \r\n", "is out of range"},
        BadFile{"2000000000\r\n1 2\r\n", "song entry 3 of 2000000000"},
        BadFile{"0\r\n\r\n2000000000\r\n", "the line count of module record 1"},
        BadFile{"0\r\n\r\n1\r\n2000000000 1\r\n#PLAY a ~!\r\n",
                "the file ends where line 2 of module record 1 (module 1) was expected"},
        BadFile{"0\r\n\r\n1\r\n1 1\r\n#PLAY a b c\r\n",
                "line 5: line 1 of module record 1 (module 1) has no \"~!\" before the end"}));

// Messages count lines as an editor shows them, whichever line ends the file uses.
TEST(SongFile, EveryKindOfLineEndCountsInMessages) {
    const BadFile cases[] = {
        {"0\n\n1\nL 1\n", "line 4: the line count of module record 1"},
        {"0\r\n\r\n1\r\nL 1\r\n", "line 4: the line count of module record 1"},
        {"0\r\r1\rL 1\r", "line 4: the line count of module record 1"},
        {"0\r\r\n1\n\rL", "line 5: the line count of module record 1"},
        {"0\r\r1\r1 1\r#PLAY a\rb", "line 5: line 1 of module record 1 (module 1) has no"},
    };
    for (const BadFile& c : cases) {
        std::string error;
        EXPECT_FALSE(ParseSongFile(c.bytes, error).has_value()) << c.message;
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}

// A word that begins with "~!" would end its line on reading; such a line is named, others pass.
TEST(SongFile, ALineTheFileCannotHoldIsNamed) {
    struct Case {
        std::vector<std::string> lines; // of module 4, after module 2's "#PLAY c"
        const char* named;              // nullptr: every line can be written
    };
    // The mark counts only at the start of a word, so "a~!b", "!d", a lone "~" and the split "~ !"
    // pass, while a tab before "~!y" starts a word just as a space does.
    const Case cases[] = {
        {{"#PLAY c ~!d e"}, "line 1 of module 4 holds the word \"~!d\""},
        {{"#PLAY c", "~!"}, "line 2 of module 4 holds the word \"~!\""},
        {{"x\t~!y"}, "line 1 of module 4 holds the word \"~!y\""},
        {{"a~!b c~ !d ~", "#PLAY ~ !", ""}, nullptr},
    };
    for (const Case& c : cases) {
        auto song = MakeSong({{2, {"#PLAY c"}}, {4, c.lines}});
        const std::optional<std::string> problem = UnwritableLine(*song);
        if (c.named == nullptr) {
            // The streamed *problem is evaluated only when the check fails, and then it holds a
            // text.
            EXPECT_EQ(problem, std::nullopt) << *problem;
        } else {
            ASSERT_TRUE(problem.has_value()) << c.named;
            EXPECT_NE(problem->find(c.named), std::string::npos) << *problem;
        }
    }
}

TEST(SongFile, IntegersAcceptASignAndTheWholeRange) {
    // The leading 3 is the song count, the next three items are the entries, and the final 0 is
    // the module count.
    SongDocument c = MustParse("3 +5 -2147483648 2147483647 0");
    EXPECT_EQ(c.order, (std::vector<int32_t>{5, -2147483648, 2147483647}));
}

TEST(SongOrder, TakesTheLeadingNumberOfEachEntry) {
    MemoryListWidget list;
    for (const char* t : {"01", "12", "x", "0-5"}) {
        list.AddString(t);
    }
    // Reading stops at the first character that cannot continue the number, so "0-5" gives 0. "x"
    // has no number and gives 0 too, keeping its place in the order.
    EXPECT_EQ(SongOrder(list), (std::vector<int32_t>{1, 12, 0, 0}));
}

TEST(FileRequests, CarryTheTitlesAndFilters) {
    EXPECT_EQ(SaveFileRequest().title, "Orlano - Save Orl File");
    EXPECT_EQ(LoadFileRequest().title, "Orlano - Load Orl File");
    EXPECT_EQ(ExportFileRequest().title, "Orlano - Export to TXT file");
    EXPECT_EQ(SaveFileRequest().filterDescription, "OrlFile(*.ORL)");
    EXPECT_EQ(LoadFileRequest().filterPattern, "*.ORL");
    EXPECT_EQ(ExportFileRequest().filterDescription, "TextFile(*.TXT,*.*)");
    EXPECT_EQ(ExportFileRequest().filterPattern, "*.TXT;*.*;");
    EXPECT_TRUE(LoadFileRequest().mustExist);
    EXPECT_FALSE(SaveFileRequest().mustExist);
    EXPECT_EQ(SaveFileRequest().maxPathLength, 260);
}

} // namespace
