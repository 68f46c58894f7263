/*
 * Pins the exact wording of two per-line texts: a tooltip giving events, ticks, seconds and
 * ignored characters, and warnings about what gets cut. The tooltip needs only the raw line, while
 * the warnings also take the parse of that same line. Columns count from 1 at the '#'.
 */
#include "sound/line_report.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(LineTooltip, GivesLengthAndTheCharactersTheGameIgnores) {
    // After 'd' takes the '#', a second accidental has no note left to change, so '!' counts as
    // ignored.
    EXPECT_EQ(LineTooltip("#PLAY qc z d#!"),
              "2 events, 16 ticks, 0.88 s\n"
              "Ignored by the game: 2 spaces; 'z' at column 10, '!' at column 14");
    // The space that parts the command from its notes is no fault.
    EXPECT_EQ(LineTooltip("#PLAY c"), "1 event, 1 tick, 0.05 s");
    EXPECT_EQ(LineTooltip("#PLAY  c"), "1 event, 1 tick, 0.05 s\nIgnored by the game: 1 space");
    EXPECT_EQ(LineTooltip("#PLAY.c"), "1 event, 1 tick, 0.05 s");
}

// w starts at 32 and each dot multiplies by 3/2, rounding down: 48, 72, 108, 162, 243, 364.
TEST(LineTooltip, CountsDurationsPastAByte) {
    // 364 / 3 = 121 ticks: the running duration is wider than the event's byte.
    EXPECT_EQ(LineTooltip("#PLAY w......3c"), "1 event, 121 ticks, 6.65 s");
}

TEST(LineTooltip, SaysWhenALineIsNoMusic) {
    EXPECT_EQ(LineTooltip("#PLAYER c"),
              "Not a #PLAY command: the game plays nothing for this line");
    // What a movement does instead, which an author listens for.
    EXPECT_EQ(LineTooltip("/i"), "Not a #PLAY command: the object waits one turn");
    EXPECT_EQ(LineTooltip("?idle"), "Not a #PLAY command: the object waits one turn");
    EXPECT_EQ(LineTooltip("/n"), "Not a #PLAY command: a movement, which ends the object's turn");
    // Without a direction the slash is no movement, so the general message applies.
    EXPECT_EQ(LineTooltip("/"), "Not a #PLAY command: the game plays nothing for this line");
}

TEST(LineTooltip, ListsAFewIgnoredCharactersAndCountsTheRest) {
    // Twelve z's fill columns 7 to 18; eight are listed, up to column 14, leaving 4.
    const std::string tip = LineTooltip("#PLAY.zzzzzzzzzzzz");
    EXPECT_NE(tip.find("'z' at column 14 and 4 more"), std::string::npos) << tip;
    EXPECT_NE(LineTooltip("#PLAY.\x01").find("\\x01 at column 7"), std::string::npos);
}

TEST(LineWarnings, NameWhatTheGameOrItsEditorCuts) {
    // 6 + 36 = 42 characters, exactly the editor's limit.
    const std::string fits = "#PLAY " + std::string(36, 'c');
    EXPECT_TRUE(LineWarnings(fits, ParsePlayLine(fits)).empty());

    const std::string wide = fits + "d";
    EXPECT_EQ(LineWarnings(wide, ParsePlayLine(wide)),
              (std::vector<std::string>{"43 characters: ZZT's editor keeps 42 and cuts the rest"}));

    // Notes start at column 7, so the 127th sits at column 133.
    const std::string many = "#PLAY " + std::string(130, 'c');
    const std::vector<std::string> manyWarnings = LineWarnings(many, ParsePlayLine(many));
    ASSERT_EQ(manyWarnings.size(), 2u);
    EXPECT_EQ(manyWarnings[1],
              "130 events: the game keeps 127 and loses 3 events from column 134 on; the 128th "
              "event's code fills the sound buffer to 255 bytes, so the game takes the line only "
              "when no music plays");

    // The 255 characters read after PLAY are columns 6 to 260.
    const std::string longLine = "#PLAY" + std::string(300, ' ');
    const std::vector<std::string> longWarnings = LineWarnings(longLine, ParsePlayLine(longLine));
    ASSERT_EQ(longWarnings.size(), 2u);
    EXPECT_EQ(longWarnings[1],
              "the game reads 255 characters after PLAY and ignores those from column 261 on");
}

} // namespace
