#include "sound/play_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct NoteCase {
    std::string text; // after "#PLAY"
    std::vector<SoundEvent> events;
};

class ParseEvents : public testing::TestWithParam<NoteCase> {};

TEST_P(ParseEvents, GivesTheGamesEvents) {
    const NoteCase& c = GetParam();
    const PlayLine line = ParsePlayLine(std::string("#PLAY") + c.text);
    ASSERT_TRUE(line.isPlay);
    EXPECT_EQ(line.events, c.events) << "text: \"" << c.text << "\"";
    EXPECT_EQ(line.bufferBytes, static_cast<int32_t>(2 * c.events.size()));
    // The note text alone, as #PLAY hands it over, gives the same.
    EXPECT_EQ(ParseNotes(c.text).events, c.events) << "text: \"" << c.text << "\"";
}

// " w" and `dots` dots, then `rest`.
std::string DotChain(int dots, const char* rest) {
    return " w" + std::string(static_cast<size_t>(dots), '.') + rest;
}

constexpr uint8_t C3 = 48;

INSTANTIATE_TEST_SUITE_P(
    Durations, ParseEvents,
    testing::Values(NoteCase{" c", {{C3, 1}}}, // starts at one tick
                    NoteCase{" tc", {{C3, 1}}}, NoteCase{" sc", {{C3, 2}}},
                    NoteCase{" ic", {{C3, 4}}}, NoteCase{" qc", {{C3, 8}}},
                    NoteCase{" hc", {{C3, 16}}}, NoteCase{" wc", {{C3, 32}}},
                    NoteCase{" q.c", {{C3, 12}}}, NoteCase{" w3.c", {{C3, 15}}},
                    NoteCase{" w.3c", {{C3, 16}}}, NoteCase{" q33c", {{C3, 0}}},
                    NoteCase{" s3c", {{C3, 0}}}, NoteCase{" q3c", {{C3, 2}}},
                    // 32 48 72 108 162 243, then 364 keeps its low byte: 108
                    NoteCase{" w.....c", {{C3, 243}}}, NoteCase{" w......c", {{C3, 108}}},
                    // the running duration stays for later notes, and "3" and
                    // "." change it in place
                    NoteCase{" qcd.e3f", {{C3, 8}, {50, 8}, {52, 12}, {53, 4}}}));

// The running duration is 16 bits wide and only an event takes its low byte.
INSTANTIATE_TEST_SUITE_P(
    LongDotChains, ParseEvents,
    testing::Values(NoteCase{" w......3c", {{C3, 121}}},   // 364 / 3, not 108 / 3
                    NoteCase{" w.......c", {{C3, 34}}},    // 546
                    NoteCase{" h.......3.c", {{C3, 135}}}, // 271 / 3 = 90, then 135
                    // the low byte of each stage, while later ones still count in full
                    NoteCase{" w......c.c", {{C3, 108}, {C3, 34}}},
                    // 13986 is the last stage below 32767; 13986 * 3 wraps to
                    // -23578, halved toward zero to -11789 (low byte 243)
                    NoteCase{DotChain(15, "c"), {{C3, 162}}},
                    NoteCase{DotChain(16, "c"), {{C3, 243}}},
                    NoteCase{DotChain(16, "3c"), {{C3, 167}}}, // -3929
                    NoteCase{DotChain(17, "c"), {{C3, 236}}},  // wraps back: 15084
                    // a duration letter starts afresh whatever came before
                    NoteCase{DotChain(16, "tc"), {{C3, 1}}}));

INSTANTIATE_TEST_SUITE_P(
    Pitches, ParseEvents,
    testing::Values(NoteCase{" cdefgab",
                             {{48, 1}, {50, 1}, {52, 1}, {53, 1}, {55, 1}, {57, 1}, {59, 1}}},
                    NoteCase{" +c", {{64, 1}}}, NoteCase{" -c", {{32, 1}}},
                    NoteCase{" ++++c", {{96, 1}}},    // stops at octave 6
                    NoteCase{" ----c", {{16, 1}}},    // stops at octave 1
                    NoteCase{" ++++++-c", {{80, 1}}}, // no count past the limit
                    NoteCase{" +++b", {{107, 1}}},    // B6
                    NoteCase{" c#d!", {{49, 1}, {49, 1}}}, NoteCase{" e#", {{53, 1}}}, // E# is F
                    NoteCase{" f!", {{52, 1}}},                                        // F! is E
                    NoteCase{" c!", {{47, 1}}},                       // below C: a silent slot
                    NoteCase{" b#", {{60, 1}}},                       // above B: a silent slot
                    NoteCase{" ----c!", {{15, 1}}},                   // C!1
                    NoteCase{" c#!", {{49, 1}}},                      // one accidental at most
                    NoteCase{" c #", {{48, 1}}},                      // not directly after the note
                    NoteCase{" QC+D-E", {{48, 8}, {66, 8}, {52, 8}}}, // case does not matter
                    NoteCase{" qC+d-e", {{48, 8}, {66, 8}, {52, 8}}}));

INSTANTIATE_TEST_SUITE_P(
    RestsAndDrums, ParseEvents,
    testing::Values(NoteCase{" x", {{0, 1}}}, NoteCase{" qxX", {{0, 8}, {0, 8}}},
                    NoteCase{" 0124", {{240, 1}, {241, 1}, {242, 1}, {244, 1}}},
                    NoteCase{" i56789", {{245, 4}, {246, 4}, {247, 4}, {248, 4}, {249, 4}}},
                    // "3" is always the triplet, never drum 3
                    NoteCase{" w3", {}}, NoteCase{" w31", {{241, 10}}}, NoteCase{" zyk,;%#!", {}},
                    NoteCase{"", {}}));

TEST(ParsePlayLine, GivesTheLinePositionOfEveryEventAndIgnoredCharacter) {
    //                       0123456789012
    const std::string text = "#PLAY qz c#?1";
    const PlayLine line = ParsePlayLine(text);
    ASSERT_EQ(line.events.size(), 2u);
    EXPECT_EQ(line.textStart, 5);
    EXPECT_EQ(line.positions, (std::vector<int32_t>{9, 12}));
    EXPECT_EQ(line.ignored, (std::vector<int32_t>{5, 7, 8, 11}));
    EXPECT_EQ(line.cutFrom, -1);
    EXPECT_EQ(line.droppedEvents, 0);
}

struct CommandCase {
    const char* line;
    bool isPlay;
    int32_t textStart;
};

class CommandWord : public testing::TestWithParam<CommandCase> {};

TEST_P(CommandWord, IsRecognisedAsTheGameDoes) {
    const CommandCase& c = GetParam();
    int32_t start = -1;
    EXPECT_EQ(IsPlayCommand(c.line, &start), c.isPlay) << c.line;
    const PlayLine line = ParsePlayLine(c.line);
    EXPECT_EQ(line.isPlay, c.isPlay);
    if (c.isPlay) {
        EXPECT_EQ(start, c.textStart);
        EXPECT_EQ(line.textStart, c.textStart);
    } else {
        EXPECT_TRUE(line.events.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Lines, CommandWord,
    testing::Values(CommandCase{"#PLAY c", true, 5}, CommandCase{"#play c", true, 5},
                    CommandCase{"#pLaY c", true, 5}, CommandCase{"#   PLAY c", true, 8},
                    CommandCase{"#PLAY", true, 5}, CommandCase{"#PLAYc", false, 0},
                    CommandCase{"#PLAY#c", true, 5}, CommandCase{"#PLAY\tc", true, 5},
                    CommandCase{"#PLAY.c", true, 5}, CommandCase{"#PLAYER c", false, 0},
                    CommandCase{"#PLAY_ c", false, 0}, CommandCase{"#PLAY: c", false, 0},
                    CommandCase{"#PLAY1 c", false, 0}, CommandCase{" #PLAY c", false, 0},
                    CommandCase{"PLAY c", false, 0}, CommandCase{"/i", false, 0},
                    CommandCase{"#PLA c", false, 0}, CommandCase{"", false, 0},
                    CommandCase{"#", false, 0}));

TEST(ParsePlayLine, NoteTextAfterTheCommandWordStartsAtThatWord) {
    // Without a space the first character after PLAY is already note text.
    EXPECT_EQ(ParsePlayLine("#PLAY.c").events, (std::vector<SoundEvent>{{48, 1}}));
    EXPECT_EQ(ParsePlayLine("#PLAY+c").events, (std::vector<SoundEvent>{{64, 1}}));
}

TEST(ParsePlayLine, KeepsThe127EventsThatFitTheBuffer) {
    for (int count : {126, 127, 128, 140}) {
        const std::string line = "#PLAY " + std::string(static_cast<size_t>(count), 'c');
        const PlayLine parsed = ParsePlayLine(line);
        const int kept = std::min(count, 127);
        SCOPED_TRACE(count);
        EXPECT_EQ(static_cast<int>(parsed.events.size()), kept);
        EXPECT_EQ(static_cast<int>(parsed.positions.size()), kept);
        EXPECT_EQ(parsed.droppedEvents, count - kept);
        // Past 127 events the 128th event's code byte is kept as the 255th.
        EXPECT_EQ(parsed.bufferBytes, count > 127 ? 255 : 2 * kept);
        EXPECT_EQ(parsed.FillsBuffer(), count > 127);
        EXPECT_EQ(parsed.Bytes().size(), static_cast<size_t>(parsed.bufferBytes));
        EXPECT_EQ(parsed.firstDroppedAt, count > 127 ? 6 + 127 : -1);
    }
}

TEST(ParsePlayLine, TheLastByteOfAFullLineIsThe128thEventsCode) {
    // 127 one-tick C's, then a G of 8 ticks and more: the G's code stays, its
    // duration and the E after it do not.
    const std::string line = "#PLAY t" + std::string(127, 'c') + "qge";
    const std::string bytes = ParsePlayLine(line).Bytes();
    ASSERT_EQ(bytes.size(), 255u);
    EXPECT_EQ(bytes[0], 48);
    EXPECT_EQ(bytes[1], 1);
    EXPECT_EQ(bytes[254], 55);
}

TEST(ParsePlayLine, ReadsOnly255CharactersAfterTheCommandWord) {
    // 254 spaces and a C fill the 255; the D after them is not read.
    const std::string line = "#PLAY" + std::string(254, ' ') + "cd";
    const PlayLine parsed = ParsePlayLine(line);
    EXPECT_EQ(parsed.events, (std::vector<SoundEvent>{{48, 1}}));
    EXPECT_EQ(parsed.cutFrom, 5 + 255);
    EXPECT_EQ(parsed.ignored.size(), 254u);

    const PlayLine exact = ParsePlayLine("#PLAY" + std::string(254, ' ') + "c");
    EXPECT_EQ(exact.cutFrom, -1);
}

TEST(ParsePlayLine, StopsAtTheLineBreak) {
    EXPECT_EQ(ParsePlayLine("#PLAY c\r\nd").events, (std::vector<SoundEvent>{{48, 1}}));
    EXPECT_EQ(ParsePlayLine("#PLAY c\nd").events, (std::vector<SoundEvent>{{48, 1}}));
}

TEST(ParsePlayLine, EveryLineStartsAtOctave3AndOneTick) {
    const PlayLine first = ParsePlayLine("#PLAY q+++c");
    const PlayLine second = ParsePlayLine("#PLAY c");
    EXPECT_EQ(first.events, (std::vector<SoundEvent>{{96, 8}}));
    EXPECT_EQ(second.events, (std::vector<SoundEvent>{{48, 1}}));
}

TEST(ParsePlayLine, CountsTicksWithZeroAs256) {
    EXPECT_EQ(ParsePlayLine("#PLAY q33c tc wc").Ticks(), 256u + 1 + 32);
    EXPECT_EQ(EventTicks({48, 0}), 256u);
    EXPECT_EQ(EventTicks({48, 255}), 255u);
}

} // namespace
