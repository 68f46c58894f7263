/*
 * Runs --midi-info, --import-midi and --export-midi on small files built in memory and checks the
 * exit status, the messages and the files left behind. Tune() gives the well-formed input; a test
 * writes it to the fixture's folder, passes a command line to Run and then looks at out, err or
 * the file the command wrote. Status 0 means success, 1 a file that could not be used and 2 a
 * wrong command line.
 */
#include "cli/midi_commands.h"

#include "cli/command_line.h"
#include "midi/tests/midi_bytes.h"

#include "cli/tests/batch_command_test.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using midi_bytes::Header;
using midi_bytes::Track;

class MidiCommands : public BatchCommandTest {
protected:
    MidiCommands() : BatchCommandTest("orlano-midi-") {}

    // A tune on channel 1 with a beat on channel 10, 480 pulses a quarter.
    static std::string Tune() {
        Track conductor;
        // The tempo is in microseconds a quarter note, so 500000 is 120 a minute. The time
        // signature's 2 is a power of two, as MIDI stores it: 4 over 2^2 is 4/4.
        conductor.Name("Conductor").Tempo(0, 500000).TimeSignature(0, 4, 2);
        Track melody;
        melody.Name("Lead");
        const int keys[] = {60, 62, 64, 65, 67, 65, 64, 62};
        for (uint32_t i = 0; i < 32; ++i) {
            melody.On(i * 480, 1, keys[i % 8]).Off(i * 480 + 240, 1, keys[i % 8]);
        }
        // The beat falls where the melody rests, between its notes.
        Track beat;
        beat.Name("Drums");
        for (uint32_t i = 0; i < 32; ++i) {
            const int key = i % 2 == 0 ? 36 : 38;
            beat.On(i * 480 + 240, 10, key).Off(i * 480 + 300, 10, key);
        }
        // Both note tracks are given 15360 as their end, 32 quarters of 480 pulses or 16.00 s. The
        // last event alone would give less: the drum's release at 31 * 480 + 300 = 15180 falls at
        // about 15.81 s.
        return Header(1, 3, 480) + conductor.Chunk() + melody.Chunk(15360) + beat.Chunk(15360);
    }
};

// The conductor track has no notes and so no line, but it still counts: the tracks listed are 2
// and 3 of 3.
TEST_F(MidiCommands, InfoListsTheTracksThatHoldNotes) {
    Write("tune.mid", Tune());
    EXPECT_EQ(Run({"--midi-info", Path("tune.mid")}), 0);
    EXPECT_EQ(err.str(), "");
    const std::string name = Path("tune.mid");
    EXPECT_EQ(out.str(),
              name + ": format 1, 3 tracks, 480 pulses a quarter note\n"
                     "  track 2 \"Lead\": channel 1, 32 notes, keys 60-67, at most 1 at once\n"
                     "  track 3 \"Drums\": channel 10, 32 notes, keys 36-38, at most 1 at once\n"
                     "length 16.00 s, first tempo 120.00 a minute (500000 microseconds a "
                     "quarter note), time signature 4/4\n");
}

TEST_F(MidiCommands, ImportWritesASongTheOtherCommandsTake) {
    Write("tune.mid", Tune());
    EXPECT_EQ(Run({"--import-midi", Path("tune.mid"), Path("tune.orl"), "--drums"}), 0);
    EXPECT_EQ(err.str(), "");
    EXPECT_NE(out.str().find("32 notes read, 32 heard"), std::string::npos) << out.str();
    EXPECT_NE(out.str().find("drums: 32 kept"), std::string::npos) << out.str();
    // Two groups of four bars, the same twice: one module named twice.
    EXPECT_EQ(Read("tune.orl").substr(0, 9), "2\r\n1 1 \r\n");
    EXPECT_EQ(Run({"--export-game", Path("tune.orl"), Path("tune.txt")}), 0) << err.str();
    EXPECT_EQ(Run({"--analyze", Path("tune.orl")}), 0) << err.str();
    EXPECT_EQ(Run({"--export-midi", Path("tune.orl"), Path("back.mid")}), 0) << err.str();
    EXPECT_EQ(Read("back.mid").substr(0, 4), "MThd");
    EXPECT_EQ(
        Run({"--export-midi", Path("tune.orl"), Path("game.mid"), "--as-game", "--cycle", "1"}), 0)
        << err.str();
}

TEST_F(MidiCommands, ABrokenFileLeavesTheSongAsItWas) {
    Track cut;
    cut.On(0, 1, 60);
    Write("cut.mid", Header(0, 1, 96) + cut.ChunkWithoutEnd());
    Write("song.orl", "1\r\n1 \r\n1\r\n1 1\r\n#PLAY c ~!\r\n");
    EXPECT_EQ(Run({"--import-midi", Path("cut.mid"), Path("song.orl")}), 1);
    // Byte 26 is where the data stops: 14 bytes of file header, 8 of track header and 4 for the
    // note-on (delta time, status, key, velocity).
    EXPECT_EQ(err.str(), "Orlano: " + Path("cut.mid") +
                             ": track 1, byte 26: the track ends without an end-of-track event\n");
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(Read("song.orl"), "1\r\n1 \r\n1\r\n1 1\r\n#PLAY c ~!\r\n");
    EXPECT_EQ(Run({"--midi-info", Path("cut.mid")}), 1);
    const std::string said = err.str();
    // The import above failed with a line of its own, so a count of one also needs Run to start
    // with an empty err.
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
}

TEST_F(MidiCommands, OptionsThatCannotGoTogetherAreUsageErrors) {
    Write("tune.mid", Tune());
    EXPECT_EQ(
        Run({"--import-midi", Path("tune.mid"), Path("t.orl"), "--quarter", "8", "--real-time"}),
        2);
    EXPECT_EQ(Run({"--import-midi", Path("tune.mid"), Path("t.orl"), "--voice", "middle"}), 2);
    EXPECT_EQ(Run({"--import-midi", Path("tune.mid"), Path("t.orl"), "--channel", "17"}), 2);
    // --cycle is refused here because --as-game is not given with it.
    EXPECT_EQ(Run({"--export-midi", Path("t.orl"), Path("t.mid"), "--cycle", "2"}), 2);
    EXPECT_FALSE(std::filesystem::exists(Path("t.orl")));
}

} // namespace
