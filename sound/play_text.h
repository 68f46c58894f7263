// The note language of a ZZT-OOP "#PLAY" line, read exactly as the game
// reads it: one line's text becomes the two-byte events the game queues.
#pragma once

#include "sound/oop_words.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// What this program writes before a line's note text.
inline constexpr std::string_view kPlayPrefix = "#PLAY ";

// The game keeps at most this many characters after the command word.
inline constexpr int32_t kMaxPlayText = 255;
// A 255-byte buffer holds this many whole two-byte events.
inline constexpr int32_t kMaxPlayEvents = 127;
// The longest buffer the game queues, in bytes: a line of more than 127
// events fills it, the 255th byte being the 128th event's code.
inline constexpr int32_t kSoundBufferBytes = 255;

// One event as the game stores it.
//   code 0: a rest; 16 * octave + tone: a note (15..108, silent outside a
//   table slot); 240 + n: drum n.
struct SoundEvent {
    uint8_t code = 0;
    uint8_t duration = 0; // in sound ticks; 0 lasts 256

    bool operator==(const SoundEvent&) const = default;
};

inline constexpr uint8_t kRestCode = 0;
inline constexpr uint8_t kFirstDrumCode = 240;

// How long an event lasts, in sound ticks.
inline uint32_t EventTicks(SoundEvent event) {
    return event.duration == 0 ? 256u : event.duration;
}

// What the game makes of one line.
struct PlayLine {
    bool isPlay = false;            // the line is a #PLAY command
    int32_t textStart = -1;         // index of the first character after "PLAY"
    std::vector<SoundEvent> events; // at most kMaxPlayEvents
    std::vector<int32_t> positions; // index in the line of the letter or digit of each event
    std::vector<int32_t> ignored;   // indices of the characters the game skips
    int32_t cutFrom = -1;           // first index past the game's 255 characters, or -1
    int32_t droppedEvents = 0;      // events past the 127th, which are never played
    int32_t firstDroppedAt = -1;    // index of the first of those, or -1
    uint8_t loneCode = 0;           // the 128th event's code, kept when FillsBuffer()
    // Bytes the game queues: 2 per event, plus the 128th event's code byte
    // when there is one (then 255). That lone byte is never played but
    // counts in the queue.
    int32_t bufferBytes = 0;

    bool FillsBuffer() const { return bufferBytes == kSoundBufferBytes; }
    uint64_t Ticks() const;
    // The bytes the game queues for the line.
    std::string Bytes() const;
};

// True when the line is a "#PLAY" command: "#", then the word PLAY as the
// game reads words (optional spaces, ASCII case folded, ended by the end of
// the line or a character that cannot go on with a word). Gives the index
// after the word in `textStart`.
bool IsPlayCommand(std::string_view line, int32_t* textStart = nullptr);

// The note grammar, a step at a time: how the game reads note text, and what
// each step does to the octave and duration it keeps.
enum class NoteStep {
    kNote,    // "a" to "g", with the "#" (sharp) or "!" (flat) right after it: an event
    kRest,    // "x": an event
    kDrum,    // a digit other than 3: an event
    kLength,  // "t s i q h w": sets the duration to 1, 2, 4, 8, 16 or 32 ticks
    kScale,   // "." (dotted) or "3" (triplet): changes the duration
    kOctave,  // "+" or "-": the octave up or down, within 1 to 6
    kSkipped, // anything else, which the game passes over
};

inline constexpr bool IsNoteEvent(NoteStep step) {
    return step == NoteStep::kNote || step == NoteStep::kRest || step == NoteStep::kDrum;
}

// Every #PLAY starts at this octave and duration.
inline constexpr int kStartOctave = 3;
inline constexpr int16_t kStartDuration = 1;

// What the game keeps while it reads a line's notes. The duration is a
// signed 16-bit integer, as the game's is; an event takes its low byte.
struct NoteState {
    int octave = kStartOctave;
    int16_t duration = kStartDuration;
};

struct NoteRead {
    NoteStep step = NoteStep::kSkipped;
    int32_t end = 0;  // the index after the step (after a note's "#" or "!")
    uint8_t code = 0; // the event's code, for an event
};

// Reads the step at index `at` (below the text's size) and applies it to
// `state`.
NoteRead ReadNote(std::string_view text, int32_t at, NoteState& state);

// The duration a letter sets (upper case "T" to "W"), or -1 for another character.
int16_t LetterDuration(char upper);
// "." times 3 (in 16 bits, wrapping) and then halves toward zero; "3" divides by 3.
int16_t DottedDuration(int16_t duration);
int16_t TripletDuration(int16_t duration);

// Parses note text as the game's #PLAY hands it over (the characters after
// the command word); positions count from the start of `notes`.
PlayLine ParseNotes(std::string_view notes);

// Parses one ZZT-OOP line. A line that is not a #PLAY command gives
// isPlay == false and no events. The note text ends at a CR or LF, as the
// game's line does.
PlayLine ParsePlayLine(std::string_view line);
