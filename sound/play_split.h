// Splitting the note text of one #PLAY line into shorter #PLAY lines that
// sound exactly like it. Each #PLAY starts afresh at octave 3 and duration 1
// tick, so every piece but the first restates the octave (with "+" or "-")
// and the duration (with a letter and "." / "3") that the original had at the
// split, where the piece needs them.
#pragma once

#include "sound/play_text.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Note characters per line that ZZT's editor takes after "#play " (42 in all)
// and that music files hold per note line.
inline constexpr int32_t kEditorNoteChars = 36;

// Every note text can be split into pieces of this many characters: the
// longest restatement (3 octave signs and 28 duration characters) plus a note
// with its accidental.
inline constexpr int32_t kMinSplitChars = 33;

struct PlaySplitLimits {
    int32_t maxChars = kEditorNoteChars; // characters per piece, at least 1
    int32_t maxEvents = kMaxPlayEvents;  // events per piece, 1 to 127
    bool noLeadingSemicolon = false;     // no piece starts with ";" (music files)
};

struct PlaySplit {
    // Each piece is a note text to be written as "#PLAY " + piece. Played one
    // after another they give exactly the events of "#PLAY " + notes.
    std::vector<std::string> pieces;
    // The original loses characters past the game's 255 (counted from the
    // space after PLAY) or past a line break, and events past the 127th; the
    // pieces give what the game keeps. These say how much was lost.
    int32_t cutChars = 0;
    int32_t droppedEvents = 0;
    // Non-empty when the limits cannot be met (only possible with maxChars
    // below kMinSplitChars); the pieces are then empty.
    std::string error;
};

// Splits the text that follows "#PLAY " in a line. A text that fits the
// limits whole, loses nothing to the game's limits and does not start with a
// forbidden ";" comes back unchanged as the only piece. Otherwise the pieces
// hold the original characters in order (less those whose only effect is on
// the state a piece restates), split only where the events stay the same: a
// note is never parted from its "#" or "!". A text without events that needs
// splitting gives no pieces. Linear in the text's length.
PlaySplit SplitPlayNotes(std::string_view notes, const PlaySplitLimits& limits = {});

// The same for a whole ZZT-OOP line: the text the game reads after the
// command word (less one separating space). A line that is not a #PLAY
// command gives no pieces.
PlaySplit SplitPlayLine(std::string_view line, const PlaySplitLimits& limits = {});

// The running duration after the duration characters of `text` ("t s i q h w"
// set it, "." and "3" change it), from the start value of 1, counted in 16
// bits as the game counts it; other characters are skipped.
int16_t RunningDuration(std::string_view text);
