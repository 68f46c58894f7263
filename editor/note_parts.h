// A sequence-list entry cut into the parts of the note language, as the
// game reads them (ReadNote, sound/play_text.h): what the list draws each in
// its own style, so that a character the game skips shows before it is
// heard.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

enum class NotePart {
    kPlain,      // the command word and the space after it; a line that is no #PLAY
    kNote,       // "a" to "g"
    kAccidental, // the "#" or "!" right after a note letter
    kOctave,     // "+" or "-"
    kDuration,   // "t s i q h w", and "." and "3" that change the duration
    kRest,       // "x"
    kDrum,       // a digit other than 3
    kSkipped,    // a character the game passes over
    kLost,       // past the game's 255 characters, or an event past its 127th: never heard
};

// True for the parts that are faults: drawn as errors.
inline constexpr bool IsNoteError(NotePart part) {
    return part == NotePart::kSkipped || part == NotePart::kLost;
}

struct NoteSpan {
    int32_t start = 0; // byte index in the line
    int32_t end = 0;   // one past the last byte
    NotePart part = NotePart::kPlain;

    bool operator==(const NoteSpan&) const = default;
};

// The spans of `line`, in order and covering it whole; neighbouring bytes
// of one part make one span. The note text ends at a CR or LF, as the
// game's line does; what follows is plain.
std::vector<NoteSpan> NoteSpans(std::string_view line);
