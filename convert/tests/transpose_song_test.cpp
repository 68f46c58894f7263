/*
 * Checks that moving a song by semitones rewrites the notes of its #PLAY lines and nothing else,
 * and that a refused move leaves the song as it was. Songs are built from plain lists of lines and
 * read back through Texts, so whole modules are compared.
 */
#include "convert/transpose_song.h"

#include "song/song.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A song of modules numbered 1, 2, ... holding these lines.
std::unique_ptr<Song> SongOf(const std::vector<std::vector<std::string>>& modules) {
    auto song = std::make_unique<Song>(Song::NoModules{});
    int32_t number = 1;
    for (const std::vector<std::string>& lines : modules) {
        auto* module = new ModuleBucket(number++);
        for (const std::string& line : lines) {
            module->lines->Append(new LineBucket(line));
        }
        song->modules.Append(module);
    }
    return song;
}

std::vector<std::vector<std::string>> Texts(const Song& song) {
    std::vector<std::vector<std::string>> all;
    for (const ModuleBucket& m : Buckets<const ModuleBucket>(song.modules)) {
        all.push_back(LineTexts(m));
    }
    return all;
}

TEST(TransposeSong, MovesEveryPlayLineOfEveryModule) {
    auto song = SongOf({{"'Title", "#PLAY cde", "/i"}, {"#play q+c0x"}});
    // The title, the /i line, the octave sign, the drum, the rest and the lower case of #play must
    // all stay; the two #PLAY lines make up the count.
    const LinesTransposed moved = TransposeSong(*song, 2);
    EXPECT_EQ(moved.error, "");
    EXPECT_EQ(moved.changed, 2u);
    EXPECT_EQ(Texts(*song), (std::vector<std::vector<std::string>>{{"'Title", "#PLAY def#", "/i"},
                                                                   {"#play q+d0x"}}));
}

TEST(TransposeSong, OneModuleOnly) {
    auto song = SongOf({{"#PLAY c"}, {"#PLAY c"}});
    EXPECT_EQ(TransposeSong(*song, -12, 2).error, "");
    // Twelve semitones down keeps the letter and puts an octave sign before it.
    EXPECT_EQ(Texts(*song), (std::vector<std::vector<std::string>>{{"#PLAY c"}, {"#PLAY -c"}}));
    EXPECT_EQ(TransposeSong(*song, 1, 7).error, "the song has no module 07");
}

TEST(TransposeSong, ARefusalNamesTheFirstLineAndNoteAndChangesNothing) {
    // Module 1 could move; module 2's second line reaches past octave 6.
    const std::vector<std::vector<std::string>> before = {{"#PLAY cde"},
                                                          {"#PLAY c", "#PLAY +++a#b"}};
    auto song = SongOf(before);
    const LinesTransposed refused = TransposeSong(*song, 1);
    // Three + signs lift the starting octave 3 to 6. There a# still fits as b, but b would become
    // c of octave 7. Columns count from 1, with the command included.
    EXPECT_EQ(refused.error, "module 02, line 2: the note \"b\" at column 12 would go above "
                             "octave 6");
    EXPECT_EQ(Texts(*song), before);
    // From octave 3, c can go down 24 semitones to octave 1; the 25th takes it out.
    EXPECT_EQ(TransposeSong(*song, -25).error,
              "module 01, line 1: the note \"c\" at column 7 would go below octave 1");
    EXPECT_EQ(Texts(*song), before);
}

TEST(TransposeSong, ALineThatWouldPassTheGamesLimitIsRefused) {
    std::vector<std::string> lines = {"#PLAY " + std::string(150, ' ') + std::string(100, 'c')};
    const std::vector<std::string> before = lines;
    // Each c becomes c#, one character more for each of the hundred notes.
    EXPECT_EQ(TransposeLines(lines, 1, "module 01").error,
              "module 01, line 1: transposed, the line would pass the 255 characters the game "
              "reads");
    EXPECT_EQ(lines, before);
}

} // namespace
