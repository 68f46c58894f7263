#include "editor/note_parts.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// One letter a byte: Plain, Note, Accidental, Octave, Duration, Rest,
// drum (K), Skipped, Lost.
std::string Letters(std::string_view line) {
    std::string letters;
    int32_t at = 0;
    for (const NoteSpan& span : NoteSpans(line)) {
        EXPECT_EQ(span.start, at) << "the spans leave a gap or overlap";
        EXPECT_LT(span.start, span.end);
        at = span.end;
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

} // namespace
