/*
 * Checks the MIDI import and description by the music that comes out, not by its spelling. Small
 * MIDI files are built in memory and imported; the song is formatted as export text, timed as
 * written and reduced by Heard, so two spellings of one sound compare equal. Fixtures feeds two
 * tests, one of which picks its cases by position. The round trips start from a song instead,
 * export it to MIDI, import that and compare with the source timeline after the change AfterImport
 * allows for.
 */
#include "convert/midi_songs.h"
#include "midi/tests/midi_bytes.h"
#include "song/song_file.h"
#include "sound/game_program.h"
#include "sound/music.h"
#include "sound/play_split.h"

#include "sound/play_as_game.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

// Events print as their code and length.
void PrintTo(const TimedEvent& event, std::ostream* out) {
    *out << static_cast<int>(event.code) << ":" << event.ticks;
}

namespace {

using midi_bytes::Header;
using midi_bytes::Track;

// What is heard, in a form two ways of writing the same music share: silent
// slots are rests, a drum lasts until the next sound (its burst, then
// silence), and back-to-back events of one note or of rests are one.
std::vector<TimedEvent> Heard(const std::vector<TimedEvent>& events) {
    std::vector<TimedEvent> heard;
    for (TimedEvent event : events) {
        const bool note = event.code != kRestCode && event.code < kFirstDrumCode;
        // The high four bits of a note code are its octave and the low four its semitone, so 0x3C
        // (semitone 12) and 0x05 (octave 0) are silent. They become rests before the merge below,
        // so that they can lengthen a drum or join a rest before them.
        if (note && (event.code % 16 > 11 || event.code < 16)) {
            event.code = kRestCode;
        }
        if (!heard.empty()) {
            TimedEvent& last = heard.back();
            const bool lastIsDrum = last.code >= kFirstDrumCode;
            // A drum takes in the rests after it but does not merge with another drum, even the
            // same one, as each is a new burst: D(9, 1), R(3), D(9, 4) become D(9, 4) twice.
            if ((event.code == kRestCode && lastIsDrum) ||
                (event.code == last.code && event.code < kFirstDrumCode)) {
                last.ticks += event.ticks;
                continue;
            }
        }
        heard.push_back(event);
    }
    return heard;
}

std::vector<TimedEvent> SongHeard(const SongDocument& document) {
    return Heard(WrittenTimeline(SplitLines(FormatExport(*document.song, document.order))).events);
}

// A MIDI key's note code, a rest and a drum, for expectations.
TimedEvent N(int key, uint32_t ticks) {
    // Key 60 gives (5 - 2) * 16 + 0 = 48. Keys 36 to 107 give octaves 1 to 6, and expectations
    // must keep to them: key 24 would give code 0.
    return {static_cast<uint8_t>((key / 12 - 2) * 16 + key % 12), ticks};
}
TimedEvent R(uint32_t ticks) {
    return {kRestCode, ticks};
}
TimedEvent D(int drum, uint32_t ticks) {
    return {static_cast<uint8_t>(kFirstDrumCode + drum), ticks};
}

// A failed import is recorded with its message and an empty result returned, so a loop over
// several files goes on to the next one.
MidiImport Import(const std::string& bytes, const MidiImportOptions& options = {}) {
    std::string error;
    std::optional<MidiImport> imported = ImportMidi(bytes, options, error);
    EXPECT_TRUE(imported.has_value()) << error;
    if (!imported) {
        return {};
    }
    return std::move(*imported);
}

// A format 0 file. `end` is the pulse where the track ends, needed when silence after the last
// note is part of the music.
std::string OneTrack(const Track& track, uint32_t division = 96, uint32_t end = 0) {
    return Header(0, 1, division) + track.Chunk(end);
}

struct Fixture {
    const char* name;
    std::string bytes;
    MidiImportOptions options;
    std::vector<TimedEvent> heard;
};

MidiImportOptions With(void (*set)(MidiImportOptions&)) {
    MidiImportOptions options;
    set(options);
    return options;
}

std::vector<Fixture> Fixtures() {
    // At 96 pulses and the default 8 ticks a quarter note, 12 pulses are one tick, so this chord
    // lasts 8 ticks.
    Track chord;
    chord.On(0, 1, 60).On(0, 1, 64).On(0, 1, 67).Off(96, 1, 60).Off(96, 1, 64).Off(96, 1, 67);
    // A long C under a short E: the C is heard again after the E, without a new attack.
    Track over;
    over.On(0, 1, 60).On(48, 2, 64).Off(96, 2, 64).Off(192, 1, 60);
    // The same key twice in a row, then twice again at one tick each (8 pulses a quarter).
    Track repeats;
    // The first C runs 4 ticks and gives its last one to a rest, so that the second attack is
    // heard: 3, 1, 4. The D pair must come out alike though its first note has no note-off.
    repeats.On(0, 1, 60).Off(48, 1, 60).On(48, 1, 60).Off(96, 1, 60);
    repeats.On(96, 1, 62).On(144, 1, 62).Off(192, 1, 62); // a note-on ends the note before
    Track single;
    // Here one pulse is one tick. A one-tick note has no tick to spare for a rest, so Heard joins
    // the two into one C of 2 ticks.
    single.On(0, 1, 60).Off(1, 1, 60).On(1, 1, 60).Off(2, 1, 60);
    // Half a second, then a quarter of a second a quarter note.
    Track tempo;
    tempo.Tempo(0, 500000).On(0, 1, 60).Off(96, 1, 60).Tempo(96, 250000);
    tempo.On(96, 1, 62).Off(192, 1, 62);
    Track range;
    // Keys 24 and 120 move by whole octaves: 24 goes up one to 36, and 120 goes down two to 96,
    // since 108 is still too high. Keys 36 and 107 are the ends of the range and must stay.
    range.On(0, 1, 24).Off(96, 1, 24).On(96, 1, 120).Off(192, 1, 120);
    range.On(192, 1, 36).Off(288, 1, 36).On(288, 1, 107).Off(384, 1, 107);
    // Bass drum and snare, two drums at once (the bass drum wins), a drum
    // under a note (hidden) and an unmapped key.
    Track drums;
    // In ticks: drums at 0 and 4, a note from 8 to 12 over the drum at 8, two drums at 12, the
    // unmapped key at 14 and a note from 15 to 16. The unmapped key must not cut the drum before
    // it, which lasts from 12 to 15.
    drums.On(0, 10, 36).On(48, 10, 38).On(96, 1, 72).On(96, 10, 42).Off(100, 10, 42);
    drums.Off(144, 1, 72).On(144, 10, 38).On(144, 10, 35).On(168, 10, 20).On(180, 1, 72);
    drums.Off(192, 1, 72);
    Track ignored;
    // The higher key is on channel 4 and would win by default, so asking for channel 3 must filter
    // before the voice is picked.
    ignored.On(0, 3, 60).On(0, 4, 72).Off(96, 3, 60).Off(96, 4, 72);
    // SaysWhatBecameOfTheNotes takes entries 0, 3, 8, 9 and 10 by index, so a case added before
    // one of them shifts what that test reads.
    return {
        {"chord, highest key", OneTrack(chord), {}, {N(67, 8)}},
        {"chord, lowest key",
         OneTrack(chord),
         With([](MidiImportOptions& o) { o.voice = MidiImportOptions::Voice::kLow; }),
         {N(60, 8)}},
        {"a note heard again under a higher one",
         OneTrack(over),
         {},
         {N(60, 4), N(64, 4), N(60, 8)}},
        {"same key back to back",
         OneTrack(repeats),
         {},
         {N(60, 3), R(1), N(60, 4), N(62, 3), R(1), N(62, 4)}},
        {"one-tick repeats stay", OneTrack(single, 8), {}, {N(60, 2)}},
        {"tempo change under --quarter", OneTrack(tempo), {}, {N(60, 8), N(62, 8)}},
        {"tempo change under --quarter 12",
         OneTrack(tempo),
         With([](MidiImportOptions& o) { o.quarterTicks = 12; }),
         {N(60, 12), N(62, 12)}},
        // 0.5 s is 9.10 ticks, 0.75 s 13.66: 9, then 5 to tick 14.
        {"tempo change in real time",
         OneTrack(tempo),
         With([](MidiImportOptions& o) { o.realTime = true; }),
         {N(60, 9), N(62, 5)}},
        {"keys moved into the game's octaves",
         OneTrack(range),
         {},
         {N(36, 8), N(96, 8), N(36, 8), N(107, 8)}},
        {"percussion left out", OneTrack(drums), {}, {R(8), N(72, 4), R(3), N(72, 1)}},
        {"drums",
         OneTrack(drums),
         With([](MidiImportOptions& o) { o.drums = true; }),
         {D(9, 4), D(4, 4), N(72, 4), D(9, 3), N(72, 1)}},
        {"drums only",
         OneTrack(drums),
         With([](MidiImportOptions& o) {
             // Without channel 1 no note hides or cuts a drum: the one at tick 8 is heard as D(0),
             // and the one at tick 12 lasts 4 ticks, to the end at 16.
             o.drums = true;
             o.channel = 10;
         }),
         {D(9, 4), D(4, 4), D(0, 4), D(9, 4)}},
        {"one channel",
         OneTrack(ignored),
         With([](MidiImportOptions& o) { o.channel = 3; }),
         {N(60, 8)}},
    };
}

TEST(ImportMidi, PlaysWhatTheFileHoldsTickForTick) {
    for (const Fixture& fixture : Fixtures()) {
        const MidiImport imported = Import(fixture.bytes, fixture.options);
        EXPECT_EQ(SongHeard(imported.document), fixture.heard) << fixture.name;
    }
}

TEST(ImportMidi, SaysWhatBecameOfTheNotes) {
    std::vector<Fixture> fixtures = Fixtures();
    const MidiImportSummary chord = Import(fixtures[0].bytes).summary;
    EXPECT_EQ(chord.notesRead, 3u);
    EXPECT_EQ(chord.notesHeard, 1u);
    EXPECT_EQ(chord.hiddenByVoice, 2u);
    const MidiImportSummary range = Import(fixtures[8].bytes).summary;
    // Counts notes, not octaves: 24 moves by one and 120 by two, yet the count is 2.
    EXPECT_EQ(range.movedByOctaves, 2u);
    const MidiImport drums = Import(fixtures[10].bytes, fixtures[10].options);
    EXPECT_EQ(drums.summary.drumsKept, 3u);
    EXPECT_EQ(drums.summary.drumsHidden, 2u); // one under the note, one beside the bass drum
    EXPECT_EQ(drums.summary.drumsUnmapped, 1u);
    // The drums case's track without its option: all six hits are left out, the same 3 + 2 + 1
    // counted above as kept, hidden and unmapped.
    EXPECT_EQ(Import(fixtures[9].bytes).summary.drumsLeftOut, 6u);
    EXPECT_NE(drums.summaryText.find("3 kept"), std::string::npos) << drums.summaryText;
    const MidiImport repeats = Import(fixtures[3].bytes);
    EXPECT_EQ(repeats.summary.repeatsParted, 2u);
    EXPECT_EQ(repeats.summary.ticks, 16u);
    // 16 ticks at 18.2 a second are 0.879 s.
    EXPECT_NE(repeats.summaryText.find("16 ticks, 0.88 s"), std::string::npos)
        << repeats.summaryText;
}

TEST(ImportMidi, StartsNeverDriftHoweverManyNotes) {
    // A thousand triplet eighths (32 pulses at 96 a quarter, 8/3 ticks):
    // each starts at its own time rounded, the thousandth as close as the first.
    Track track;
    for (uint32_t i = 0; i < 1000; ++i) {
        // The keys alternate because equal neighbours would be parted by rests, and the checks
        // below count on one event a note.
        track.On(i * 32, 1, i % 2 == 0 ? 60 : 62).Off(i * 32 + 32, 1, i % 2 == 0 ? 60 : 62);
    }
    const std::vector<TimedEvent> heard = SongHeard(Import(OneTrack(track)).document);
    ASSERT_EQ(heard.size(), 1000u);
    uint64_t start = 0;
    for (size_t i = 0; i < heard.size(); ++i) {
        // Rounds i * 8/3 half up in whole numbers. Note 1 starts at 608 / 192 = 3, note 2 at 1120
        // / 192 = 5 and note 3 at 1632 / 192 = 8. Rounding each length to 3 instead would put note
        // 999 at 2997, not 2664.
        EXPECT_EQ(start, (i * 32 * 8 * 2 + 96) / (2 * 96)) << i;
        start += heard[i].ticks;
    }
}

TEST(ImportMidi, GroupsOfBarsAreModulesAndRepeatsNameAnEarlierOne) {
    // 4/4 for four bars (A B A A), then 3/4 for two (C C), one bar a module.
    Track track;
    auto bar = [&](uint32_t at, int key, uint32_t length) {
        track.On(at, 1, key).Off(at + length, 1, key);
    };
    bar(0, 60, 288);
    bar(384, 62, 192);
    bar(768, 60, 288);
    bar(1152, 60, 288);
    // The denominator is a power of two, so 3 and 2 mean 3/4. Four bars of 384 pulses end at 1536;
    // from there a bar is 288.
    track.TimeSignature(1536, 3, 2);
    bar(1536, 64, 192);
    bar(1824, 64, 192);
    MidiImportOptions options;
    options.bars = 1;
    // The last note ends at 2016. The track end at 2112 keeps the rest after it, without which the
    // last bar would differ from the one before and could not share module 3.
    const MidiImport imported = Import(OneTrack(track, 96, 2112), options);
    EXPECT_EQ(imported.document.order, (std::vector<int32_t>{1, 2, 1, 1, 3, 3}));
    EXPECT_EQ(imported.summary.modules, 3u);
    const ModuleBucket* third = imported.document.song->FindModule(3);
    ASSERT_NE(third, nullptr);
    // A half note E of 16 ticks and a quarter rest of 8 fill the bar's 288 / 12 = 24 ticks.
    EXPECT_EQ(LineTexts(*third), (std::vector<std::string>{"#PLAY heqx"}));
    options.bars = 2;
    EXPECT_EQ(Import(OneTrack(track, 96, 2112), options).document.order,
              (std::vector<int32_t>{1, 2, 3}));
}

TEST(ImportMidi, LinesHoldAtMost36NoteCharacters) {
    Track track;
    for (uint32_t i = 0; i < 400; ++i) {
        // 13 pulses are a little over a tick, so lengths vary, and steps of 7 keys force frequent
        // octave changes; both vary how many characters a note takes where a line is cut.
        track.On(i * 13, 1, 40 + static_cast<int>(i * 7 % 60))
            .Off(i * 13 + 13, 1, 40 + static_cast<int>(i * 7 % 60));
    }
    const MidiImport imported = Import(OneTrack(track));
    size_t lines = 0;
    for (const ModuleBucket& module :
         Buckets<const ModuleBucket>(imported.document.song->modules)) {
        for (const std::string& line : LineTexts(module)) {
            EXPECT_LE(line.size(), 6u + kEditorNoteChars) << line;
            ++lines;
        }
    }
    EXPECT_GT(lines, 10u);
}

TEST(ImportMidi, RefusesNothingToImportNamingWhatThereIs) {
    Track melody;
    melody.On(0, 2, 60).Off(96, 2, 60);
    Track beat;
    beat.On(0, 10, 36).Off(96, 10, 36);
    const std::string bytes = Header(1, 2, 96) + melody.Chunk() + beat.Chunk();
    struct Case {
        MidiImportOptions options;
        const char* message;
    };
    MidiImportOptions channel5;
    channel5.channel = 5;
    // Track 2 exists but holds only percussion, which needs the drums option, so its refusal
    // differs from that of the absent track 9.
    MidiImportOptions track2;
    track2.track = 2;
    MidiImportOptions track9;
    track9.track = 9;
    MidiImportOptions percussion;
    percussion.channel = 10;
    for (const Case& c :
         {Case{channel5, "the file holds no notes on channel 5; notes are on "
                         "track 1 (channel 2), track 2 (channel 10)"},
          Case{track2, "track 2 holds no notes outside channel 10"},
          Case{track9, "the file has 2 tracks, not 9"}, Case{percussion, "--drums imports it"}}) {
        std::string error;
        EXPECT_FALSE(ImportMidi(bytes, c.options, error).has_value());
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}

TEST(ImportMidi, SmpteTimeIsRealTime) {
    // 25 frames of 40 pulses: 1000 pulses a second, 18.2 ticks.
    Track track;
    track.On(0, 1, 60).Off(1000, 1, 60);
    // A division with its top bit set is SMPTE time: 0xE7 is -25 as a signed byte, the frames a
    // second, and 0x28 is 40 pulses a frame.
    const std::string bytes = Header(0, 1, 0xE728) + track.Chunk();
    EXPECT_EQ(SongHeard(Import(bytes).document), (std::vector<TimedEvent>{N(60, 18)}));
    MidiImportOptions quarter;
    quarter.quarterTicks = 8;
    std::string error;
    EXPECT_FALSE(ImportMidi(bytes, quarter, error).has_value());
    EXPECT_NE(error.find("SMPTE"), std::string::npos);
}

TEST(DescribeMidi, ListsTracksWithNotes) {
    Track conductor;
    // Without notes this track is counted but not listed, while its tempo and time signature still
    // apply to the file.
    conductor.Name("Tempo").Tempo(0, 400000).TimeSignature(0, 3, 2);
    Track melody;
    melody.Name("Lead").On(0, 1, 60).On(0, 2, 64).Off(96, 1, 60).On(96, 1, 67).Off(192, 1, 67);
    melody.Off(192, 2, 64);
    // The track ends at pulse 384, past its last note: 4 quarter notes of 0.4 s give 1.60 s.
    const std::string bytes = Header(1, 2, 96) + conductor.Chunk() + melody.Chunk(384);
    std::string error;
    const std::optional<MidiInfo> info = DescribeMidi(bytes, error);
    ASSERT_TRUE(info.has_value()) << error;
    EXPECT_EQ(FormatMidiInfo(*info, "t.mid"),
              "t.mid: format 1, 2 tracks, 96 pulses a quarter note\n"
              "  track 2 \"Lead\": channels 1 2, 3 notes, keys 60-67, at most 2 at once\n"
              "length 1.60 s, first tempo 150.00 a minute (400000 microseconds a quarter note), "
              "time signature 3/4\n");
}

TEST(Drums, TheExportsKeysComeBackAsTheSameDrums) {
    for (int32_t drum = 0; drum < 10; ++drum) {
        // Drum 3 has no key: in a #PLAY line the digit 3 marks a triplet, and RandomSong leaves it
        // out of its drums too.
        if (drum == 3) {
            EXPECT_EQ(KeyOfDrum(drum), -1);
            continue;
        }
        EXPECT_EQ(DrumOfKey(KeyOfDrum(drum)), drum);
    }
}

// ---- Round trip ----

// A random song: modules of #PLAY lines with notes in every octave, sharps
// and flats, rests, drums, every duration letter, dots and triplets.
SongDocument RandomSong(std::mt19937& random) {
    // The standard fixes the output of std::mt19937 but not that of std::uniform_int_distribution,
    // so taking the remainder here gives the same songs for a seed on every platform.
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<uint32_t>(n)); };
    SongDocument document;
    const int modules = 1 + pick(3);
    for (int m = 1; m <= modules; ++m) {
        auto module = std::make_unique<ModuleBucket>(m);
        const int lines = 1 + pick(3);
        for (int l = 0; l < lines; ++l) {
            std::string line = "#PLAY ";
            const int events = 1 + pick(20);
            for (int e = 0; e < events; ++e) {
                switch (pick(9)) {
                case 0:
                    line += "tsiqhw"[pick(6)];
                    break;
                case 1:
                    line += ".3"[pick(2)];
                    break;
                case 2:
                    line += "+-"[pick(2)];
                    break;
                case 3:
                    line += 'x';
                    break;
                case 4:
                    line += "012456789"[pick(9)];
                    break;
                default:
                    line += "cdefgab"[pick(7)];
                    if (pick(4) == 0) {
                        line += "#!"[pick(2)];
                    }
                }
            }
            module->lines->Append(new LineBucket(line));
        }
        document.song->modules.Append(module.release());
    }
    const int entries = 1 + pick(4);
    for (int i = 0; i < entries; ++i) {
        document.order.push_back(1 + pick(modules));
    }
    return document;
}

// What the import must give back for a timeline: the same, except that a
// note followed at once by the same note (longer than a tick) gives its last
// tick to a rest.
std::vector<TimedEvent> AfterImport(const std::vector<TimedEvent>& events) {
    std::vector<TimedEvent> expected;
    auto isNote = [](const TimedEvent& e) {
        return e.code != kRestCode && e.code < kFirstDrumCode && e.code % 16 < 12 && e.code >= 16;
    };
    for (size_t i = 0; i < events.size(); ++i) {
        TimedEvent event = events[i];
        // Works on the raw events, as Heard would already have joined the repeats. C of 4, 4, 1
        // and 1 ticks becomes C 3, rest 1, C 3, rest 1 and two single ticks, which Heard then
        // joins into C 2.
        if (i + 1 < events.size() && isNote(event) && events[i + 1].code == event.code &&
            event.ticks > 1) {
            --event.ticks;
            expected.push_back(event);
            expected.push_back(R(1));
            continue;
        }
        expected.push_back(event);
    }
    return Heard(expected);
}

TEST(MidiRoundTrip, ExportThenImportGivesTheSameMusicTickForTick) {
    std::mt19937 random(18);
    for (int round = 0; round < 200; ++round) {
        const SongDocument song = RandomSong(random);
        std::string error;
        const std::optional<MidiExport> exported =
            ExportMidi(*song.song, song.order, MidiExportOptions{}, error);
        ASSERT_TRUE(exported.has_value()) << error;
        const std::vector<TimedEvent> written =
            WrittenTimeline(SplitLines(FormatExport(*song.song, song.order))).events;
        const std::vector<TimedEvent> expected = AfterImport(written);
        // A random song can come out as rests alone; the import must then refuse the file, as
        // there is nothing to import.
        bool sounds = false;
        for (const TimedEvent& e : expected) {
            sounds = sounds || e.code != kRestCode;
        }
        MidiImportOptions options;
        options.drums = true;
        std::optional<MidiImport> imported = ImportMidi(exported->bytes, options, error);
        if (!sounds) {
            EXPECT_FALSE(imported.has_value()) << round;
            continue;
        }
        ASSERT_TRUE(imported.has_value()) << round << ": " << error;
        // The import starts at the file's start and ends at its end, as the
        // export does.
        std::vector<TimedEvent> back = SongHeard(imported->document);
        EXPECT_EQ(back, expected) << "round " << round << ": "
                                  << FormatExport(*song.song, song.order);
        if (back != expected) {
            break;
        }
    }
}

TEST(MidiRoundTrip, AsTheGamePlaysItHoldsTheGamesDrops) {
    // Six full lines at once: the game's 255-byte buffer takes the first
    // three and drops the rest, as --render --as-game hears it.
    SongDocument song;
    auto module = std::make_unique<ModuleBucket>(1);
    for (int i = 0; i < 6; ++i) {
        // Each t note is one tick, so the six lines are 210 ticks as written. Each line repeats
        // its own note, so a dropped line shows in the pitches as well as in the length.
        module->lines->Append(new LineBucket("#PLAY t" + std::string(35, "cdefga"[i])));
    }
    song.song->modules.Append(module.release());
    song.order = {1};
    MidiExportOptions options;
    options.asGame = true;
    std::string error;
    const std::optional<MidiExport> exported = ExportMidi(*song.song, song.order, options, error);
    ASSERT_TRUE(exported.has_value()) << error;
    const std::vector<std::string> lines = SplitLines(FormatExport(*song.song, song.order));
    const std::vector<TimedEvent> game = PlayAsGame(lines).timeline.events;
    // Makes sure something was dropped; otherwise the as-game and the written export would be
    // equally long and the next check would prove little.
    EXPECT_LT(exported->ticks, WrittenTimeline(lines).TotalTicks());
    EXPECT_EQ(exported->ticks, PlayAsGame(lines).timeline.TotalTicks());
    const std::optional<MidiImport> imported = ImportMidi(exported->bytes, {}, error);
    ASSERT_TRUE(imported.has_value()) << error;
    EXPECT_EQ(SongHeard(imported->document), AfterImport(game));
}

} // namespace
