/*
 * Checks how NoteSpans divides a line of the note language into parts. A helper writes the spans
 * out as one letter a byte, so the table of hand-written cases compares plain strings and checks
 * the tiling on the way. Two short tests pin the merging of neighbours and which parts count as
 * errors. The last test makes random lines and holds the spans against what ParsePlayLine reports
 * for the same bytes.
 */
#include "editor/note_parts.h"

#include "sound/play_text.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

// One letter a byte: Plain, Note, Accidental, Octave, Duration, Rest,
// drum (K), Skipped, Lost.
std::string Letters(std::string_view line) {
    std::string letters;
    int32_t at = 0;
    for (const NoteSpan& span : NoteSpans(line)) {
        // `at` carries the end of the span before, so spans must come in order, touch each other
        // and hold at least one byte.
        EXPECT_EQ(span.start, at) << "the spans leave a gap or overlap";
        EXPECT_LT(span.start, span.end);
        at = span.end;
        // The enum's value indexes the string, so the letters must stay in the order of NotePart's
        // values.
        letters += std::string(static_cast<size_t>(span.end - span.start),
                               "PNAODRKSL"[static_cast<int>(span.part)]);
    }
    EXPECT_EQ(at, static_cast<int32_t>(line.size())) << "the spans do not cover the line";
    return letters;
}

struct Case {
    const char* name;
    std::string line;
    std::string parts;
};

TEST(NoteSpans, TellEachCharacterAsTheGameReadsIt) {
    // In the last case each x is an event: 127 are rests and two are lost, but the q after them
    // makes no event and still counts as a duration.
    const Case cases[] = {
        {"every kind", "#PLAY q.c#+d!x1 z", "PPPPPPDDNAONARKSS"},
        {"not a #PLAY line", "Hello", "PPPPP"},
        {"a word that is not PLAY", "#PLAYc", "PPPPPP"},
        {"the command word alone", "#PLAY", "PPPPP"},
        {"spaces past the first are skipped", "#play    c", "PPPPPPSSSN"},
        {"case and spaces in the command", "# Play Tc", "PPPPPPPDN"},
        {"triplets and octaves down", "#PLAY 3-t9", "PPPPPPDODK"},
        {"a second accidental is skipped", "#PLAY c!!", "PPPPPPNAS"},
        {"a sharp without a note", "#PLAY #c", "PPPPPPSN"},
        {"the line ends at a line break", "#PLAY c\r\nd", "PPPPPPNPPP"},
        // The 255 characters the game reads begin with the space.
        {"past 255 characters", "#PLAY " + std::string(256, 'q') + "c",
         "PPPPPP" + std::string(254, 'D') + "LLL"},
        {"events past the 127th", "#PLAY " + std::string(129, 'x') + "q",
         "PPPPPP" + std::string(127, 'R') + "LLD"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Letters(c.line), c.parts) << c.name;
    }
}

// Ends are exclusive: "q." fills 6 to 8, and the three notes c, d, e share the one span 8 to 11.
TEST(NoteSpans, NeighboursOfOnePartMakeOneSpan) {
    const std::vector<NoteSpan> expected = {
        {0, 6, NotePart::kPlain}, {6, 8, NotePart::kDuration}, {8, 11, NotePart::kNote}};
    EXPECT_EQ(NoteSpans("#PLAY q.cde"), expected);
}

TEST(NoteSpans, OnlySkippedAndLostCharactersAreErrors) {
    for (NotePart part :
         {NotePart::kPlain, NotePart::kNote, NotePart::kAccidental, NotePart::kOctave,
          NotePart::kDuration, NotePart::kRest, NotePart::kDrum}) {
        EXPECT_FALSE(IsNoteError(part));
    }
    EXPECT_TRUE(IsNoteError(NotePart::kSkipped));
    EXPECT_TRUE(IsNoteError(NotePart::kLost));
}

// On any bytes the spans agree with the parse: each event the game queues
// starts in a span of its kind, and each character it skips (but the space
// after the command word) lies in a skipped span.
TEST(NoteSpans, AgreeWithTheParseOnAnyLine) {
    // A fixed seed gives the same 3000 lines on every run, so a failure can be repeated.
    std::mt19937 random(20);
    const std::string alphabet = "#PLAYplay abcdefgx0123456789tsiqhw.+-!#~\r\n\x01\xff";
    for (int n = 0; n < 3000; ++n) {
        std::string line = n % 2 == 0 ? "#PLAY " : "#";
        // Every 50th line may have up to 399 random characters, enough to pass the 255 the game
        // reads. Those n are even, so these lines all begin with the command.
        const int length = static_cast<int>(random() % (n % 50 == 0 ? 400 : 40));
        for (int i = 0; i < length; ++i) {
            line += alphabet[random() % alphabet.size()];
        }
        std::vector<NotePart> part(line.size(), NotePart::kPlain);
        int32_t at = 0;
        for (const NoteSpan& span : NoteSpans(line)) {
            ASSERT_EQ(span.start, at) << line;
            ASSERT_LT(span.start, span.end) << line;
            for (int32_t i = span.start; i < span.end; ++i) {
                part[static_cast<size_t>(i)] = span.part;
            }
            at = span.end;
        }
        ASSERT_EQ(at, static_cast<int32_t>(line.size())) << line;
        const PlayLine parsed = ParsePlayLine(line);
        for (size_t e = 0; e < parsed.events.size(); ++e) {
            // Positions count from the start of the whole line, as the indexes of `part` do.
            const NotePart p = part[static_cast<size_t>(parsed.positions[e])];
            const uint8_t code = parsed.events[e].code;
            const NotePart expected = code == kRestCode        ? NotePart::kRest
                                      : code >= kFirstDrumCode ? NotePart::kDrum
                                                               : NotePart::kNote;
            EXPECT_EQ(p, expected) << line << " event " << e;
        }
        for (int32_t i : parsed.ignored) {
            // The parse may list the space that ends the command word as ignored, while the spans
            // call it plain.
            if (i == parsed.textStart && line[static_cast<size_t>(i)] == ' ') {
                continue;
            }
            EXPECT_EQ(part[static_cast<size_t>(i)], NotePart::kSkipped) << line << " at " << i;
        }
    }
}

} // namespace
