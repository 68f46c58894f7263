// Transposing the note text of a #PLAY line by semitones, so that the line
// sounds exactly as before with every note's pitch moved: the text is read
// with the game's own grammar (ReadNote), notes are rewritten as letter and
// sharp at the pitch they move to, octave marks are written where a note
// needs them (every #PLAY starts at octave 3), and every other character
// (durations, dots and triplets, rests, drums, what the game skips) stays
// where it was. A note the game leaves silent (C! and B#, unused table slots)
// stays silent: it is written as it was, at the octave it had.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct Transposition {
    // The rewritten text, when nothing was refused; otherwise the original.
    std::string text;
    // The first note that would leave octaves 1 to 6: its index in the text
    // and the index after it (its accidental included); -1 when none.
    int32_t refusedAt = -1;
    int32_t refusedEnd = -1;
    // The rewritten text would reach past the game's 255 characters, which
    // would cut events off; nothing is rewritten then either.
    bool tooLong = false;

    bool Refused() const { return refusedAt >= 0 || tooLong; }
};

// Transposes note text, the characters the game reads after "#PLAY" (a text
// without notes, or a shift of 0, comes back unchanged). Text from a line
// break on is kept as it is. Linear in the text's length.
Transposition TransposeNotes(std::string_view notes, int semitones);

// The same for a whole ZZT-OOP line: the text after the command word of a
// #PLAY line is transposed, with indices counted in the line; any other line
// comes back unchanged.
Transposition TransposePlayLine(std::string_view line, int semitones);
