/*
 * Checks the ZZM reader and writer from both ends: bytes go through ParseZzm and the fields,
 * remarks or error text are compared, and songs go through FormatZzm and are read back. Where the
 * writer may break note lines at new places, the music is compared as a timeline of events instead
 * of as text. The tests share no state, but those on the golden file open it by a bare name, so
 * they must run in the directory that holds it.
 */
#include "zzm/zzm_file.h"

#include "sound/music.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Binary mode keeps the CR LF pairs intact on platforms that translate line ends, which the
// byte-for-byte test depends on. A missing file is recorded as a failure, yet the caller goes on
// with an empty string.
std::string ReadGolden(const char* name) {
    std::ifstream in(name, std::ios::binary);
    EXPECT_TRUE(in.good()) << name;
    // The empty braces become the end-of-stream iterator, so the string takes all bytes up to the
    // end of the file.
    return {std::istreambuf_iterator<char>(in), {}};
}

// A gtest ASSERT cannot be used in a function that returns a value, so a failed parse is recorded
// and an empty ZzmFile comes back. Callers that index songs therefore assert the song count first.
ZzmFile ParseOrFail(const std::string& bytes) {
    std::string error;
    std::optional<ZzmFile> file = ParseZzm(bytes, error);
    EXPECT_TRUE(file.has_value()) << error;
    return file.value_or(ZzmFile{});
}

// Puts "#PLAY " before each note line and times all lines in one call, so a song split into other
// lines still compares equal as long as it plays the same events.
std::vector<TimedEvent> SongTimeline(const ZzmSong& song) {
    std::vector<std::string> lines;
    for (const std::string& notes : song.noteLines) {
        lines.push_back("#PLAY " + notes);
    }
    return WrittenTimeline(lines).events;
}

TEST(ZzmFile, ReadsTheExampleCollection) {
    const ZzmFile file = ParseOrFail(ReadGolden("two_songs.zzm"));
    EXPECT_TRUE(file.hasTitle);
    EXPECT_EQ(file.title, "Two~Songs");
    ASSERT_EQ(file.songs.size(), 2u);
    EXPECT_EQ(file.songs[0].title, "Fanfare");
    // Line numbers count from 1, the same way as in the error messages.
    EXPECT_EQ(file.songs[0].titleLine, 4);
    EXPECT_EQ(file.songs[0].noteLines, std::vector<std::string>{"tcegq+c"});
    EXPECT_EQ(file.songs[0].firstNoteLine, 6);
    EXPECT_EQ(file.songs[1].title, "Beat");
    EXPECT_EQ(file.songs[1].noteLines, std::vector<std::string>{"s0x4x0x4x"});
}

TEST(ZzmFile, WritesTheExampleCollectionByteForByte) {
    const std::string golden = ReadGolden("two_songs.zzm");
    std::string error;
    // Equality can hold only for a file that already has the writer's own marker spelling, order
    // and line ends; a free comment added to the golden file would be lost and break this test.
    const std::optional<std::string> written = FormatZzm(ParseOrFail(golden), error);
    ASSERT_TRUE(written.has_value()) << error;
    EXPECT_EQ(*written, golden);
}

// The title marker here stands after its song, so a title is matched by number and not by
// position.
TEST(ZzmFile, ReadsLineFeedsBlankLinesCommentsAndBytesAsTheyAre) {
    const std::string bytes = "; a comment before the songs\n"
                              "\n"
                              "; $SONG 1\n"
                              "c\xB0 d\n" // a byte above 127 stays as it is
                              "\n"        // an empty note line is a line
                              "  e \n"
                              "; $SONG ENDS\n"
                              "; $SOMETHING NEW\n"
                              "; $SONG TITLE 1   two  spaces \n"
                              "; $SONG 2\n"
                              "; $SONG ENDS\n"
                              "; $EOF\n"
                              "what follows the end is not read";
    const ZzmFile file = ParseOrFail(bytes);
    EXPECT_FALSE(file.hasTitle);
    ASSERT_EQ(file.songs.size(), 2u);
    // The space after \xB0 also ends the hex escape in the literal; a "d" directly behind it would
    // be read as one more hex digit.
    EXPECT_EQ(file.songs[0].noteLines, (std::vector<std::string>{"c\xB0 d", "", "  e "}));
    EXPECT_EQ(file.songs[0].firstNoteLine, 4);
    // One space after the song number is the separator and the rest is title: three spaces in the
    // file leave two in front, and the trailing one stays.
    EXPECT_EQ(file.songs[0].title, "  two  spaces ");
    // A song with nothing between its markers is still a song and has no note lines, unlike one
    // with a blank line, which holds one empty string.
    EXPECT_TRUE(file.songs[1].noteLines.empty());
    EXPECT_FALSE(file.songs[1].hasTitle);
    // The last line needs no line end.
    EXPECT_EQ(ParseOrFail("; $SONG 1\r\nc\r\n; $SONG ENDS").songs.size(), 1u);
}

// The bytes are a C string, so a case ends at its first zero byte and cannot test one inside the
// input.
struct BrokenCase {
    const char* what;
    const char* bytes;
    const char* error;
};

class BrokenZzm : public testing::TestWithParam<BrokenCase> {};

// The whole message is compared, line number included. The label is printed on failure because
// gtest names these cases only by their index.
TEST_P(BrokenZzm, NamesTheLine) {
    const BrokenCase& c = GetParam();
    std::string error;
    EXPECT_FALSE(ParseZzm(c.bytes, error).has_value()) << c.what;
    EXPECT_EQ(error, c.error) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BrokenZzm,
    testing::Values(
        BrokenCase{"no songs", "; ZZT Music File v1.0\r\n; $TITLE x\r\n",
                   "line 2: the file ends without a song (no \"; $SONG 1\")"},
        BrokenCase{"empty file", "", "the file is empty: no songs"},
        BrokenCase{"missing number", "; $SONG\r\n; $SONG ENDS\r\n",
                   "line 1: song 1 needs its number, found \"\""},
        BrokenCase{"not a number", "; $SONG 1x\r\n; $SONG ENDS\r\n",
                   "line 1: song 1 needs its number, found \"1x\""},
        BrokenCase{"first song not 1", "; $SONG 2\r\n; $SONG ENDS\r\n",
                   "line 1: song number 2 where song 1 was expected"},
        BrokenCase{"a number skipped", "; $SONG 1\r\n; $SONG ENDS\r\n; $SONG 3\r\n; $SONG ENDS\r\n",
                   "line 3: song number 3 where song 2 was expected"},
        BrokenCase{"title without a number",
                   "; $SONG TITLE Fanfare\r\n; $SONG 1\r\n; $SONG ENDS\r\n",
                   "line 1: a song title needs a song number from 1, found \"Fanfare\""},
        BrokenCase{"title of a song that is not there",
                   "; $SONG TITLE 2 Beat\r\n; $SONG 1\r\n; $SONG ENDS\r\n",
                   "line 1: a title for song 2, but the file holds 1 song"},
        BrokenCase{"two titles", "; $SONG TITLE 1 a\r\n; $SONG TITLE 1 b\r\n; $SONG 1\r\n",
                   "line 2: a second title for song 1 (the first is on line 1)"},
        BrokenCase{"notes outside a song", "; $SONG 1\r\n; $SONG ENDS\r\ncde\r\n",
                   "line 3: note text outside a song (no \"; $SONG n\" before it)"},
        BrokenCase{"notes after a comment that ended the song",
                   "; $SONG 1\ncde\n; note\nfga\n; $SONG ENDS\n",
                   "line 3: song 1 (from line 1) has no \"; $SONG ENDS\" before this line"},
        BrokenCase{"lower case, a number skipped", "; $song 1\n; $song ends\n; $song 3\n",
                   "line 3: song number 3 where song 2 was expected"},
        BrokenCase{"the last song without its end marker",
                   "; $SONG 1\r\ncde\r\n; $SONG ENDS\r\n; $SONG 2\r\nfg\r\na",
                   "line 4: song 2 has no \"; $SONG ENDS\" before the end of the file"},
        BrokenCase{"the next song before the end marker",
                   "; $SONG 1\ncde\n; $SONG TITLE 2 Two\n; $SONG 2\nfg\n; $SONG ENDS\n",
                   "line 3: song 1 (from line 1) has no \"; $SONG ENDS\" before this line"},
        BrokenCase{"a comment inside a song", "; $SONG 1\ncde\n; note\n; $SONG ENDS\n",
                   "line 3: song 1 (from line 1) has no \"; $SONG ENDS\" before this line"},
        BrokenCase{"the end of the file marker inside a song", "; $SONG 1\ncde\n; $EOF\nnot read\n",
                   "line 3: song 1 (from line 1) has no \"; $SONG ENDS\" before this line"},
        BrokenCase{"carriage return inside a line", "; $SONG 1\r\nc\rd\r\n; $SONG ENDS\r\n",
                   "line 2: a carriage return inside the line"}));

// Files as other tools write them, which players read without a loss.
TEST(ZzmFile, ReadsWhatPlayersReadAndSaysWhere) {
    // The songs and titles lists run in parallel and need the same length, since one index reads
    // both. An untitled song is written as {""}, while an empty notes list means that the reader
    // must remark on nothing.
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<std::vector<std::string>> songs;
        std::vector<std::string> titles;
        std::vector<std::string> notes;
    };
    const std::vector<Case> cases = {
        {"a DOS end of file mark", "; $SONG 1\r\ncde\r\n; $SONG ENDS\r\n\x1A", {{"cde"}}, {""}, {}},
        {"a UTF-8 byte-order mark",
         "\xEF\xBB\xBF; $SONG TITLE 1 Tune\r\n; $SONG 1\r\ncde\r\n; $SONG ENDS\r\n",
         {{"cde"}},
         {"Tune"},
         {"line 1: a UTF-8 byte-order mark begins the file; it was passed over (the file was "
          "saved as UTF-8, so characters beyond ASCII may not be the code page 437 ones the "
          "game shows)"}},
        {"an end marker outside a song",
         "; $SONG 1\ncde\n; $SONG ENDS\n; $SONG ENDS\n",
         {{"cde"}},
         {""},
         {"line 4: \"; $SONG ENDS\" outside a song, passed over"}},
        {"markers in any case and spacing",
         ";$title  My~Tunes\n; $Songs Begin\n;  $song title 1 Low Key \n;\t$song  1 \n"
         "c\n; $Song   Ends \n; $SONG TITLE\t2\tTabbed\n; $SONG 2\nd\n; $song ends\n; $eof\n",
         {{"c"}, {"d"}},
         {"Low Key ", "Tabbed"},
         {}},
    };
    for (const Case& c : cases) {
        // Adds the case's label to failures below, including those recorded inside ParseOrFail.
        SCOPED_TRACE(c.what);
        const ZzmFile file = ParseOrFail(c.bytes);
        // A wrong count ends the whole test, later cases included, which keeps the indexing below
        // in range.
        ASSERT_EQ(file.songs.size(), c.songs.size());
        for (size_t i = 0; i < c.songs.size(); ++i) {
            EXPECT_EQ(file.songs[i].noteLines, c.songs[i]) << i;
            EXPECT_EQ(file.songs[i].title, c.titles[i]) << i;
        }
        EXPECT_EQ(file.notes, c.notes);
    }
    // Relies on the case with mixed marker spellings staying last in the list. Its title follows
    // two spaces: the first separates, the second belongs to the title.
    EXPECT_EQ(ParseOrFail(cases.back().bytes).title, " My~Tunes");
}

// What a song cannot keep is said, line by line: the generation stamps,
// free comments, markers this reader does not know, bytes after the end.
TEST(ZzmFile, SaysWhatIsNotKept) {
    // None of these losses makes the file invalid; they come back as remarks beside the song.
    // Inserting a line here shifts the numbers expected below.
    const std::string bytes = "; ZZT Music File v1.0\r\n"
                              "; $GENDATE 01-02-1999\r\n"
                              "; $GENTIME 12:34:56\r\n"
                              "; made for the title screen\r\n"
                              "; $SONGS BEGIN\r\n"
                              "; $SONG 1\r\n"
                              "cde\r\n"
                              "; $SONG ENDS\r\n"
                              "; $SOMETHING NEW\r\n"
                              "; $SONGS END\r\n"
                              "; $EOF\r\n"
                              "left over\r\n";
    const ZzmFile file = ParseOrFail(bytes);
    ASSERT_EQ(file.songs.size(), 1u);
    EXPECT_EQ(file.notes,
              (std::vector<std::string>{
                  "line 2: \"; $GENDATE 01-02-1999\" is not kept: a song has no place for it",
                  "line 3: \"; $GENTIME 12:34:56\" is not kept: a song has no place for it",
                  ("line 4: the comment \"; made for the title screen\" is not kept: a song has "
                   "no place for it"),
                  "line 9: \"; $SOMETHING NEW\" is not kept: a song has no place for it",
                  "line 12: what follows \"; $EOF\" is not read"}));
    // The format's own first line and the markers the export writes again are not named.
    EXPECT_TRUE(ParseOrFail("; ZZT Music File v1.0\r\n; $SONGS BEGIN\r\n; $SONG 1\r\nc\r\n"
                            "; $SONG ENDS\r\n; $SONGS END\r\n; $EOF\r\n")
                    .notes.empty());
}

TEST(ZzmFile, WritesNoteLinesThePlayersKeepAndTheSameMusic) {
    ZzmFile file;
    ZzmSong song;
    // Only the title is set, not hasTitle, and it is still expected back after reading.
    song.title = "long lines";
    // The first line has 49 characters, so it needs at least two lines of 36, and the 300 notes
    // need at least nine.
    song.noteLines = {
        "q.+cdefgab+cdefgab-cdefgab-cdefgab3cdefgabcdefgab", // past 36 characters
        ";;cde",                                             // would read as a marker
        "w..cdefgab c#d#e#f#g#a#b# cdefgab x0x1x2x4x5x6x7x8x9 cdefg",
        std::string(300, 'c'), // past the game's 255 characters and 127 events
        "",
    };
    // The file gets a copy, so the song stays as built for the timeline comparison at the end.
    file.songs.push_back(song);
    std::string error;
    const std::optional<std::string> bytes = FormatZzm(file, error);
    ASSERT_TRUE(bytes.has_value()) << error;

    std::vector<std::string> lines = SplitLines(*bytes);
    for (const std::string& line : lines) {
        // Markers and the format's first line may be longer than 36 characters; whatever else the
        // writer puts out counts as note text and must keep both rules.
        if (!line.starts_with("; $") && line != "; ZZT Music File v1.0") {
            EXPECT_LE(line.size(), 36u) << line;
            EXPECT_FALSE(!line.empty() && line[0] == ';') << line;
        }
    }
    // The end marker must stand on a line of its own even though the song's last note line is
    // empty.
    EXPECT_NE(bytes->find("\r\n; $SONG ENDS\r\n"), std::string::npos);
    const ZzmFile back = ParseOrFail(*bytes);
    ASSERT_EQ(back.songs.size(), 1u);
    EXPECT_EQ(back.songs[0].title, "long lines");
    EXPECT_EQ(SongTimeline(back.songs[0]), SongTimeline(song));
    // Makes sure that the equality above covers music past 127 events, and not two timelines that
    // both stop early.
    EXPECT_GT(SongTimeline(song).size(), 127u);
}

TEST(ZzmFile, RefusesATitleWithALineBreak) {
    ZzmFile file;
    // The values fill the members in declaration order, so a member added or moved in ZzmSong
    // changes what they mean here.
    file.songs.push_back(ZzmSong{true, "two\r\nlines", {"cde"}, 0, 0});
    std::string error;
    // The title is refused, not shortened: written as it is, "lines" would land on a line of its
    // own, where the reader finds note text outside a song.
    EXPECT_FALSE(FormatZzm(file, error).has_value());
    EXPECT_EQ(error, "the title of song 1 holds a line break");
}

} // namespace
