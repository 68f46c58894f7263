// MIDI files and songs: what a file holds (for the choice of a track or
// channel), the import of its notes as a song on the game's tick grid, and
// the export of a song's music as a one-track file. Bytes in, model out and
// back, so that the command line and the window call the same code.
#pragma once

#include "midi/midi_file.h"
#include "song/song.h"
#include "song/song_document.h"
#include "sound/game_model.h"
#include "sound/music.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// ---- What a file holds ----

struct MidiTrackInfo {
    int32_t number = 0; // 1 = the file's first track
    std::string name;
    std::vector<int32_t> channels; // 1-16, those the track's notes are on
    uint64_t notes = 0;
    int32_t lowestKey = 0;
    int32_t highestKey = 0;
    int32_t mostAtOnce = 0; // the most notes sounding together
};

struct MidiInfo {
    int32_t format = 1;
    int32_t trackCount = 0;
    MidiDivision division;
    std::vector<MidiTrackInfo> tracks; // the tracks that hold notes, in file order
    double seconds = 0;                // to the last track's end, by the tempo map
    uint32_t firstTempo = kDefaultMicrosecondsPerQuarter;
    bool tempoGiven = false; // the file sets its first tempo (else the default)
    MidiTimeSignature firstSignature;
    bool signatureGiven = false;
};

// The summary of a file's tracks. Gives nullopt and sets `error` (one line,
// without the file's name) for a file that cannot be read.
std::optional<MidiInfo> DescribeMidi(std::string_view bytes, std::string& error);

// One line for a track: `track 2 "Piano": channels 1 2, 512 notes, keys 48-84,
// at most 3 at once`; the window's choice list shows these.
std::string MidiTrackLine(const MidiTrackInfo& track);

// The lines --midi-info prints: the file, one line per track with notes, then
// the length, the first tempo and time signature. Each line ends with '\n'.
std::string FormatMidiInfo(const MidiInfo& info, const std::string& fileName);

// ---- The game's drums and General MIDI's percussion keys ----

struct GeneralMidiDrum {
    int32_t key;  // on channel 10
    int32_t drum; // the game's drum, 0-9 but 3
    const char* name;
};

// The table the import maps percussion by (keys 35 to 81).
std::span<const GeneralMidiDrum> GeneralMidiDrums();
// The game's drum for a percussion key, or -1 for a key the table lacks.
int32_t DrumOfKey(int32_t key);
// The percussion key the export writes for a drum (its inverse), or -1.
int32_t KeyOfDrum(int32_t drum);

// ---- Import ----

struct MidiImportOptions {
    enum class Voice { kHigh, kLow };
    int32_t track = 0;   // 1 and up, or 0 for every track
    int32_t channel = 0; // 1-16, or 0 for every channel but 10
    Voice voice = Voice::kHigh;
    // Ticks a quarter note of the file lasts; nullopt gives 8 (the game's q),
    // or real time for a file that counts SMPTE frames.
    std::optional<int32_t> quarterTicks;
    bool realTime = false; // the tempo map in seconds instead
    bool drums = false;    // channel 10's notes as the game's drums
    int32_t bars = 4;      // bars a module holds
};

inline constexpr int32_t kDefaultQuarterTicks = 8;
// The longest song an import makes: 24 hours of ticks.
inline constexpr uint64_t kMaxImportTicks = 1'573'042;

struct MidiImportSummary {
    uint64_t notesRead = 0;       // chosen note-ons (not percussion)
    uint64_t notesHeard = 0;      // sounding at some tick
    uint64_t hiddenByVoice = 0;   // never the highest (or lowest) key sounding
    uint64_t shorterThanTick = 0; // starting and ending on one tick: left out
    uint64_t movedByOctaves = 0;  // heard notes outside keys 36-107
    uint64_t repeatsParted = 0;   // gave their last tick to a rest before the same note
    uint64_t drumsLeftOut = 0;    // channel-10 notes of the chosen tracks, without --drums
    uint64_t drumsKept = 0;
    uint64_t drumsHidden = 0;   // under a note, or a second drum on one tick
    uint64_t drumsUnmapped = 0; // percussion keys the table lacks
    uint64_t pitchBends = 0;    // ignored
    uint64_t ticks = 0;         // the song's length
    bool realTime = false;
    bool smpte = false;
    size_t groups = 0;  // groups of bars, one song entry each
    size_t modules = 0; // different groups
};

struct MidiImport {
    SongDocument document;
    MidiImportSummary summary;
    std::string summaryText; // lines ending with '\n', for standard output or a box
};

// Makes a song of the file's chosen notes (see README, "MIDI files"). Gives
// nullopt and sets `error` (one line, without the file's name) for a file
// that cannot be read, options it does not fit, or no notes where chosen
// (naming which tracks and channels hold some).
std::optional<MidiImport> ImportMidi(std::string_view bytes, const MidiImportOptions& options,
                                     std::string& error);

// ---- Export ----

struct MidiExportOptions {
    bool asGame = false; // what the game plays of the export pasted into one object
    GameSettings game;   // its cycle and speed, as --render --as-game takes them
};

// Pulses a quarter note in an exported file; a quarter is the game's q, 8 ticks.
inline constexpr int32_t kExportPulsesPerQuarter = 96;

struct MidiExport {
    std::string bytes;
    uint64_t notes = 0;
    uint64_t drums = 0;
    uint64_t silentNotes = 0; // notes in silent slots (C!, B#), written as rests
    uint64_t ticks = 0;
    std::string summaryText; // one line ending with '\n'
};

// The song's music (as written, or as the game plays it) as a one-track MIDI
// file: notes on channel 1 with General MIDI's "Lead 1 (square)", drums on
// channel 10, 8 ticks a quarter at a tempo that makes a tick the game's
// 54.925 ms.
std::optional<MidiExport> ExportMidi(const Song& song, const std::vector<int32_t>& order,
                                     const MidiExportOptions& options, std::string& error);
