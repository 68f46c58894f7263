/*
 * Turns a MIDI file into a song of #PLAY lines and a song into a MIDI file, and describes what a
 * MIDI file holds. An import pairs note-ons with their ends, rounds pulses to ticks, picks the one
 * key heard at each tick, fits drums into the gaps, and cuts the events into groups of bars, equal
 * groups sharing a module. The voice must be settled before the drums, which take only ticks it
 * leaves free, and the end tick before the cuts. Failures come back as an empty optional with a
 * message in `error`.
 */
#include "convert/midi_songs.h"

#include "song/song_file.h"
#include "sound/line_report.h"
#include "sound/play_as_game.h"
#include "sound/play_split.h"
#include "sound/play_text.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <tuple>

namespace {

// ---- Time ----

// The game's timer as the import counts it: 1193182 / 65536 ticks a second.
constexpr uint64_t kTimerHz = 1193182;
// A second holds about 18.2 ticks, so one tick lasts about 55 milliseconds.
constexpr uint64_t kTimerDivisor = 65536;

using Wide = unsigned __int128;

// Rounds to the nearest whole number, halves upward: 7 / 2 gives (14 + 2) / 4 = 4, and 5 / 4 gives
// (10 + 4) / 8 = 1. The denominator must not be 0. The 128-bit type leaves room for the doubling.
uint64_t RoundedRatio(Wide numerator, Wide denominator) {
    return static_cast<uint64_t>((2 * numerator + denominator) / (2 * denominator));
}

// Where a file's pulses fall on the game's ticks. Every pulse is rounded
// on its own from its exact time, so rounding never adds up along a song.
class TickClock {
public:
    // Cuts the file into stretches of one tempo, each with the time summed up before it. With
    // 500000 until pulse 480 and 400000 after, the segments are {0, 0, 500000} and {480,
    // 240000000, 400000}. The tempos must come in pulse order, because the subtraction below is
    // unsigned. A file in SMPTE frames is put in real time whatever the caller asked.
    TickClock(const MidiFile& file, bool realTime, int32_t quarterTicks)
        : division_(file.division), realTime_(realTime || file.division.Smpte()),
          quarterTicks_(quarterTicks) {
        uint32_t tempo = kDefaultMicrosecondsPerQuarter;
        uint32_t from = 0;
        uint64_t sum = 0;
        segments_.push_back({0, 0, tempo});
        for (const MidiTempo& change : file.tempos) {
            sum += static_cast<uint64_t>(change.pulse - from) * tempo;
            from = change.pulse;
            tempo = change.microsecondsPerQuarter;
            // A change at pulse 0 replaces the first segment's tempo instead of adding an empty
            // segment; of several there, the last one wins.
            if (change.pulse == 0) {
                segments_.back().tempo = tempo;
            } else {
                segments_.push_back({from, sum, tempo});
            }
        }
    }

    bool RealTime() const { return realTime_; }

    // Three ways to a tick: SMPTE pulses are fractions of a frame, the grid gives each quarter a
    // fixed number of ticks whatever the tempo, and real time follows the tempos. On a grid of 8
    // ticks a quarter with 480 pulses a quarter, pulse 300 falls on tick 5. In real time at a
    // steady 500000, pulse 960 is one second in, 18.2 ticks, so tick 18.
    uint64_t TickOf(uint32_t pulse) const {
        if (division_.Smpte()) {
            // 29 stands for 30000 / 1001 frames a second, about 29.97, kept as a fraction so that
            // the ratio stays exact until it is rounded.
            const bool dropFrame = division_.framesPerSecond == 29;
            const Wide numerator = Wide{pulse} * kTimerHz * (dropFrame ? 1001 : 1);
            const Wide denominator =
                Wide{kTimerDivisor} * static_cast<uint64_t>(division_.pulsesPerFrame) *
                (dropFrame ? 30000 : static_cast<uint64_t>(division_.framesPerSecond));
            return RoundedRatio(numerator, denominator);
        }
        const auto ppq = static_cast<uint64_t>(division_.pulsesPerQuarter);
        if (!realTime_) {
            return RoundedRatio(Wide{pulse} * static_cast<uint64_t>(quarterTicks_), ppq);
        }
        // Microseconds times pulses a quarter, exact.
        return RoundedRatio(Wide{QuarterMicroseconds(pulse)} * kTimerHz,
                            Wide{ppq} * 1'000'000 * kTimerDivisor);
    }

    // The time by the file's own tempos or frames, not rounded to ticks; a clock on the grid gives
    // the same answer here as one in real time.
    double Seconds(uint32_t pulse) const {
        if (division_.Smpte()) {
            const double fps =
                division_.framesPerSecond == 29 ? 30000.0 / 1001.0 : division_.framesPerSecond;
            return pulse / (fps * division_.pulsesPerFrame);
        }
        return static_cast<double>(QuarterMicroseconds(pulse)) / 1e6 / division_.pulsesPerQuarter;
    }

private:
    struct Segment {
        uint32_t pulse;
        uint64_t sum; // pulses times microseconds a quarter, before the segment
        uint32_t tempo;
    };

    // Finds the first segment that starts after the pulse and steps back one, which works for any
    // pulse because the first segment starts at 0. With the tempos 500000 and, from pulse 480,
    // 400000, pulse 720 gives 240000000 + 240 * 400000 = 336000000; at 480 pulses a quarter that
    // is 0.7 seconds.
    uint64_t QuarterMicroseconds(uint32_t pulse) const {
        auto after = std::upper_bound(segments_.begin(), segments_.end(), pulse,
                                      [](uint32_t p, const Segment& s) { return p < s.pulse; });
        const Segment& segment = *(after - 1);
        return segment.sum + static_cast<uint64_t>(pulse - segment.pulse) * segment.tempo;
    }

    MidiDivision division_;
    bool realTime_;
    int32_t quarterTicks_;
    std::vector<Segment> segments_;
};

// Looks at tracks without notes too, so a tempo track that outlasts the music sets the length.
uint32_t LastPulse(const MidiFile& file) {
    uint32_t last = 0;
    for (const MidiTrack& track : file.tracks) {
        last = std::max(last, track.endPulse);
    }
    return last;
}

// ---- Notes ----

constexpr uint8_t kPercussion = 9; // channel 10

// Times are in ticks, and the end is not part of the note. ImportMidi keeps only notes whose end
// lies after their start, which Voice needs to put each one in its set before taking it out.
struct Note {
    uint64_t start;
    uint64_t end;
    uint32_t order; // in reading order, for ties
    uint8_t key;
};

// Calls `take(channel, key, startPulse, endPulse)` for each note of the
// track: from its note-on to its note-off, or to the next note-on of the
// same key on that channel, or to the track's end.
template <typename Take> void PairNotes(const MidiTrack& track, Take take) {
    // The start pulse of the note open on each channel and key, or -1 for none; 64 bits hold every
    // 32-bit pulse beside the -1.
    std::array<int64_t, 16 * 128> open;
    open.fill(-1);
    for (const MidiEvent& event : track.events) {
        if (event.kind != MidiEvent::kNoteOn && event.kind != MidiEvent::kNoteOff) {
            continue;
        }
        int64_t& start = open[event.channel * 128 + (event.key & 0x7F)];
        // Both kinds of event first end the open note, so a second note-on closes the first where
        // it starts itself. A note-off with nothing open does nothing.
        if (start >= 0) {
            take(event.channel, event.key, static_cast<uint32_t>(start), event.pulse);
            start = -1;
        }
        if (event.kind == MidiEvent::kNoteOn) {
            start = event.pulse;
        }
    }
    // Notes without a note-off end with the track; the maximum keeps the end from falling before
    // the start.
    for (size_t i = 0; i < open.size(); ++i) {
        if (open[i] >= 0) {
            take(static_cast<uint8_t>(i / 128), static_cast<uint8_t>(i % 128),
                 static_cast<uint32_t>(open[i]),
                 std::max(track.endPulse, static_cast<uint32_t>(open[i])));
        }
    }
}

// ---- The game's drums ----

constexpr GeneralMidiDrum kDrums[] = {
    {35, 9, "Acoustic Bass Drum"},
    {36, 9, "Bass Drum 1"},
    {37, 5, "Side Stick"},
    {38, 4, "Acoustic Snare"},
    {39, 6, "Hand Clap"},
    {40, 6, "Electric Snare"},
    {41, 7, "Low Floor Tom"},
    {42, 0, "Closed Hi-Hat"},
    {43, 7, "High Floor Tom"},
    {44, 0, "Pedal Hi-Hat"},
    {45, 7, "Low Tom"},
    {46, 2, "Open Hi-Hat"},
    {47, 7, "Low-Mid Tom"},
    {48, 1, "Hi-Mid Tom"},
    {49, 2, "Crash Cymbal 1"},
    {50, 1, "High Tom"},
    {51, 2, "Ride Cymbal 1"},
    {52, 2, "Chinese Cymbal"},
    {53, 2, "Ride Bell"},
    {54, 0, "Tambourine"},
    {55, 2, "Splash Cymbal"},
    {56, 2, "Cowbell"},
    {57, 2, "Crash Cymbal 2"},
    {58, 8, "Vibraslap"},
    {59, 2, "Ride Cymbal 2"},
    {60, 5, "Hi Bongo"},
    {61, 8, "Low Bongo"},
    {62, 5, "Mute Hi Conga"},
    {63, 5, "Open Hi Conga"},
    {64, 8, "Low Conga"},
    {65, 1, "High Timbale"},
    {66, 7, "Low Timbale"},
    {67, 2, "High Agogo"},
    {68, 2, "Low Agogo"},
    {69, 0, "Cabasa"},
    {70, 0, "Maracas"},
    {71, 1, "Short Whistle"},
    {72, 1, "Long Whistle"},
    {73, 4, "Short Guiro"},
    {74, 4, "Long Guiro"},
    {75, 5, "Claves"},
    {76, 5, "Hi Wood Block"},
    {77, 8, "Low Wood Block"},
    {78, 1, "Mute Cuica"},
    {79, 1, "Open Cuica"},
    {80, 0, "Mute Triangle"},
    {81, 0, "Open Triangle"},
};

// The key each drum is written as: the first of its kind in the table.
constexpr int32_t kKeyOfDrum[10] = {42, 50, 56, -1, 38, 76, 40, 45, 77, 36};

// Which drum is kept when several fall on one tick: the bass drum first,
// then snares, toms, woodblocks, cymbals, hats.
constexpr int32_t kDrumRank[10] = {0, 4, 1, -1, 7, 3, 6, 5, 2, 8};

// ---- The voice ----

struct Segment {
    // `end` equals `start` from the time Voice adds the segment until the next change closes it.
    uint64_t start;
    uint64_t end;
    uint32_t note; // index into the notes
    bool attack;   // starts where its note starts
    uint8_t code = 0;
};

// At every tick the highest key sounding (or the lowest) is heard; among
// notes of one key, the one that started last.
std::vector<Segment> Voice(const std::vector<Note>& notes, bool high) {
    struct Boundary {
        uint64_t tick;
        bool starts;
        uint32_t note;
    };
    std::vector<Boundary> boundaries;
    boundaries.reserve(notes.size() * 2);
    // Each note gives one boundary where it starts and one where it ends, so the choice is made
    // again only where the set of sounding notes changes.
    for (uint32_t i = 0; i < notes.size(); ++i) {
        boundaries.push_back({notes[i].start, true, i});
        boundaries.push_back({notes[i].end, false, i});
    }
    std::sort(boundaries.begin(), boundaries.end(), [](const Boundary& a, const Boundary& b) {
        return a.tick != b.tick ? a.tick < b.tick : (!a.starts && b.starts);
    });
    using Rank = std::tuple<int, uint64_t, uint32_t>;
    // The set is sorted by rank, so its last element is the note to hear.
    std::set<Rank> sounding;
    auto rankOf = [&](uint32_t i) {
        const Note& n = notes[i];
        // For the lowest voice the key is turned round: key 40 ranks 87, above key 60 with 67.
        // Start and order settle equal keys, and the order makes each rank unique, so erasing
        // takes out exactly the note that ends.
        return Rank{high ? n.key : 127 - n.key, n.start, n.order};
    };
    std::vector<Segment> segments;
    int64_t current = -1;
    for (size_t b = 0; b < boundaries.size();) {
        const uint64_t tick = boundaries[b].tick;
        // Applies all changes of a tick before choosing. Otherwise one note ending as another
        // starts could leave a segment of no length between them.
        for (; b < boundaries.size() && boundaries[b].tick == tick; ++b) {
            if (boundaries[b].starts) {
                sounding.insert(rankOf(boundaries[b].note));
            } else {
                sounding.erase(rankOf(boundaries[b].note));
            }
        }
        const int64_t heard =
            sounding.empty() ? int64_t{-1} : int64_t{std::get<2>(*sounding.rbegin())};
        // `order` is the note's index: the notes are numbered as they are kept.
        if (heard == current) {
            continue;
        }
        // The last segment belongs to the note heard until now, so it ends here. The final
        // boundary empties the set, which closes the last segment too.
        if (current >= 0) {
            segments.back().end = tick;
        }
        // A note covered for a while comes back as a new segment without an attack. With the
        // highest key heard, key 60 on ticks 0-10 and key 72 on ticks 4-6 give 60 on 0-4, 72 on
        // 4-6, and 60 again on 6-10, where `attack` is false.
        if (heard >= 0) {
            const auto index = static_cast<uint32_t>(heard);
            segments.push_back({tick, tick, index, notes[index].start == tick});
        }
        current = heard;
    }
    return segments;
}

// ---- Writing notes ----

// Duration spellings: for each duration the game can hold in one event
// (1-255 ticks), its shortest spelling, if it has one of at most 3
// characters, or one of the long whole-note chains.
class Spellings {
public:
    // Tries 45 strings: seven for each of the six letters (alone, with one mark, with two) and
    // three longer chains. RunningDuration tells what each is worth, and those outside 1-255 are
    // dropped. The tables are planned last, because they draw on the finished list of values.
    Spellings() {
        const char* letters = "tsiqhw";
        std::vector<std::string> strings;
        for (const char* l = letters; *l != '\0'; ++l) {
            const std::string one(1, *l);
            strings.push_back(one);
            for (const char* a : {".", "3"}) {
                strings.push_back(one + a);
                for (const char* b : {".", "3"}) {
                    strings.push_back(one + a + b);
                }
            }
        }
        strings.push_back("w...");
        strings.push_back("w....");
        strings.push_back("w.....");
        for (const std::string& s : strings) {
            const int16_t value = RunningDuration(s);
            if (value < 1 || value > 255) {
                continue;
            }
            // A shorter spelling replaces a longer one, and between equal lengths the first one
            // found stays. The value itself is listed once, when it gets its first spelling.
            if (spelling_[value].empty() || s.size() < spelling_[value].size()) {
                if (spelling_[value].empty()) {
                    values_.push_back(value);
                }
                spelling_[value] = s;
            }
        }
        // Pieces takes the last value as the longest, and Plan stops at the first value that is
        // too long, so both need ascending order.
        std::sort(values_.begin(), values_.end());
        // A natural note, a rest or a drum takes one character and a sharp takes two, so each has
        // its own table.
        for (int charsPerNote = 1; charsPerNote <= 2; ++charsPerNote) {
            Plan(charsPerNote);
        }
    }

    // The text is empty for a duration without a spelling; the durations Pieces picks come from
    // the values that have one.
    const std::string& Of(int32_t value) const { return spelling_[value]; }

    // Splits `length` ticks into pieces, each one event, given the running
    // duration before them; the fewest characters in all.
    void Pieces(uint64_t length, int32_t running, int32_t charsPerNote,
                std::vector<int32_t>& pieces) const {
        pieces.clear();
        const int32_t longest = values_.back();
        // Lengths beyond the table lose the longest piece until the rest fits it. The running
        // duration goes along, so that the plan starts from what the text will then have in force.
        while (length > kPlanned) {
            pieces.push_back(longest);
            running = longest;
            length -= static_cast<uint64_t>(longest);
        }
        const Table& table = tables_[charsPerNote - 1];
        auto r = static_cast<size_t>(length);
        while (r > 0) {
            // The table already holds the best first piece for what is left, so the walk only
            // follows it. `running` must be 1-255: the column for 0 is not planned.
            const int32_t piece = table.choice[r][static_cast<size_t>(running)];
            pieces.push_back(piece);
            running = piece;
            r -= static_cast<size_t>(piece);
        }
    }

private:
    static constexpr size_t kPlanned = 512;
    // Both are indexed by the ticks left and then by the running duration: the fewest characters
    // that write those ticks, and the first piece of that writing.
    struct Table {
        std::vector<std::array<int32_t, 256>> cost;
        std::vector<std::array<int32_t, 256>> choice;
    };

    // Fills the rows from short to long, since each cost is one piece plus the cost of a shorter
    // remainder, with that piece as its running duration. Row 0 stays at zero, as nothing is left
    // to write.
    void Plan(int32_t charsPerNote) {
        Table& table = tables_[charsPerNote - 1];
        table.cost.assign(kPlanned + 1, {});
        table.choice.assign(kPlanned + 1, {});
        for (size_t r = 1; r <= kPlanned; ++r) {
            for (int32_t running = 1; running < 256; ++running) {
                int32_t best = INT32_MAX;
                int32_t bestPiece = 1;
                for (int32_t piece : values_) {
                    if (static_cast<size_t>(piece) > r) {
                        break;
                    }
                    // A piece of the running duration costs only its note. For a sharp, going on
                    // in the same duration costs 2 characters, while changing to one spelled with
                    // a single letter costs 3.
                    const int32_t change =
                        piece == running ? 0 : static_cast<int32_t>(spelling_[piece].size());
                    const int32_t cost =
                        change + charsPerNote + table.cost[r - static_cast<size_t>(piece)][piece];
                    // Ties go to the longer piece: fewer, longer notes read better.
                    if (cost <= best) {
                        best = cost;
                        bestPiece = piece;
                    }
                }
                table.cost[r][running] = best;
                table.choice[r][running] = bestPiece;
            }
        }
    }

    std::array<std::string, 256> spelling_;
    std::vector<int32_t> values_;
    Table tables_[2];
};

// Built at the first call and then kept, since planning goes through 512 lengths, 255 running
// durations and the fitting values, twice. The four tables take about 2 MB.
const Spellings& TheSpellings() {
    static const Spellings spellings;
    return spellings;
}

// One event of the song: a note, drum or rest code held for `ticks`.
struct Played {
    uint64_t start;
    uint64_t ticks;
    uint8_t code;
};

constexpr const char* kToneNames[12] = {"c",  "c#", "d",  "d#", "e",  "f",
                                        "f#", "g",  "g#", "a",  "a#", "b"};

// The note text of one group of bars, from a #PLAY's own start (octave 3,
// duration 1).
std::string NoteText(const std::vector<Played>& events) {
    const Spellings& spellings = TheSpellings();
    std::string text;
    int32_t octave = 3;
    int32_t running = 1;
    std::vector<int32_t> pieces;
    for (const Played& event : events) {
        // A drum is struck in its first piece only, so its further pieces are rests, as they are
        // for a rest itself. A tone sets both texts below.
        std::string note = "x";
        std::string rest = "x";
        if (event.code >= kFirstDrumCode) {
            note = std::string(1, static_cast<char>('0' + event.code - kFirstDrumCode));
        } else if (event.code != kRestCode) {
            // A tone's code is its octave times 16 plus its place in kToneNames: 65 is octave 4
            // and tone 1, written "+c#" when the octave was 3. The octave stays in force
            // afterwards, so only changes are written.
            const int32_t wanted = event.code / 16;
            for (; octave < wanted; ++octave) {
                text += '+';
            }
            for (; octave > wanted; --octave) {
                text += '-';
            }
            note = kToneNames[event.code % 16];
            rest = note; // a longer note goes on as the same note, which the game holds
        }
        spellings.Pieces(event.ticks, running, static_cast<int32_t>(note.size()), pieces);
        for (size_t i = 0; i < pieces.size(); ++i) {
            // A duration also stays in force, so it is written only when it changes; this is the
            // saving that Pieces counts on.
            if (pieces[i] != running) {
                text += spellings.Of(pieces[i]);
                running = pieces[i];
            }
            text += i == 0 ? note : rest;
        }
    }
    return text;
}

// Puts commas in from the right, so the places still to come don't shift: 1234567 becomes 1234,567
// and then 1,234,567.
std::string Thousands(uint64_t n) {
    std::string digits = std::to_string(n);
    for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3) {
        digits.insert(static_cast<size_t>(i), ",");
    }
    return digits;
}

std::string Count(uint64_t n, const char* one, const char* many) {
    return Thousands(n) + " " + (n == 1 ? one : many);
}

// From a minute up it adds minutes and seconds cut to whole seconds: 75.99 gives "75.99 s (1:15)".
std::string SecondsText(double seconds) {
    char text[64];
    const auto whole = static_cast<long>(seconds);
    if (seconds >= 60.0) {
        std::snprintf(text, sizeof text, "%.2f s (%ld:%02ld)", seconds, whole / 60, whole % 60);
    } else {
        std::snprintf(text, sizeof text, "%.2f s", seconds);
    }
    return text;
}

std::string ChannelList(const std::vector<int32_t>& channels) {
    std::string text = channels.size() == 1 ? "channel" : "channels";
    for (int32_t channel : channels) {
        text += " " + std::to_string(channel);
    }
    return text;
}

// "track 3 holds no notes on channel 5" and what the file holds instead.
std::string NothingChosen(const MidiImportOptions& options, const MidiFile& file) {
    std::string what =
        options.track > 0 ? "track " + std::to_string(options.track) : std::string("the file");
    // A track number past the file's last gets its own message, because "holds no notes" would
    // suggest that the track exists.
    if (options.track > static_cast<int32_t>(file.tracks.size())) {
        return "the file has " + Count(file.tracks.size(), "track", "tracks") + ", not " +
               std::to_string(options.track);
    }
    what += " holds no notes";
    if (options.channel > 0) {
        what += " on channel " + std::to_string(options.channel);
    } else if (!options.drums) {
        // Reached with no channel chosen, so a file of nothing but percussion learns here which
        // option brings it in.
        what += " outside channel 10 (percussion; --drums imports it)";
    }
    std::vector<std::string> held;
    // Lists every track with a note-on, whatever track or channel was asked for, so the message
    // shows what could be chosen instead. At most 16 are named and the others counted.
    for (const MidiTrack& track : file.tracks) {
        std::array<bool, 16> used{};
        bool any = false;
        for (const MidiEvent& event : track.events) {
            if (event.kind == MidiEvent::kNoteOn) {
                used[event.channel] = true;
                any = true;
            }
        }
        if (!any) {
            continue;
        }
        std::vector<int32_t> channels;
        for (int32_t c = 0; c < 16; ++c) {
            if (used[static_cast<size_t>(c)]) {
                channels.push_back(c + 1);
            }
        }
        held.push_back("track " + std::to_string(track.number) + " (" + ChannelList(channels) +
                       ")");
    }
    if (held.empty()) {
        return what + "; the file holds no notes at all";
    }
    what += "; notes are on ";
    for (size_t i = 0; i < held.size() && i < 16; ++i) {
        what += (i > 0 ? ", " : "") + held[i];
    }
    if (held.size() > 16) {
        what += " and " + Count(held.size() - 16, "more track", "more tracks");
    }
    return what;
}

// Where each group of bars starts, in ticks, from 0 up to (not including)
// `endTick`: bars from the time signatures (4/4 until the first), a new
// signature starting a new bar where it stands.
std::optional<std::vector<uint64_t>> GroupStarts(const MidiFile& file, const TickClock& clock,
                                                 int32_t bars, uint64_t endTick,
                                                 std::string& error) {
    std::vector<MidiTimeSignature> signatures = file.timeSignatures;
    // Makes sure that the first signature stands at pulse 0, since the walk below takes its first
    // bar length from it.
    if (signatures.empty() || signatures.front().pulse != 0) {
        signatures.insert(signatures.begin(), MidiTimeSignature{});
    }
    auto barOf = [&](const MidiTimeSignature& s) -> uint64_t {
        if (file.division.Smpte()) {
            // No quarter notes to count: a bar of 4/4 at 120 a minute, 2 seconds.
            const uint64_t frames = file.division.framesPerSecond == 29
                                        ? 30
                                        : static_cast<uint64_t>(file.division.framesPerSecond);
            return 2 * frames * static_cast<uint64_t>(file.division.pulsesPerFrame);
        }
        // A 6/8 bar at 480 pulses a quarter is 6 * 4 * 480 / 8 = 1440 pulses. The minimum of 1
        // keeps the walk moving when the division comes to 0.
        const uint64_t pulses = static_cast<uint64_t>(s.numerator) * 4 *
                                static_cast<uint64_t>(file.division.pulsesPerQuarter) /
                                static_cast<uint64_t>(s.denominator);
        return std::max<uint64_t>(pulses, 1);
    };
    constexpr size_t kMostGroups = 1'000'000;
    std::vector<uint64_t> starts = {0};
    uint64_t barPulses = barOf(signatures[0]);
    size_t next = 1;
    uint64_t at = 0;
    int32_t inGroup = 0;
    for (;;) {
        uint64_t barEnd = at + barPulses;
        // A signature inside the bar cuts it short: with bars of 1920 pulses and a new signature
        // at 2400, the second bar runs from 1920 to 2400 instead of 3840. The `at + 1` moves the
        // walk on even when several signatures stand at one pulse.
        if (next < signatures.size() && signatures[next].pulse <= barEnd) {
            barEnd = std::max<uint64_t>(signatures[next].pulse, at + 1);
            barPulses = barOf(signatures[next]);
            ++next;
        }
        at = barEnd;
        // Tested while `at` still has 64 bits, before it is narrowed for the clock.
        if (at > kMaxMidiPulse) {
            break;
        }
        const uint64_t tick = clock.TickOf(static_cast<uint32_t>(at));
        if (tick >= endTick) {
            break;
        }
        // A bar cut short counts as a whole one, and a new signature does not start a new group by
        // itself.
        if (++inGroup < bars) {
            continue;
        }
        inGroup = 0;
        // Very short bars can round to the tick of the last start. Skipping those keeps the starts
        // strictly rising, so no group is empty.
        if (tick > starts.back()) {
            starts.push_back(tick);
        }
        if (starts.size() > kMostGroups) {
            error = "its bars are so short that the song would take more than " +
                    Thousands(kMostGroups) + " groups of " + std::to_string(bars) + " bars";
            return std::nullopt;
        }
    }
    return starts;
}

} // namespace

// ---- What a file holds ----

std::optional<MidiInfo> DescribeMidi(std::string_view bytes, std::string& error) {
    std::optional<MidiFile> file = ReadMidiFile(bytes, error);
    if (!file) {
        return std::nullopt;
    }
    MidiInfo info;
    info.format = file->format;
    info.trackCount = static_cast<int32_t>(file->tracks.size());
    info.division = file->division;
    for (const MidiTrack& track : file->tracks) {
        MidiTrackInfo summary;
        summary.number = track.number;
        summary.name = track.name;
        std::array<bool, 16> used{};
        // The keys now sounding, by channel and key, so one key on two channels counts as two at
        // once.
        std::array<bool, 16 * 128> open{};
        int32_t sounding = 0;
        int32_t lowest = 127;
        int32_t highest = 0;
        for (const MidiEvent& event : track.events) {
            const size_t slot = event.channel * 128u + (event.key & 0x7Fu);
            if (event.kind == MidiEvent::kNoteOn) {
                ++summary.notes;
                used[event.channel] = true;
                lowest = std::min<int32_t>(lowest, event.key);
                highest = std::max<int32_t>(highest, event.key);
                // A second note-on of a key still open is one more note but not one more at once:
                // key 60 twice and then key 64 make 3 notes, at most 2 at once.
                if (!open[slot]) {
                    open[slot] = true;
                    summary.mostAtOnce = std::max(summary.mostAtOnce, ++sounding);
                }
            } else if (event.kind == MidiEvent::kNoteOff && open[slot]) {
                open[slot] = false;
                --sounding;
            }
        }
        // Tracks without notes are left out of the list, though `trackCount` has counted them.
        if (summary.notes == 0) {
            continue;
        }
        for (int32_t c = 0; c < 16; ++c) {
            if (used[static_cast<size_t>(c)]) {
                summary.channels.push_back(c + 1);
            }
        }
        summary.lowestKey = lowest;
        summary.highestKey = highest;
        info.tracks.push_back(std::move(summary));
    }
    const TickClock clock(*file, true, kDefaultQuarterTicks);
    info.seconds = clock.Seconds(LastPulse(*file));
    // Only a tempo at pulse 0 is the one the file starts with; otherwise the default stays and is
    // told as such. The time signature follows the same rule.
    if (!file->tempos.empty() && file->tempos.front().pulse == 0) {
        info.firstTempo = file->tempos.front().microsecondsPerQuarter;
        info.tempoGiven = true;
    }
    if (!file->timeSignatures.empty() && file->timeSignatures.front().pulse == 0) {
        info.firstSignature = file->timeSignatures.front();
        info.signatureGiven = true;
    }
    return info;
}

std::string MidiTrackLine(const MidiTrackInfo& track) {
    std::string line = "track " + std::to_string(track.number);
    if (!track.name.empty()) {
        line += " \"" + track.name + "\"";
    }
    line += ": " + ChannelList(track.channels) + ", " + Count(track.notes, "note", "notes") +
            ", keys " + std::to_string(track.lowestKey) + "-" + std::to_string(track.highestKey) +
            ", at most " + std::to_string(track.mostAtOnce) + " at once";
    return line;
}

std::string FormatMidiInfo(const MidiInfo& info, const std::string& fileName) {
    std::string text = fileName + ": format " + std::to_string(info.format) + ", " +
                       Count(static_cast<uint64_t>(info.trackCount), "track", "tracks") + ", ";
    if (info.division.Smpte()) {
        text +=
            std::to_string(info.division.pulsesPerFrame) + " pulses a frame at " +
            (info.division.framesPerSecond == 29 ? std::string("29.97")
                                                 : std::to_string(info.division.framesPerSecond)) +
            " SMPTE frames a second\n";
    } else {
        text += std::to_string(info.division.pulsesPerQuarter) + " pulses a quarter note\n";
    }
    for (const MidiTrackInfo& track : info.tracks) {
        text += "  " + MidiTrackLine(track) + "\n";
    }
    if (info.tracks.empty()) {
        text += "  no track holds notes\n";
    }
    char tempo[96];
    // Beats a minute are 60 million over the microseconds of a quarter, so 500000 gives 120.00.
    std::snprintf(tempo, sizeof tempo, "%.2f a minute (%u microseconds a quarter note%s)",
                  60e6 / info.firstTempo, info.firstTempo, info.tempoGiven ? "" : ", the default");
    text += "length " + SecondsText(info.seconds);
    if (!info.division.Smpte()) {
        text += ", first tempo " + std::string(tempo);
    }
    text += ", time signature " + std::to_string(info.firstSignature.numerator) + "/" +
            std::to_string(info.firstSignature.denominator) +
            (info.signatureGiven ? "" : " (none given)") + "\n";
    return text;
}

// ---- Drums ----

std::span<const GeneralMidiDrum> GeneralMidiDrums() {
    return kDrums;
}

// Gives -1 for a key outside the table, which the import counts as unmapped.
int32_t DrumOfKey(int32_t key) {
    for (const GeneralMidiDrum& drum : kDrums) {
        if (drum.key == key) {
            return drum.drum;
        }
    }
    return -1;
}

// Not a full inverse of DrumOfKey, since several keys share a drum: key 35 gives drum 9, which
// gives back key 36. Drum 3 has no key, so it gives -1 like a number outside 0-9.
int32_t KeyOfDrum(int32_t drum) {
    return drum >= 0 && drum < 10 ? kKeyOfDrum[drum] : -1;
}

// ---- Import ----

std::optional<MidiImport> ImportMidi(std::string_view bytes, const MidiImportOptions& options,
                                     std::string& error) {
    // Channels are counted from 1 here, and 0 means all of them. This test comes first so that the
    // refusal names the option to add.
    if (options.channel == 10 && !options.drums) {
        error = "channel 10 holds General MIDI percussion: --drums imports it as the game's drums";
        return std::nullopt;
    }
    if (options.bars < 1 || options.channel < 0 || options.channel > 16 || options.track < 0 ||
        (options.quarterTicks && (*options.quarterTicks < 1 || *options.quarterTicks > 255))) {
        error = "options out of range";
        return std::nullopt;
    }
    std::optional<MidiFile> file = ReadMidiFile(bytes, error);
    if (!file) {
        return std::nullopt;
    }
    // A fixed number of ticks a quarter has nothing to count in such a file, so an explicit grid
    // is refused; without one, the clock goes over to real time by itself.
    if (file->division.Smpte() && options.quarterTicks) {
        error = "the file counts SMPTE frames, not quarter notes: import it in real time "
                "(--real-time)";
        return std::nullopt;
    }
    const TickClock clock(*file, options.realTime,
                          options.quarterTicks.value_or(kDefaultQuarterTicks));

    MidiImportSummary summary;
    summary.realTime = clock.RealTime();
    summary.smpte = file->division.Smpte();
    std::vector<Note> notes;
    struct Hit {
        uint64_t tick;
        int32_t drum;
    };
    std::vector<Hit> hits;
    uint64_t endTick = 0;
    uint32_t order = 0;
    const bool percussionChosen = options.channel == 0 || options.channel == 10;
    for (const MidiTrack& track : file->tracks) {
        if (options.track > 0 && track.number != options.track) {
            continue;
        }
        // Set even by notes that are then dropped, such as unmapped drums, so that the track's end
        // still counts toward the song's length.
        bool chosen = false;
        PairNotes(track, [&](uint8_t channel, uint8_t key, uint32_t from, uint32_t to) {
            if (channel == kPercussion) {
                if (!percussionChosen) {
                    return;
                }
                chosen = true;
                if (!options.drums) {
                    ++summary.drumsLeftOut;
                    return;
                }
                const int32_t drum = DrumOfKey(key);
                if (drum < 0) {
                    ++summary.drumsUnmapped;
                    return;
                }
                // Only where a drum starts is kept. How long it is held follows later from the
                // next drum or note.
                hits.push_back({clock.TickOf(from), drum});
                return;
            }
            if (options.channel > 0 && channel + 1 != options.channel) {
                return;
            }
            chosen = true;
            ++summary.notesRead;
            const uint64_t start = clock.TickOf(from);
            const uint64_t end = clock.TickOf(to);
            // Start and end are rounded separately, and a short note can have both on one tick. It
            // has already been counted in `notesRead`, so heard, hidden and too short add up to
            // the notes read.
            if (end <= start) {
                ++summary.shorterThanTick;
                return;
            }
            notes.push_back({start, end, 0, key});
        });
        if (chosen) {
            // Takes in silence at the end of a chosen track, which becomes a rest at the end of
            // the song.
            endTick = std::max(endTick, clock.TickOf(track.endPulse));
            for (const MidiEvent& event : track.events) {
                if (event.kind == MidiEvent::kPitchBend &&
                    (options.channel == 0 || event.channel + 1 == options.channel)) {
                    ++summary.pitchBends;
                }
            }
        }
    }
    if (summary.notesRead == 0 && hits.empty() && summary.drumsUnmapped == 0) {
        error = NothingChosen(options, *file);
        return std::nullopt;
    }
    if (notes.empty() && hits.empty()) {
        error = "every chosen note (" + Thousands(summary.notesRead) +
                ") is shorter than a tick on this grid; a longer --quarter gives more ticks";
        return std::nullopt;
    }
    // Reading order, for the ties of the voice rule.
    std::stable_sort(notes.begin(), notes.end(),
                     [](const Note& a, const Note& b) { return a.start < b.start; });
    // Numbers the notes only after sorting, so `order` is also the index in `notes`. Voice reads
    // it back as an index, so nothing may reorder or remove notes after this.
    for (Note& note : notes) {
        note.order = order++;
    }
    std::vector<Segment> voice = Voice(notes, options.voice == MidiImportOptions::Voice::kHigh);

    // Pitch: keys 36-107 are octaves 1-6; others move by octaves into them.
    std::vector<bool> heard(notes.size(), false);
    for (Segment& segment : voice) {
        int32_t key = notes[segment.note].key;
        const bool moves = key < 36 || key > 107;
        // Moving by 12 keeps the tone and changes only the octave, so key 30 becomes 42 and key
        // 108 becomes 96.
        while (key < 36) {
            key += 12;
        }
        while (key > 107) {
            key -= 12;
        }
        // Key 60 gives (5 - 2) * 16 + 0 = 48, octave 3 and tone c. The range 36-107 gives octaves
        // 1 to 6.
        segment.code = static_cast<uint8_t>((key / 12 - 2) * 16 + key % 12);
        // A note can come back in several segments but counts once, as heard and as moved.
        if (!heard[segment.note]) {
            heard[segment.note] = true;
            ++summary.notesHeard;
            summary.movedByOctaves += moves ? 1 : 0;
        }
    }
    summary.hiddenByVoice = notes.size() - summary.notesHeard;
    // The game holds two back-to-back notes of one pitch as one tone: the
    // first gives its last tick to a rest, so both are heard.
    for (size_t i = 0; i + 1 < voice.size(); ++i) {
        Segment& first = voice[i];
        const Segment& second = voice[i + 1];
        // Notes on ticks 0-8 and 8-16 with one code become 0-7 and 8-16. A note of a single tick
        // stays whole, as it would vanish otherwise, and a second segment without an attack is no
        // new note to set apart.
        if (first.end == second.start && first.code == second.code && second.attack &&
            first.end - first.start > 1) {
            --first.end;
            ++summary.repeatsParted;
        }
    }
    if (!voice.empty()) {
        endTick = std::max(endTick, voice.back().end);
    }

    // Drums play where the voice rests, one a tick.
    std::sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) {
        // Within a tick the highest rank comes first, so a bass drum (rank 8) stands before a hat
        // (rank 0), and the loop below keeps only the first.
        return a.tick != b.tick ? a.tick < b.tick : kDrumRank[a.drum] > kDrumRank[b.drum];
    });
    std::vector<Hit> drums;
    size_t under = 0;
    for (size_t i = 0; i < hits.size(); ++i) {
        // Compared with the hit before it, whether that one was kept or not: when the first drum
        // of a tick is hidden by a note, the others on that tick are hidden as well.
        if (i > 0 && hits[i].tick == hits[i - 1].tick) {
            ++summary.drumsHidden;
            continue;
        }
        // Hits and segments both rise in time, so `under` only moves forward. It uses the ends as
        // shortened above, so a drum can take the tick given up between two repeated notes.
        while (under < voice.size() && voice[under].end <= hits[i].tick) {
            ++under;
        }
        if (under < voice.size() && voice[under].start <= hits[i].tick) {
            ++summary.drumsHidden;
            continue;
        }
        drums.push_back(hits[i]);
        // A drum needs at least its own tick, even where the chosen tracks end on that tick.
        endTick = std::max(endTick, hits[i].tick + 1);
    }
    summary.drumsKept = drums.size();
    if (endTick > kMaxImportTicks) {
        error = "the chosen notes reach " + SecondsText(TicksToSeconds(endTick)) +
                ", longer than the 24 hours an import makes";
        return std::nullopt;
    }
    summary.ticks = endTick;

    // The song's events, rests between.
    std::vector<Played> played;
    // The tick up to which `played` is filled. Each event starts there and moves it on, so the
    // events follow one another without gaps or overlaps.
    uint64_t at = 0;
    size_t d = 0;
    auto rest = [&](uint64_t until) {
        if (until > at) {
            played.push_back({at, until - at, kRestCode});
            at = until;
        }
    };
    // Goes one step past the last segment, with the song's end in place of a note, to write the
    // drums and the rest after the last note.
    for (size_t s = 0; s <= voice.size(); ++s) {
        const uint64_t noteStart = s < voice.size() ? voice[s].start : endTick;
        for (; d < drums.size() && drums[d].tick < noteStart; ++d) {
            rest(drums[d].tick);
            // A drum is held until the next drum or note, which saves writing a rest after it:
            // drums on ticks 4 and 10 before a note on 16 last 6 ticks each.
            const uint64_t next = d + 1 < drums.size() && drums[d + 1].tick < noteStart
                                      ? drums[d + 1].tick
                                      : noteStart;
            played.push_back({at, next - at, static_cast<uint8_t>(kFirstDrumCode + drums[d].drum)});
            at = next;
        }
        rest(noteStart);
        if (s < voice.size()) {
            played.push_back({voice[s].start, voice[s].end - voice[s].start, voice[s].code});
            at = voice[s].end;
        }
    }

    // Groups of bars, each a song entry; equal groups share a module.
    std::optional<std::vector<uint64_t>> starts =
        GroupStarts(*file, clock, options.bars, endTick, error);
    if (!starts) {
        return std::nullopt;
    }
    std::vector<uint64_t> cuts = std::move(*starts);
    // The end closes the last group, so each neighbouring pair of cuts is one group. The starts
    // all lie before `endTick`, so this cut is the highest.
    cuts.push_back(endTick);

    MidiImport result;
    result.document = SongDocument();
    Song& song = *result.document.song;
    // From a group's lines to its module number; comparing the finished lines lets bars share a
    // module when they are written alike.
    std::map<std::vector<std::string>, int32_t> known;
    size_t p = 0;
    std::vector<Played> group;
    for (size_t g = 0; g + 1 < cuts.size(); ++g) {
        const uint64_t from = cuts[g];
        const uint64_t to = cuts[g + 1];
        group.clear();
        for (; p < played.size() && played[p].start < to; ++p) {
            Played piece = played[p];
            // Cuts an event that crosses a group's edge: one on ticks 10-30 with a cut at 16 gives
            // 10-16 to the first group and 16-30 to the next.
            const uint64_t begin = std::max(piece.start, from);
            const uint64_t end = std::min(piece.start + piece.ticks, to);
            uint8_t code = piece.code;
            if (begin > piece.start && code >= kFirstDrumCode) {
                code = kRestCode; // the drum sounded in the group before
            }
            group.push_back({begin, end - begin, code});
            // Leaves `p` on this event, so the next group starts with what is left of it. An event
            // that ends exactly on the cut is finished, and `p` moves past it.
            if (piece.start + piece.ticks > to) {
                break; // goes on in the next group
            }
        }
        PlaySplitLimits limits;
        limits.maxChars = kEditorNoteChars;
        PlaySplit split = SplitPlayNotes(NoteText(group), limits);
        std::vector<std::string> lines;
        for (std::string& piece : split.pieces) {
            lines.push_back("#PLAY " + piece);
        }
        // New modules are numbered 1, 2, 3 as they first appear. When the lines are already known,
        // the proposed number is dropped and `entry` holds the earlier one.
        auto [entry, added] = known.try_emplace(lines, static_cast<int32_t>(known.size() + 1));
        if (added) {
            auto module = std::make_unique<ModuleBucket>(entry->second);
            for (const std::string& line : lines) {
                module->lines->Append(new LineBucket(line));
            }
            // The list takes the module over here, after its lines are in place; until then the
            // unique_ptr owns it.
            song.modules.Append(module.release());
        }
        result.document.order.push_back(entry->second);
    }
    summary.groups = result.document.order.size();
    summary.modules = known.size();

    // The summary, said rather than left silent.
    std::string& text = result.summaryText;
    text = Count(summary.notesRead, "note", "notes") + " read, " + Thousands(summary.notesHeard) +
           " heard, " + Thousands(summary.hiddenByVoice) + " hidden by the voice rule (the " +
           (options.voice == MidiImportOptions::Voice::kHigh ? "highest" : "lowest") +
           " key sounding is heard), " + Thousands(summary.shorterThanTick) +
           " shorter than a tick left out, " + Thousands(summary.movedByOctaves) +
           " moved by octaves into the game's range\n";
    if (summary.repeatsParted > 0) {
        text += Count(summary.repeatsParted, "note gives", "notes give") +
                " its last tick to a rest before the same note, so that the game plays both\n";
    }
    if (options.drums) {
        text += "drums: " + Thousands(summary.drumsKept) + " kept, " +
                Thousands(summary.drumsHidden) +
                " hidden by notes or another drum on their tick, " +
                Thousands(summary.drumsUnmapped) + " on keys without a drum of the game\n";
    } else if (summary.drumsLeftOut > 0) {
        text += "drums: " + Thousands(summary.drumsLeftOut) +
                " percussion notes (channel 10) left out; --drums plays them\n";
    }
    if (summary.pitchBends > 0) {
        text += Count(summary.pitchBends, "pitch bend", "pitch bends") + " ignored\n";
    }
    if (summary.smpte && !options.realTime) {
        text += "the file counts SMPTE frames, so it is read in real time\n";
    }
    text += Count(summary.ticks, "tick", "ticks") + ", " +
            SecondsText(TicksToSeconds(summary.ticks)) + ", in " +
            Count(summary.groups, "group", "groups") + " of " + std::to_string(options.bars) +
            (options.bars == 1 ? " bar" : " bars") + " held by " +
            Count(summary.modules, "module", "modules") + "\n";
    result.summary = summary;
    return result;
}

// ---- Export ----

std::optional<MidiExport> ExportMidi(const Song& song, const std::vector<int32_t>& order,
                                     const MidiExportOptions& options, std::string& error) {
    // Works from the text an export would hold rather than from the modules, so the MIDI file
    // follows the same lines in the same order.
    const std::vector<std::string> lines = SplitLines(FormatExport(song, order));
    const Timeline timeline =
        options.asGame ? PlayAsGame(lines, options.game).timeline : WrittenTimeline(lines);
    constexpr uint32_t kPulsesPerTick = kExportPulsesPerQuarter / kDefaultQuarterTicks;
    MidiFile file;
    file.format = 0;
    file.division.pulsesPerQuarter = kExportPulsesPerQuarter;
    // One tempo serves the whole file: a quarter lasts as long as kDefaultQuarterTicks ticks of
    // the game. Each tick is then the same whole number of pulses, and nothing needs rounding
    // along the way.
    file.tempos = {
        {0, static_cast<uint32_t>(std::lround(TicksToSeconds(kDefaultQuarterTicks) * 1e6))}};
    file.timeSignatures = {{0, 4, 4}};
    MidiTrack& track = file.tracks.emplace_back();
    track.number = 1;
    track.name = options.asGame ? "ZZT (as the game plays it)" : "ZZT";
    constexpr uint8_t kLead = 80; // General MIDI's "Lead 1 (square)", counted from 0
    track.events.push_back({0, MidiEvent::kProgram, 0, kLead, 0});
    MidiExport result;
    uint64_t tick = 0;
    for (const TimedEvent& event : timeline.events) {
        const uint64_t end = tick + event.ticks;
        // Tested in 64 bits before the casts below, which would otherwise wrap for very long
        // music.
        if (end * kPulsesPerTick > kMaxMidiPulse) {
            error = "the music lasts " + SecondsText(TicksToSeconds(end)) +
                    ", longer than a MIDI file here counts";
            return std::nullopt;
        }
        const auto from = static_cast<uint32_t>(tick * kPulsesPerTick);
        const auto to = static_cast<uint32_t>(end * kPulsesPerTick);
        if (event.code >= kFirstDrumCode) {
            const int32_t key = KeyOfDrum(event.code - kFirstDrumCode);
            // A drum without a key adds no events and is not counted, but its ticks still pass.
            if (key >= 0) {
                track.events.push_back(
                    {from, MidiEvent::kNoteOn, kPercussion, static_cast<uint8_t>(key), 100});
                track.events.push_back(
                    {to, MidiEvent::kNoteOff, kPercussion, static_cast<uint8_t>(key), 0});
                ++result.drums;
            }
        } else if (event.code != kRestCode) {
            const int32_t octave = event.code / 16;
            const int32_t tone = event.code % 16;
            // Only the 12 tones of octaves 1 to 6 have a key; other codes are counted as silent
            // and leave a gap of their length. The key reverses the import's step: code 48 is
            // octave 3 and tone 0, so (3 + 2) * 12 + 0 = 60.
            if (tone < 12 && octave >= 1 && octave <= 6) {
                const auto key = static_cast<uint8_t>((octave + 2) * 12 + tone);
                track.events.push_back({from, MidiEvent::kNoteOn, 0, key, 100});
                // The note-off is added before the next event's note-on at the same pulse, so a
                // repeated key ends before it starts again.
                track.events.push_back({to, MidiEvent::kNoteOff, 0, key, 0});
                ++result.notes;
            } else {
                ++result.silentNotes;
            }
        }
        tick = end;
    }
    // Rests added no events of their own, so the track's end is what keeps a rest at the end of
    // the song.
    track.endPulse = static_cast<uint32_t>(tick * kPulsesPerTick);
    result.ticks = tick;
    std::optional<std::string> bytes = WriteMidiFile(file, error);
    if (!bytes) {
        return std::nullopt;
    }
    result.bytes = std::move(*bytes);
    result.summaryText =
        Count(result.notes, "note", "notes") + ", " + Count(result.drums, "drum", "drums") + ", " +
        Count(result.ticks, "tick", "ticks") + " (" + SecondsText(TicksToSeconds(result.ticks)) +
        ") " + (options.asGame ? "as the game plays the export in one object" : "as written");
    if (result.silentNotes > 0) {
        result.summaryText +=
            "; " + Count(result.silentNotes, "silent note", "silent notes") + " (C!, B#) as rests";
    }
    result.summaryText += "\n";
    return result;
}
