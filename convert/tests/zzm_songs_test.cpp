/*
 * Checks that songs survive the trip from ZZM text through the song file format and back to ZZM.
 * RoundTrip chains import, formatting, parsing and export, and the tests parse its result again to
 * compare it with what went in. Music is compared as timed events and titles as text; the last
 * test covers the note that import gives for a title it cannot keep exactly.
 */
#include "convert/zzm_songs.h"

#include "song/song_file.h"
#include "sound/music.h"
#include "zzm/zzm_file.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Reduces a song to what is heard: each note line becomes a #PLAY command and the whole song one
// list of timed events, so songs whose notes are divided into lines differently can still compare
// equal.
std::vector<TimedEvent> Music(const ZzmSong& song) {
    std::vector<std::string> lines;
    for (const std::string& notes : song.noteLines) {
        lines.push_back("#PLAY " + notes);
    }
    return WrittenTimeline(lines).events;
}

ZzmFile ParseOrFail(std::string_view bytes) {
    std::string error;
    std::optional<ZzmFile> file = ParseZzm(bytes, error);
    EXPECT_TRUE(file.has_value()) << error;
    // EXPECT_TRUE records a failure but lets the test go on, so a failed parse yields an empty
    // file here instead of reading an empty optional.
    return file.value_or(ZzmFile{});
}

// ZZM bytes -> song file bytes -> ZZM bytes, through the song file as Load reads it.
std::string RoundTrip(std::string_view zzm) {
    std::string error;
    std::optional<ZzmImport> imported = ImportZzm(zzm, error);
    EXPECT_TRUE(imported.has_value()) << error;
    if (!imported) {
        return {};
    }
    const std::string songFile = FormatSongFile(*imported->document.song, imported->document.order);
    std::optional<SongDocument> loaded = ParseSongFile(songFile, error);
    EXPECT_TRUE(loaded.has_value()) << error;
    if (!loaded) {
        return {};
    }
    std::optional<ZzmExport> exported = ExportZzm(*loaded->song, loaded->order, error);
    EXPECT_TRUE(exported.has_value()) << error;
    return exported ? exported->bytes : std::string();
}

TEST(ZzmRoundTrip, KeepsEverySongsMusicAndTitle) {
    // Song 1 mixes octave shifts, durations, a blank line and stray spaces; song 2 has title bytes
    // outside ASCII and a line of 300 rests, more than the 255 characters of a game line; song 3
    // has no notes at all.
    const std::string zzm = "; ZZT Music File v1.1\n"
                            "; $SONG TITLE 1 A long one\n"
                            "; $SONG 1\n"
                            "q.+cdefgab+cdefgab-cdefgab-cdefgab3cdefgabcdefgab c#d!e#\n"
                            "\n"
                            "  s  x0x1  x2 \n"
                            "; $SONG ENDS\n"
                            "; $SONG TITLE 2 \xB0\xB1 drums, code page 437\n"
                            "; $SONG 2\n"
                            "i012456789y\n" // newer files' "y", which the game skips
                            "+++++cdefg-------cdefg\n" +
                            std::string(300, 'x') +
                            "\n"
                            "; $SONG ENDS\n"
                            "; $SONG TITLE 3\n"
                            "; $SONG 3\n"
                            "; $SONG ENDS\n";
    const ZzmFile original = ParseOrFail(zzm);
    const std::string once = RoundTrip(zzm);
    const ZzmFile back = ParseOrFail(once);
    // This has to stop the test on a mismatch, because the loop indexes both lists by the
    // original's count.
    ASSERT_EQ(back.songs.size(), original.songs.size());
    for (size_t i = 0; i < original.songs.size(); ++i) {
        EXPECT_EQ(back.songs[i].title, original.songs[i].title) << "song " << i + 1;
        EXPECT_EQ(Music(back.songs[i]), Music(original.songs[i])) << "song " << i + 1;
    }
    // A second trip changes nothing more.
    EXPECT_EQ(RoundTrip(once), once);
}

TEST(ZzmRoundTrip, AnUntitledSongComesBackTitledByItsModule) {
    const std::string once = RoundTrip("; $SONG 1\r\ncde\r\n; $SONG ENDS\r\n");
    const ZzmFile back = ParseOrFail(once);
    ASSERT_EQ(back.songs.size(), 1u);
    EXPECT_EQ(back.songs[0].title, "Module 01");
    EXPECT_EQ(back.songs[0].noteLines, std::vector<std::string>{"cde"});
}

TEST(ZzmImport, NotesTitlesWhoseSpacesTheSongFileCollapses) {
    std::string error;
    std::optional<ZzmImport> imported =
        ImportZzm("; $SONG TITLE 1 two  spaces\r\n; $SONG 1\r\n; $SONG ENDS\r\n", error);
    ASSERT_TRUE(imported.has_value()) << error;
    ASSERT_EQ(imported->notes.size(), 1u);
    EXPECT_EQ(imported->notes[0],
              "line 1: the song file keeps the title's spaces as single spaces");
}

} // namespace
