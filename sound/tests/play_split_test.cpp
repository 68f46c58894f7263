#include "sound/play_split.h"

#include "sound/play_text.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

std::vector<SoundEvent> EventsOf(const std::string& notes) {
    return ParsePlayLine("#PLAY " + notes).events;
}

std::vector<SoundEvent> EventsOfPieces(const std::vector<std::string>& pieces) {
    std::vector<SoundEvent> all;
    for (const std::string& piece : pieces) {
        const std::vector<SoundEvent> events = EventsOf(piece);
        all.insert(all.end(), events.begin(), events.end());
    }
    return all;
}

// Where the parser keeps the running duration in a byte, a long chain of
// dots means something else to it than to the game; the chains that stay
// below 256 mean the same to both.
bool ParserCountsIn16Bits() {
    const std::vector<SoundEvent> events = EventsOf("w.......c");
    return events.size() == 1 && events[0].duration == 34;
}

// Checks everything the splitter promises about one text.
void CheckSplit(const std::string& notes, const PlaySplitLimits& limits) {
    SCOPED_TRACE("notes \"" + notes + "\", maxChars " + std::to_string(limits.maxChars) +
                 ", maxEvents " + std::to_string(limits.maxEvents));
    const PlaySplit split = SplitPlayNotes(notes, limits);
    ASSERT_EQ(split.error, "");
    for (const std::string& piece : split.pieces) {
        EXPECT_LE(static_cast<int32_t>(piece.size()), limits.maxChars) << piece;
        EXPECT_LE(static_cast<int32_t>(EventsOf(piece).size()), limits.maxEvents) << piece;
        EXPECT_EQ(piece.find_first_of("\r\n"), std::string::npos) << piece;
        if (limits.noLeadingSemicolon) {
            EXPECT_FALSE(!piece.empty() && piece[0] == ';') << piece;
        }
    }
    EXPECT_EQ(EventsOfPieces(split.pieces), EventsOf(notes));
}

// Random note text: notes with accidentals, rests, drums, duration letters,
// dots and triplets, octave signs, skipped characters and now and then a
// line break. At most `dotsPerLetter` dots follow a duration letter.
const std::string kNotePool = "cdefgabCDEFGAB##!!xX0124569tsiqhwTQ..33++--  ;zk~";
// Few letters, many dots: running durations far past a byte.
const std::string kDottyPool = "cdefg#!x0w...........3+- ";

std::string RandomNotes(std::mt19937& rng, int dotsPerLetter, const std::string& pool = kNotePool) {
    std::uniform_int_distribution<int> length(0, 300);
    std::uniform_int_distribution<size_t> pick(0, pool.size() - 1);
    std::uniform_int_distribution<int> rare(0, 399);
    std::string text;
    const int n = length(rng);
    int dots = 0;
    for (int i = 0; i < n; ++i) {
        char c = pool[pick(rng)];
        if (rare(rng) == 0) {
            c = (rare(rng) % 2 == 0) ? '\r' : '\n';
        }
        if (std::string("tsiqhwTQ").find(c) != std::string::npos) {
            dots = 0;
        }
        if (c == '.') {
            if (dots >= dotsPerLetter) {
                continue;
            }
            ++dots;
        }
        text += c;
    }
    return text;
}

TEST(PlaySplit, PiecesPlayTheEventsOfRandomTexts) {
    std::mt19937 rng(12345);
    const PlaySplitLimits limitsTable[] = {
        {kEditorNoteChars, kMaxPlayEvents, false},
        {kEditorNoteChars, kMaxPlayEvents, true},
        {kMinSplitChars, 7, false},
        {80, 20, true},
        {kEditorNoteChars, 1, false},
    };
    for (int round = 0; round < 600; ++round) {
        const std::string notes = RandomNotes(rng, 5);
        for (const PlaySplitLimits& limits : limitsTable) {
            CheckSplit(notes, limits);
        }
        if (HasFatalFailure() || HasNonfatalFailure()) {
            return; // one failing text says enough
        }
    }
}

TEST(PlaySplit, PiecesPlayTheEventsOfLongDotChains) {
    if (!ParserCountsIn16Bits()) {
        GTEST_SKIP() << "the parser keeps the running duration in a byte";
    }
    std::mt19937 rng(777);
    for (int round = 0; round < 600; ++round) {
        const std::string notes = RandomNotes(rng, 60, round % 2 == 0 ? kNotePool : kDottyPool);
        CheckSplit(notes, {kEditorNoteChars, kMaxPlayEvents, true});
        CheckSplit(notes, {kMinSplitChars, kMaxPlayEvents, false});
        if (HasFatalFailure() || HasNonfatalFailure()) {
            return;
        }
    }
}

TEST(PlaySplit, RunningDurationCountsInSixteenBits) {
    struct Case {
        const char* text;
        int16_t duration;
    };
    const Case cases[] = {
        {"", 1},           {"q.", 12},        {"w3.", 15},
        {"w.3", 16},       {"q33", 0},        {"w.....", 243},
        {"w......3", 121}, {"w.......", 546}, {"h.......3.", 135},
        {"q c d . e", 12},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RunningDuration(c.text), c.duration) << c.text;
    }
}

struct SplitCase {
    const char* notes;
    PlaySplitLimits limits;
    std::vector<std::string> pieces;
};

class SplitPieces : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitPieces, GivesThesePieces) {
    const SplitCase& c = GetParam();
    const PlaySplit split = SplitPlayNotes(c.notes, c.limits);
    EXPECT_EQ(split.error, "");
    EXPECT_EQ(split.pieces, c.pieces);
    EXPECT_EQ(EventsOfPieces(split.pieces), EventsOf(c.notes));
}

INSTANTIATE_TEST_SUITE_P(Cases, SplitPieces,
                         testing::Values(
                             // fits: unchanged, skipped characters and all
                             SplitCase{"t cdefg  q.x", {}, {"t cdefg  q.x"}},
                             SplitCase{"", {}, {""}},
                             // octave and duration restated where the pieces part
                             SplitCase{"i+cdefgab", {5, 127, false}, {"i+cde", "+ifga", "+ib"}},
                             SplitCase{"--q.cdefg", {6, 127, false}, {"--q.cd", "--q.ef", "--q.g"}},
                             // a note keeps its accidental
                             SplitCase{"cdc#", {3, 127, false}, {"cd", "c#"}},
                             // letters and dots before the next event are left out and restated
                             SplitCase{"qcdeh.fg", {4, 127, false}, {"qcde", "h.fg"}},
                             // drums and rests need the duration, not the octave
                             SplitCase{"+sx0x1", {4, 127, false}, {"+sx0", "sx1"}},
                             // a dot inside a piece works on the restated running duration
                             SplitCase{"icccxcc.d", {5, 127, false}, {"icccx", "icc.d"}},
                             // events per piece
                             SplitCase{"cdefgab", {36, 3, false}, {"cde", "fga", "b"}},
                             // a leading ";" goes, since the game skips it
                             SplitCase{";;cde", {36, 127, true}, {"cde"}},
                             SplitCase{";;cde", {36, 127, false}, {";;cde"}},
                             // characters before the first event that do not fit only set the state
                             SplitCase{"          q.c", {8, 127, false}, {"q.c"}},
                             // a text without events that does not fit gives no pieces
                             SplitCase{"zzzzzzzzzz", {4, 127, false}, {}}));

TEST(PlaySplit, KeepsWhatTheGameKeepsOfALongLine) {
    // 200 rests with spaces: the game reads 255 characters after PLAY, the
    // space after the word and 254 of the notes, so 127 rests.
    std::string spaced;
    for (int i = 0; i < 200; ++i) {
        spaced += "x ";
    }
    PlaySplit split = SplitPlayNotes(spaced);
    EXPECT_EQ(split.cutChars, 400 - 254);
    EXPECT_EQ(split.droppedEvents, 0);
    EXPECT_EQ(EventsOfPieces(split.pieces).size(), 127u);
    EXPECT_EQ(EventsOfPieces(split.pieces), EventsOf(spaced));

    // 130 notes in 130 characters: the game keeps 127 events.
    const std::string notes(130, 'c');
    split = SplitPlayNotes(notes, {200, 127, false});
    EXPECT_EQ(split.cutChars, 0);
    EXPECT_EQ(split.droppedEvents, 3);
    EXPECT_EQ(EventsOfPieces(split.pieces), EventsOf(notes));
    EXPECT_EQ(EventsOfPieces(split.pieces).size(), 127u);

    // A line break ends the game's line.
    split = SplitPlayNotes("cde\r\nfga");
    EXPECT_EQ(split.pieces, std::vector<std::string>{"cde"});
    EXPECT_EQ(split.cutChars, 5);
}

TEST(PlaySplit, ReportsLimitsItCannotMeet) {
    // "i.." is 9 ticks; two characters cannot say that and hold a note too.
    PlaySplit split = SplitPlayNotes("i..cdefg", {2, 127, false});
    EXPECT_NE(split.error, "");
    EXPECT_TRUE(split.pieces.empty());
    split = SplitPlayNotes("cdefg", {36, 0, false});
    EXPECT_NE(split.error, "");
}

TEST(PlaySplit, SplitsAWholeLine) {
    struct Case {
        const char* line;
        std::vector<std::string> pieces;
    };
    const Case cases[] = {
        {"#PLAY cde", {"cde"}},     {"#play.c", {".c"}}, // the dot right after the word counts
        {"#  PlAy  cde", {" cde"}}, {"#PLAYER cde", {}}, {"hello", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SplitPlayLine(c.line).pieces, c.pieces) << c.line;
    }
    // The 255 characters count from the character after the word.
    const std::string line = "#play." + std::string(300, 'x');
    const PlaySplit split = SplitPlayLine(line);
    EXPECT_EQ(split.cutChars, 300 + 1 - 255);
    EXPECT_EQ(EventsOfPieces(split.pieces), ParsePlayLine(line).events);
}

} // namespace
