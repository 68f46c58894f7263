// The note language of a ZZT-OOP "#PLAY" line, read exactly as the game
// reads it: one line's text becomes the two-byte events the game queues.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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

// The game's upper case: ASCII letters only, whatever the locale says.
inline constexpr char AsciiUpper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// An ASCII digit, whatever the locale says.
inline constexpr bool AsciiDigit(char c) {
    return c >= '0' && c <= '9';
}

// The command word of a "#" line, as typed: "#", optional spaces, then the
// ASCII letters, digits, "_" and ":" that follow. Empty for other lines.
std::string_view CommandWord(std::string_view line);

// True when a command word (as CommandWord gives it) is `name`, which is
// given in upper case. Like the game, it folds the case of ASCII letters
// only, whatever the C locale says.
bool CommandWordIs(std::string_view word, std::string_view name);

// True when the line is a "#PLAY" command: "#", optional spaces, the word
// PLAY in any case, then the end of the line or a character that cannot
// continue a word (not a letter, digit, "_" or ":"). Gives the index after
// the word in `textStart`.
bool IsPlayCommand(std::string_view line, int32_t* textStart = nullptr);

// Parses note text as the game's #PLAY hands it over (the characters after
// the command word); positions count from the start of `notes`.
PlayLine ParseNotes(std::string_view notes);

// Parses one ZZT-OOP line. A line that is not a #PLAY command gives
// isPlay == false and no events. The note text ends at a CR or LF, as the
// game's line does.
PlayLine ParsePlayLine(std::string_view line);
