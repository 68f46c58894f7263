#include "sound/play_transpose.h"

#include "sound/play_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

struct Case {
    const char* notes;
    int semitones;
    const char* expected;
};

TEST(PlayTranspose, RewritesNotesOctaveMarksAndAccidentals) {
    const Case cases[] = {
        {"cdefgab", 1, "c#d#ff#g#a#+c"},
        {"c", 12, "+c"},
        {"c", -12, "-c"},
        {"c+c", 1, "c#+c#"},
        {"c-c", 12, "+c-c"},
        {"q.c#x1e!", 2, "q.d#x1f"},
        {"C#D", -1, "CC#"},                  // the letter's case stays
        {"c##", 1, "d+-#"},                  // the skipped "#" must not become d's sharp
        {"+++++c##", 1, "+++d-+#"},          // at octave 6 the pair goes down and up
        {"c!b#", 5, "c!b#"},                 // silent slots stay silent, at their octave
        {"+c!d", 1, "+c!d#"},                // and their octave is written for them
        {"++++c", -12, "++c"},               // octave 6 is the ceiling the game keeps to
        {"x+", 3, "x+"},                     // no notes: nothing to move
        {"w......3c tq", 7, "w......3g tq"}, // durations and skipped characters stay
        {"c", 0, "c"},
        {"c\r\nzz", 1, "c#\r\nzz"}, // past a line break the text is the game's no more
    };
    for (const Case& c : cases) {
        const Transposition t = TransposeNotes(c.notes, c.semitones);
        EXPECT_FALSE(t.Refused()) << c.notes;
        EXPECT_EQ(t.text, c.expected) << c.notes << " by " << c.semitones;
    }
}

// Notes written straight after PLAY ("#PLAY+c") keep the command a PLAY: a rewritten start
// that is a letter would join the command word ("#PLAYc"), so a space parts them. (Found by
// the fuzz target.)
TEST(PlayTranspose, NotesJoinedToPlayStayApartFromTheCommandWord) {
    struct Case {
        const char* line;
        int semitones;
        const char* expected;
    };
    const Case cases[] = {
        {"#PLAY+c", -12, "#PLAY c"},
        {"#PLAY+P5A", -8, "#PLAY P5+C#"},
        {"#PLAY c", -1, "#PLAY -b"}, // a space already parts them
        {"#PLAY+c", 1, "#PLAY+c#"},  // the mark stays first: nothing to part
    };
    for (const Case& c : cases) {
        const Transposition t = TransposePlayLine(c.line, c.semitones);
        EXPECT_FALSE(t.Refused()) << c.line;
        EXPECT_EQ(t.text, c.expected) << c.line << " by " << c.semitones;
        EXPECT_EQ(ParsePlayLine(t.text).events.size(), ParsePlayLine(c.line).events.size())
            << c.line;
    }
}

TEST(PlayTranspose, RefusesTheFirstNoteThatLeavesTheOctaves) {
    struct Refusal {
        const char* notes;
        int semitones;
        int32_t at;
        int32_t end;
    };
    const Refusal cases[] = {
        {"c+++b", 1, 4, 5},    // B6 up a semitone
        {"--c#d", -2, 2, 4},   // C#1 down a whole tone, with its sharp
        {"cc", -37, 0, 1},     // C3 three octaves down
        {"e+++c+c", 12, 4, 5}, // C6 is the first to leave; the second C clamps at 6 too
    };
    for (const Refusal& c : cases) {
        const Transposition t = TransposeNotes(c.notes, c.semitones);
        EXPECT_EQ(t.refusedAt, c.at) << c.notes;
        EXPECT_EQ(t.refusedEnd, c.end) << c.notes;
        EXPECT_EQ(t.text, c.notes) << "a refused text stays as it was";
    }
}

TEST(PlayTranspose, RefusesATextTheGameWouldCut) {
    // 100 notes after 150 spaces: as c# they would reach past the 255th character.
    const std::string notes = std::string(150, ' ') + std::string(100, 'c');
    const Transposition t = TransposeNotes(notes, 1);
    EXPECT_TRUE(t.tooLong);
    EXPECT_EQ(t.text, notes);
    // Shorter is fine, and a text already past the limit may shrink.
    EXPECT_FALSE(TransposeNotes(std::string(120, 'c'), 1).Refused());
    // Past 127 events the game keeps no more anyway: nothing heard is cut.
    EXPECT_FALSE(TransposeNotes(std::string(200, 'c'), 1).Refused());
    EXPECT_FALSE(TransposeNotes(std::string(300, 'd'), -2).Refused());
    // A cut between a note and its sharp keeps the count and the bytes but not the note:
    // c as the 255th character would become c# with its "#" the 256th. (Found by the fuzz
    // target.)
    const std::string lastNote = std::string(254, ' ') + "c";
    EXPECT_TRUE(TransposeNotes(lastNote, 1).tooLong);
    EXPECT_FALSE(TransposeNotes(std::string(253, ' ') + "c", 1).Refused());
}

TEST(PlayTranspose, WholeLinesKeepTheirCommandAndOtherLinesStay) {
    EXPECT_EQ(TransposePlayLine("#PLAY cde", 2).text, "#PLAY def#");
    EXPECT_EQ(TransposePlayLine("#play  c", 12).text, "#play  +c");
    EXPECT_EQ(TransposePlayLine("'a comment cde", 2).text, "'a comment cde");
    EXPECT_EQ(TransposePlayLine("/i", 2).text, "/i");
    const Transposition refused = TransposePlayLine("#PLAY +++b", 1);
    EXPECT_EQ(refused.refusedAt, 9);
    EXPECT_EQ(refused.text, "#PLAY +++b");
}

// --- the property: random lines sound exactly transposed ---------------------

const std::string kPool = "cdefgabCDEFGAB##!!xX0124569tsiqhwTQ..33++++----  ;zk~";

std::string RandomNotes(std::mt19937& rng) {
    std::uniform_int_distribution<int> length(0, 90);
    std::uniform_int_distribution<size_t> pick(0, kPool.size() - 1);
    std::string text;
    for (int n = length(rng); n > 0; --n) {
        text.push_back(kPool[pick(rng)]);
    }
    return text;
}

bool IsNoteCode(uint8_t code) {
    return code != kRestCode && code < kFirstDrumCode;
}
bool IsSilentSlot(uint8_t code) {
    return code % 16 == 15 || code % 16 == 12;
}
int PitchOf(uint8_t code) {
    return code / 16 * 12 + code % 16;
}
uint8_t CodeOf(int pitch) {
    return static_cast<uint8_t>(pitch / 12 * 16 + pitch % 12);
}

// The characters that are neither notes (with their accidentals) nor octave
// marks, in order: what the transposition must leave alone.
std::string OtherCharacters(std::string_view notes) {
    std::string others;
    NoteState state;
    for (int32_t i = 0; i < static_cast<int32_t>(notes.size());) {
        const NoteRead read = ReadNote(notes, i, state);
        if (read.step != NoteStep::kNote && read.step != NoteStep::kOctave) {
            others.append(notes.substr(static_cast<size_t>(i), static_cast<size_t>(read.end - i)));
        }
        i = read.end;
    }
    return others;
}

TEST(PlayTranspose, RandomLinesSoundTransposedExactly) {
    std::mt19937 rng(20240520);
    int checked = 0;
    for (int round = 0; round < 4000; ++round) {
        const std::string notes = RandomNotes(rng);
        const PlayLine before = ParsePlayLine("#PLAY " + notes);
        int low = 1000;
        int high = -1000;
        for (const SoundEvent& e : before.events) {
            if (IsNoteCode(e.code) && !IsSilentSlot(e.code)) {
                low = std::min(low, PitchOf(e.code));
                high = std::max(high, PitchOf(e.code));
            }
        }
        if (high < 0) {
            continue; // no note to move
        }
        // Octaves 1 to 6 are pitches 12 to 83.
        std::uniform_int_distribution<int> shift(12 - low, 83 - high);
        const int semitones = shift(rng);
        SCOPED_TRACE("notes \"" + notes + "\" by " + std::to_string(semitones));

        const Transposition t = TransposeNotes(notes, semitones);
        ASSERT_FALSE(t.Refused());
        const PlayLine after = ParsePlayLine("#PLAY " + t.text);
        ASSERT_EQ(after.events.size(), before.events.size());
        for (size_t k = 0; k < before.events.size(); ++k) {
            const SoundEvent e = before.events[k];
            SoundEvent expected = e;
            if (IsNoteCode(e.code) && !IsSilentSlot(e.code)) {
                expected.code = CodeOf(PitchOf(e.code) + semitones);
            }
            ASSERT_EQ(after.events[k].code, expected.code) << "event " << k;
            ASSERT_EQ(after.events[k].duration, expected.duration) << "event " << k;
        }
        EXPECT_EQ(OtherCharacters(t.text), OtherCharacters(notes));
        if (t.text.find('!') != std::string::npos) {
            EXPECT_NE(notes.find('!'), std::string::npos) << "only sharps are written";
        }

        // One semitone past the range is refused, at the first note that leaves it.
        const int past = rng() % 2 == 0 ? 84 - high : 11 - low;
        const Transposition refused = TransposeNotes(notes, past);
        ASSERT_GE(refused.refusedAt, 0);
        EXPECT_EQ(refused.text, notes);
        size_t first = 0;
        for (;; ++first) {
            ASSERT_LT(first, before.events.size());
            const uint8_t code = before.events[first].code;
            const int moved = PitchOf(code) + past;
            if (IsNoteCode(code) && !IsSilentSlot(code) && (moved < 12 || moved > 83)) {
                break;
            }
        }
        EXPECT_EQ(refused.refusedAt + 6, before.positions[first]);
        ++checked;
    }
    EXPECT_GT(checked, 2000); // the generator gives notes most of the time
}

} // namespace
