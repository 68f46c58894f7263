// Standard MIDI Files on bytes in memory, read and written through libsmf.
// A file becomes plain structs: its tracks with their notes at absolute
// pulses, its tempo map, its time signatures and its division.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One channel event of a track, at its absolute time.
struct MidiEvent {
    enum Kind : uint8_t {
        kNoteOn,    // velocity > 0
        kNoteOff,   // a note-off, or a note-on of velocity 0
        kPitchBend, // `key` and `velocity` hold the low and high 7 bits
        kProgram,   // `key` holds the program, 0-127
    };
    uint32_t pulse = 0;
    Kind kind = kNoteOn;
    uint8_t channel = 0; // 0-15; General MIDI's percussion channel 10 is 9
    uint8_t key = 0;
    uint8_t velocity = 0;

    bool operator==(const MidiEvent&) const = default;
};

struct MidiTrack {
    int32_t number = 0;            // 1 = the file's first track
    std::string name;              // its first track-name event, bytes as they are
    std::vector<MidiEvent> events; // in the file's order, pulses never decreasing
    uint32_t endPulse = 0;         // its end-of-track event
};

struct MidiTempo {
    uint32_t pulse = 0;
    uint32_t microsecondsPerQuarter = 500000;

    bool operator==(const MidiTempo&) const = default;
};

struct MidiTimeSignature {
    uint32_t pulse = 0;
    int32_t numerator = 4;
    int32_t denominator = 4; // a power of two

    bool operator==(const MidiTimeSignature&) const = default;
};

// How a file counts time: pulses a quarter note, or SMPTE frames a second
// and pulses a frame (then tempo events mean nothing).
struct MidiDivision {
    int32_t pulsesPerQuarter = 96; // 0 for SMPTE time
    int32_t framesPerSecond = 0;   // 24, 25, 29 (29.97, drop-frame) or 30
    int32_t pulsesPerFrame = 0;

    bool Smpte() const { return pulsesPerQuarter == 0; }
};

// Default tempo and time signature, before a file sets its own.
inline constexpr uint32_t kDefaultMicrosecondsPerQuarter = 500000;

struct MidiFile {
    int32_t format = 1; // 0 or 1
    MidiDivision division;
    std::vector<MidiTrack> tracks;
    // From every track, in time order (at one pulse, the last one read wins);
    // malformed ones (a tempo of 0, a time signature of 0 beats) are left out.
    std::vector<MidiTempo> tempos;
    std::vector<MidiTimeSignature> timeSignatures;
    uint32_t pitchBends = 0; // pitch-bend events, in all tracks
};

// What a file may hold at most: more is refused before anything is built.
inline constexpr size_t kMaxMidiFileBytes = size_t{32} << 20;
inline constexpr uint64_t kMaxMidiEvents = 2'000'000;
inline constexpr uint32_t kMaxMidiPulse = 0x7FFFFFFF;

// Reads a Standard MIDI File of format 0 or 1. On failure gives nullopt and
// sets `error` to one line naming the problem with its track or byte offset
// (the caller adds the file's name). The bytes are checked chunk by chunk and
// event by event for their framing before libsmf reads them, since libsmf
// cuts a track short or stops the program on some broken files: nothing is
// reserved from a length field, and libsmf's own messages never reach the
// terminal.
std::optional<MidiFile> ReadMidiFile(std::string_view bytes, std::string& error);

// The bytes of a file with the given tracks (format 0 for one track, else
// 1), written by libsmf's writer. Tempos and time signatures go into the
// first track, each track's name as its first event. Gives nullopt and sets
// `error` when libsmf cannot write it.
std::optional<std::string> WriteMidiFile(const MidiFile& file, std::string& error);
