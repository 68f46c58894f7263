// Transposing a song's modules, or one of them, by semitones: every #PLAY
// line is rewritten as sound/play_transpose.h does, all or nothing. The
// command line's --transpose and the window's Transpose entries both go
// through these.
#pragma once

#include "song/song.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct LinesTransposed {
    // Empty when the lines were transposed; otherwise one line naming the
    // first line and note that would leave octaves 1 to 6 (or the line that
    // would pass the game's 255 characters), and nothing was changed.
    std::string error;
    size_t changed = 0; // lines whose text changed
};

// Transposes `lines` in place, or leaves them all as they were. `where`
// names them in the error ("module 02"); lines are counted from 1.
LinesTransposed TransposeLines(std::vector<std::string>& lines, int semitones,
                               std::string_view where);

// Transposes every module of the song, or only the first numbered `module`
// (an error names a number that no module has); all or nothing.
LinesTransposed TransposeSong(Song& song, int semitones, std::optional<int32_t> module = {});

// The error's wording for a line that cannot be transposed: `where` and the
// line's number, the note by its text and column (or the 255 characters).
std::string TransposeRefusal(std::string_view where, size_t lineNumber, std::string_view line,
                             int32_t refusedAt, int32_t refusedEnd, int semitones);
