/*
 * Builds MIDI files byte by byte with Track, Header and Chunk, passes them to ReadMidiFile, and
 * checks either the decoded MidiFile or the text of the refusal. Files that must load go through
 * Read, which reports a refusal as a test failure. Files that must be refused come from the table
 * in BadFiles, and one test loops over it. The last test runs the other way: it fills a MidiFile,
 * writes it with WriteMidiFile and reads the bytes back to compare.
 */
#include "midi/midi_file.h"
#include "midi/tests/midi_bytes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using midi_bytes::Bytes;
using midi_bytes::Header;
using midi_bytes::Track;

// A refusal fails the test but still returns an empty MidiFile, since gtest's ASSERT macros cannot
// be used in a function that returns a value. Callers therefore assert the track count before they
// index into tracks.
MidiFile Read(const std::string& bytes) {
    std::string error;
    std::optional<MidiFile> file = ReadMidiFile(bytes, error);
    EXPECT_TRUE(file.has_value()) << error;
    return file.value_or(MidiFile{});
}

TEST(ReadMidiFile, TypeOneWithRunningStatusTempoMapSignaturesAndNames) {
    Track conductor;
    // Calls must go in time order: Track writes each wait as the unsigned difference from the last
    // pulse, so a step back would wrap to a huge number.
    conductor.Name("Song").TimeSignature(0, 3, 2).Tempo(0, 600000).Tempo(192, 400000);
    conductor.TimeSignature(288, 6, 3);
    // Running status: the second note-on and both offs (note-ons of velocity
    // 0) share the first status byte.
    Track melody;
    melody.Name("Lead");
    // Status 0x91 is a note-on for the second channel; the decoded events count channels from 0,
    // so they show 1.
    melody.Raw(0, Bytes({0x91, 60, 90}));
    melody.Raw(96, Bytes({60, 0}));
    melody.Raw(96, Bytes({64, 80}));
    melody.Raw(200, Bytes({64, 0}));
    melody.Bend(210, 2);
    const std::string bytes = Header(1, 2, 96) + conductor.Chunk(300) + melody.Chunk(384);
    const MidiFile file = Read(bytes);
    EXPECT_EQ(file.format, 1);
    EXPECT_EQ(file.division.pulsesPerQuarter, 96);
    ASSERT_EQ(file.tracks.size(), 2u);
    EXPECT_EQ(file.tracks[0].name, "Song");
    EXPECT_EQ(file.tracks[1].name, "Lead");
    EXPECT_EQ(file.tracks[1].number, 2);
    EXPECT_EQ(file.tracks[0].endPulse, 300u);
    EXPECT_EQ(file.tracks[1].endPulse, 384u);
    const std::vector<MidiEvent> expected = {
        {0, MidiEvent::kNoteOn, 1, 60, 90},       {96, MidiEvent::kNoteOff, 1, 60, 0},
        {96, MidiEvent::kNoteOn, 1, 64, 80},      {200, MidiEvent::kNoteOff, 1, 64, 0},
        {210, MidiEvent::kPitchBend, 1, 0, 0x50},
    };
    EXPECT_EQ(file.tracks[1].events, expected);
    EXPECT_EQ(file.tempos, (std::vector<MidiTempo>{{0, 600000}, {192, 400000}}));
    // The file stores the denominator as a power of two: power 2 is read as 4 and power 3 as 8.
    EXPECT_EQ(file.timeSignatures, (std::vector<MidiTimeSignature>{{0, 3, 4}, {288, 6, 8}}));
    EXPECT_EQ(file.pitchBends, 1u);
}

// What libsmf alone misreads or stops on is read whole: a meta event of 128
// bytes or more, escaped and system-exclusive messages, chunks of other kinds,
// and a running status that goes on after a meta event. Nothing is printed.
TEST(ReadMidiFile, EventsLibsmfMishandlesAreReadWithoutAWord) {
    Track track;
    // A length of 300 takes two bytes, 0x82 0x2C, so a reader that took the length as a single
    // byte would lose its place.
    track.Meta(0, 0x01, std::string(300, 'c'));
    track.Name(std::string(200, 'n'));
    track.Raw(0, Bytes({0xF7, 2, 0xF3, 1}));
    track.Raw(0, Bytes({0xF0}) + midi_bytes::Number(130) + std::string(129, 1) + Bytes({0xF7}));
    track.On(10, 1, 70);
    track.Meta(10, 0x06, "marker");
    // No status byte here: the 0x90 from pulse 10 must survive the marker between them, and
    // velocity 0 turns the note-on into a note-off.
    track.Raw(20, Bytes({70, 0}));
    const std::string bytes = Header(0, 1, 480) + midi_bytes::Chunk("XFIH", "ab") + track.Chunk();
    testing::internal::CaptureStderr();
    const MidiFile file = Read(bytes);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_EQ(file.tracks.size(), 1u);
    // The 200-byte name comes back cut to its first 127 bytes.
    EXPECT_EQ(file.tracks[0].name, std::string(127, 'n'));
    EXPECT_EQ(file.tracks[0].events, (std::vector<MidiEvent>{{10, MidiEvent::kNoteOn, 0, 70, 100},
                                                             {20, MidiEvent::kNoteOff, 0, 70, 0}}));
}

// Controllers are not handed to libsmf; the waits they carry still count,
// even past what one variable-length number holds.
TEST(ReadMidiFile, WaitsOfEventsLeftOutStillCount) {
    Track track;
    // 0x0FFFFFFF is the largest wait four 7-bit bytes can hold. The note-on follows after another
    // such wait, so its distance from the track's start, 0x1FFFFFFE, no longer fits in one number.
    track.Raw(0x0FFFFFFF, Bytes({0xB0, 7, 100}));
    track.On(0x1FFFFFFE, 1, 60).Raw(0x1FFFFFFE, Bytes({0xB0, 10, 64}));
    track.Off(0x1FFFFFFF, 1, 60);
    const MidiFile file = Read(Header(0, 1, 96) + track.Chunk());
    ASSERT_EQ(file.tracks.size(), 1u);
    EXPECT_EQ(file.tracks[0].events,
              (std::vector<MidiEvent>{{0x1FFFFFFE, MidiEvent::kNoteOn, 0, 60, 100},
                                      {0x1FFFFFFF, MidiEvent::kNoteOff, 0, 60, 0}}));
    EXPECT_EQ(file.tracks[0].endPulse, 0x1FFFFFFFu);
}

TEST(ReadMidiFile, SmpteDivisionIsKept) {
    Track track;
    track.On(0, 1, 60).Off(40, 1, 60);
    // The high byte 0xE7 is -25 as a signed byte, which means 25 frames per second; the low byte
    // 0x28 is 40 pulses per frame.
    const MidiFile file = Read(Header(0, 1, 0xE728) + track.Chunk());
    EXPECT_TRUE(file.division.Smpte());
    EXPECT_EQ(file.division.framesPerSecond, 25);
    EXPECT_EQ(file.division.pulsesPerFrame, 40);
}

TEST(ReadMidiFile, ThousandsOfTracks) {
    Track track;
    track.On(0, 1, 60).Off(10, 1, 60);
    std::string bytes = Header(1, 5000, 96);
    for (int i = 0; i < 5000; ++i) {
        bytes += track.Chunk();
    }
    const MidiFile file = Read(bytes);
    ASSERT_EQ(file.tracks.size(), 5000u);
    // Track numbers count from 1, so index 4999 holds number 5000.
    EXPECT_EQ(file.tracks[4999].number, 5000);
    EXPECT_EQ(file.tracks[4999].events.size(), 2u);
}

struct BadFile {
    const char* name;
    std::string bytes;
    const char* message; // a part of the error
};

std::vector<BadFile> BadFiles() {
    Track note;
    note.On(0, 1, 60).Off(96, 1, 60);
    const std::string good = note.Chunk();
    Track noStatus;
    noStatus.Raw(0, Bytes({60, 100}));
    Track cut;
    // The velocity is left out, so the end event's bytes 00 FF 2F 00 are read in its place: 00
    // becomes the velocity, FF 2F a wait, and the last 00 a key under running status, with the
    // track over before its velocity.
    cut.On(0, 1, 60).Raw(96, Bytes({0x80, 60}));
    Track huge;
    // Each step adds 0x0FFFFFFF pulses. Eight of them reach 0x7FFFFFF8, still within the limit of
    // 2147483647; the ninth, at 0x8FFFFFF7, passes it.
    huge.On(0, 1, 60).Raw(0x0FFFFFFF, Bytes({0x80, 60, 0}));
    huge.Raw(0x1FFFFFFE, Bytes({0x90, 60, 1})).Raw(0x2FFFFFFD, Bytes({0x90, 60, 1}));
    huge.Raw(0x3FFFFFFC, Bytes({0x90, 60, 1})).Raw(0x4FFFFFFB, Bytes({0x90, 60, 1}));
    huge.Raw(0x5FFFFFFA, Bytes({0x90, 60, 1})).Raw(0x6FFFFFF9, Bytes({0x90, 60, 1}));
    huge.Raw(0x7FFFFFF8, Bytes({0x90, 60, 1})).Raw(0x8FFFFFF7, Bytes({0x90, 60, 1}));
    Track longNumber;
    // The second event's wait is 81 80 80 80 00, five bytes where four are the most allowed.
    longNumber.Raw(0, Bytes({0x90, 60, 1, 0x81, 0x80, 0x80, 0x80, 0x00, 0x80, 60, 0}));
    Track statusInData;
    statusInData.Raw(0, Bytes({0x90, 60, 0x90, 60, 1}));
    Track system;
    system.Raw(0, Bytes({0xF4}));
    // Byte positions in the messages count from 0 at the start of the file: the header takes 14
    // bytes and a chunk's id and length 8, so the first track's data starts at byte 22. Strings
    // with zero bytes inside are given a length, as a plain literal would end at the first zero.
    return {
        {"not MIDI", std::string("RIFF\x10\0\0\0WAVEfmt ", 16), "not a MIDI file"},
        {"empty", "", "not a MIDI file"},
        {"short header", "MThd" + midi_bytes::Be32(4) + std::string("\0\1\0\1", 4),
         "less than the 6"},
        {"header past the end", "MThd" + midi_bytes::Be32(60) + std::string(6, '\0'),
         "runs past the end of the file"},
        {"format 2", Header(2, 1, 96) + good, "format 2"},
        {"format 7", Header(7, 1, 96) + good, "format 7"},
        {"no tracks", Header(1, 0, 96), "declares no tracks"},
        {"division 0", Header(0, 1, 0) + good, "division is 0"},
        {"SMPTE 23 frames", Header(0, 1, 0xE928) + good, "SMPTE division of 23"},
        {"chunk length past the end", Header(0, 1, 96) + good.substr(0, 8) + good.substr(8, 3),
         "byte 14: track 1's chunk declares 12 bytes, but the file ends 3 bytes after"},
        {"thousands of tracks declared", Header(1, 65535, 96) + good + good,
         "declares 65535 tracks, but the file ends after 2"},
        {"truncated track", Header(0, 1, 96) + cut.Chunk(), "ends inside this event"},
        {"running status without status", Header(0, 1, 96) + noStatus.Chunk(),
         "track 1, byte 23: a data byte (0x3C) with no status byte before it"},
        {"track without its end", Header(1, 2, 96) + good + note.ChunkWithoutEnd(),
         "track 2, byte 50: the track ends without an end-of-track event"},
        {"huge delta times", Header(0, 1, 96) + huge.Chunk(), "past the 2147483647 pulses"},
        {"five-byte delta", Header(0, 1, 96) + longNumber.Chunk(), "longer than the 4 bytes"},
        {"status byte inside a message", Header(0, 1, 96) + statusInData.Chunk(),
         "track 1, byte 25: status byte 0x90 where a data byte of 0x90 belongs"},
        {"system message", Header(0, 1, 96) + system.Chunk(), "0xF4 is a system message"},
        {"a gigabyte", std::string(kMaxMidiFileBytes + 1, 'M'), "MiB a MIDI file is read up to"},
    };
}

TEST(ReadMidiFile, RefusesEachBrokenFileInOneLine) {
    // EXPECT rather than ASSERT lets the loop go on after a failure, and the case's name in each
    // message tells which file it was.
    for (const BadFile& bad : BadFiles()) {
        std::string error;
        // Each capture must be closed by GetCapturedStderr before the next round starts another.
        testing::internal::CaptureStderr();
        EXPECT_FALSE(ReadMidiFile(bad.bytes, error).has_value()) << bad.name;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << bad.name;
        EXPECT_NE(error.find(bad.message), std::string::npos) << bad.name << ": " << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << bad.name;
    }
}

TEST(WriteMidiFile, WritesWhatReadingGivesBack) {
    MidiFile file;
    file.format = 0;
    file.division.pulsesPerQuarter = 96;
    // The tempo at 960 falls between the events at 96 and 1000, so the single track of format 0
    // has to carry it without shifting the note-off after it.
    file.tempos = {{0, 439404}, {960, 300000}};
    file.timeSignatures = {{0, 4, 4}};
    MidiTrack& track = file.tracks.emplace_back();
    track.number = 1;
    track.name = "ZZT";
    track.events = {
        {0, MidiEvent::kProgram, 0, 80, 0},    {0, MidiEvent::kNoteOn, 0, 60, 100},
        {96, MidiEvent::kNoteOff, 0, 60, 0},   {96, MidiEvent::kNoteOn, 9, 36, 100},
        {1000, MidiEvent::kNoteOff, 9, 36, 0},
    };
    // Later than the last event at 1000, so the test shows that the silence at the end survives
    // the round trip.
    track.endPulse = 1200;
    std::string error;
    const std::optional<std::string> bytes = WriteMidiFile(file, error);
    ASSERT_TRUE(bytes.has_value()) << error;
    EXPECT_EQ(bytes->substr(0, 4), "MThd");
    const MidiFile back = Read(*bytes);
    EXPECT_EQ(back.format, 0);
    EXPECT_EQ(back.division.pulsesPerQuarter, 96);
    EXPECT_EQ(back.tempos, file.tempos);
    EXPECT_EQ(back.timeSignatures, file.timeSignatures);
    ASSERT_EQ(back.tracks.size(), 1u);
    EXPECT_EQ(back.tracks[0].name, "ZZT");
    EXPECT_EQ(back.tracks[0].events, track.events);
    EXPECT_EQ(back.tracks[0].endPulse, 1200u);
}

} // namespace
