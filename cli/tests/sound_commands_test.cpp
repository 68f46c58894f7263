/*
 * Runs --render, --analyze and --export-game on song files written to a test folder and checks the
 * status, the messages and the output files. Song text goes to disk through Write, a command reads
 * it and fills out and err, and the test then compares report text, a WAV's sample count or the
 * exported lines. Some tests also parse the same text themselves, play its export through
 * WrittenTimeline or PlayAsGame and ask the command for the same bytes or figures. Render and
 * Analyze empty the shared streams first; a test that calls RunBatchCommand must do so itself
 * where earlier text would spoil a check.
 */
#include "cli/sound_commands.h"

#include "cli/command_line.h"
#include "fileio/file_io.h"
#include "song/song.h"
#include "song/song_file.h"
#include "sound/line_report.h"
#include "sound/music.h"
#include "sound/play_as_game.h"
#include "sound/synth.h"
#include "sound/wav.h"

#include "testsupport/test_folder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;

// Order 1 2 1 3; module 3 does not exist and module 4 is not in the order.
// Module 2's one line holds 130 events, which fill the game's buffer.
const std::string kSong = "4\r\n1 2 1 3 \r\n3\r\n"
                          "2 1\r\n#PLAY qcdefgab ~!\r\n#PLAY zc ~!\r\n"
                          "1 2\r\n#PLAY t" +
                          std::string(130, 'c') +
                          " ~!\r\n"
                          "1 4\r\n#PLAY w3.c ~!\r\n";

// Holds the folder, the two streams and the helpers the tests share. gtest makes a new fixture for
// each test, so the streams start out empty in each one.
class SoundCommands : public testing::Test {
protected:
    std::string Path(const char* name) const { return (dir / name).string(); }
    // Binary mode keeps the \r\n of the song texts as they stand on every platform. The stream is
    // a temporary, so the file is flushed and closed when the statement ends and a command run
    // next reads all of it. Writing to a name again replaces the old content.
    void Write(const char* name, std::string_view bytes) const {
        std::ofstream(dir / name, std::ios::binary) << bytes;
    }
    // Calls the render command itself, so args begin after "--render". The streams are emptied
    // first: what a test reads afterwards comes from this run alone, but text from an earlier run
    // is gone unless the test copied it.
    int Render(const std::vector<std::string>& args) {
        out.str("");
        err.str("");
        return RunRenderCommand(args, out, err);
    }
    int Analyze(const std::vector<std::string>& args) {
        out.str("");
        err.str("");
        return RunAnalyzeCommand(args, out, err);
    }
    // Samples in a WAV file, from its header.
    uint64_t WavSamples(const char* name) const {
        // Relies on the plain 44-byte header: the size of the sample data is in bytes 40 to 43 and
        // the samples follow at once. A shorter file returns 0, so the header is not read past the
        // end of the string.
        std::string bytes;
        EXPECT_EQ(ReadWholeFile(Path(name), bytes), std::nullopt);
        if (bytes.size() < 44) {
            return 0;
        }
        uint32_t data = 0;
        // The size is little-endian, so the loop starts at the highest byte, 43, and shifts down
        // to 40. Bytes 00 01 00 00 give 256, which is 128 samples. The cast to unsigned char keeps
        // a byte of 0x80 or more from being sign-extended into the bits above it.
        for (int i = 3; i >= 0; --i) {
            data = (data << 8) | static_cast<unsigned char>(bytes[40 + static_cast<size_t>(i)]);
        }
        // The header's size must account for the whole file: nothing cut off and nothing after the
        // data. One channel of 16-bit samples makes two bytes a sample, hence the division below.
        EXPECT_EQ(bytes.size(), 44u + data);
        return data / 2;
    }
    // One line on standard error that names `file`.
    void ExpectOneErrorLineNaming(const std::string& file) const {
        // Counting newlines catches both a second message and a line left without its end.
        // Standard output must be empty too, so a failing command may not have begun a report.
        const std::string text = err.str();
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
        EXPECT_NE(text.find(file), std::string::npos) << text;
        EXPECT_EQ(out.str(), "");
    }

    // The folder has to be declared before dir: members are initialized in the order of their
    // declaration, and dir is a reference to the folder's path.
    TestFolder folder{"orlano-sound-"};
    const fs::path& dir = folder.path;
    std::ostringstream out, err;
};

// Runs a shell command and returns what it prints. Standard error is joined to standard output, so
// a complaint from the shell or the tool ends up in the returned text, which the caller prints
// when a check fails. The exit status is not passed on, and a pipe that cannot be opened gives an
// empty string. A line longer than the buffer arrives in pieces that are joined again.
std::string RunTool(const std::string& command) {
    std::string output;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) {
        return output;
    }
    char buffer[512];
    while (fgets(buffer, sizeof buffer, pipe) != nullptr) {
        output += buffer;
    }
    pclose(pipe);
    return output;
}

TEST_F(SoundCommands, RenderWritesAWavThatSoxReads) {
    // 16 ticks in all: qc is one note of 8, and i0x is a drum and a rest of 4 each. At about 18.2
    // ticks a second that is 0.88 s.
    Write("s.orl", "1\r\n1 \r\n1\r\n2 1\r\n#PLAY qc ~!\r\n#PLAY i0x ~!\r\n");
    ASSERT_EQ(Render({Path("s.orl"), Path("out.wav")}), 0) << err.str();
    EXPECT_EQ(err.str(), "");
    EXPECT_EQ(out.str(), Path("out.wav") + ": 0.88 s as written\n");

#ifdef _WIN32
    // GTEST_SKIP returns from the test at this point, so the checks above it have run on Windows
    // as well.
    GTEST_SKIP() << "sox is run from the Linux build only";
#endif
    const std::string info = RunTool("sox --i '" + Path("out.wav") + "'");
    EXPECT_NE(info.find("Channels       : 1"), std::string::npos) << info;
    EXPECT_NE(info.find("Sample Rate    : 48000"), std::string::npos) << info;
    EXPECT_NE(info.find("Precision      : 16-bit"), std::string::npos) << info;
    // sox prints the length in samples after an equals sign, which makes this an exact check where
    // the 0.88 s above is rounded.
    EXPECT_NE(info.find("= " + std::to_string(TickToSample(16)) + " samples"), std::string::npos)
        << info;
}

TEST_F(SoundCommands, RenderAsGameLeavesOutTheLinesTheGameDrops) {
    Write("s.orl", kSong);
    ASSERT_EQ(Render({Path("s.orl"), Path("written.wav")}), 0) << err.str();
    // As written, the order 1 2 1 3 plays module 1 (56 + 1 ticks), module 2 (127 of its 130 notes)
    // and module 1 again; entry 3 adds nothing. That is 241 ticks. The sum goes to TickToSample
    // once, so no rounding of separate parts can add up.
    EXPECT_EQ(WavSamples("written.wav"), TickToSample(56 + 1 + 127 + 56 + 1));

    // Dispatched from the command line, with the flag first.
    out.str("");
    ASSERT_EQ(RunBatchCommand({"--render", "--as-game", Path("s.orl"), Path("game.wav")}, out, err),
              0)
        << err.str();
    EXPECT_NE(out.str().find("1 of 5 lines dropped"), std::string::npos) << out.str();
    // Module 2's line is the one dropped. Its 127 ticks are not left as silence: the second module
    // 1 follows the first directly, for 114 ticks.
    EXPECT_EQ(WavSamples("game.wav"), TickToSample(56 + 1 + 56 + 1));
}

TEST_F(SoundCommands, RenderFailuresSayWhyOnOneLineAndWriteNothing) {
    // The first line promises two song entries, but the order line has one and no modules follow.
    Write("bad.orl", "2\r\n1 \r\n");
    Write("s.orl", kSong);
    Write("kept.wav", "old");

    EXPECT_EQ(Render({Path("missing.orl"), Path("kept.wav")}), 1);
    ExpectOneErrorLineNaming(Path("missing.orl"));

    EXPECT_EQ(Render({Path("bad.orl"), Path("kept.wav")}), 1);
    ExpectOneErrorLineNaming(Path("bad.orl"));

    EXPECT_EQ(Render({Path("s.orl"), Path("no-such-dir/out.wav")}), 1);
    ExpectOneErrorLineNaming(Path("no-such-dir/out.wav"));
    // A missing folder is an error and is not created for the output.
    EXPECT_FALSE(fs::exists(dir / "no-such-dir"));

    // The WAV may not replace the song it comes from.
    EXPECT_EQ(Render({Path("s.orl"), dir.string() + "/./s.orl"}), 1);
    ExpectOneErrorLineNaming("s.orl");
    std::string song;
    EXPECT_EQ(ReadWholeFile(Path("s.orl"), song), std::nullopt);
    EXPECT_EQ(song, kSong);

    std::string kept;
    EXPECT_EQ(ReadWholeFile(Path("kept.wav"), kept), std::nullopt);
    EXPECT_EQ(kept, "old");
    // Nothing but the files written above: no temporary was left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 3);
}

// Over 12 h 25 min no WAV file can hold the sound: refused from the song's
// length before a sample is made, also when a small file repeats a big module.
TEST_F(SoundCommands, RenderRefusesASongLongerThanAWavFileHolds) {
    struct Case {
        const char* name;
        int entries;     // song entries, each naming module 1
        int moduleLines; // lines of module 1, 127 notes of 256 ticks each (29:46)
        const char* lasts;
    };
    // The first case is just over the limit: 26 * 32512 ticks are about 46429 s, or 12:53. The
    // second is a file of some 141 kB whose song lasts 2000 * 1000 * 32512 = 65,024,000,000 ticks,
    // too many for a 32-bit count, so its length has to be added up in a wider type to be refused
    // with the right figure.
    const Case cases[] = {
        {"26 half hours", 26, 1, "(12:53:"},
        {"a big module 2,000 times", 2000, 1000, "(992075:"},
    };
    // Each 3 divides the note length by three in whole numbers: q is 8 ticks, then 2, then 0, and
    // a length of 0 plays as 256 ticks. 127 notes, as many as the game keeps of a line, make 127 *
    // 256 = 32512 ticks.
    const std::string line = "#PLAY q33" + std::string(127, 'c') + " ~!\r\n";
    for (const Case& c : cases) {
        std::string song = std::to_string(c.entries) + "\r\n";
        for (int e = 0; e < c.entries; ++e) {
            song += "1 ";
        }
        song += "\r\n1\r\n" + std::to_string(c.moduleLines) + " 1\r\n";
        for (int l = 0; l < c.moduleLines; ++l) {
            song += line;
        }
        Write("long.orl", song);
        EXPECT_EQ(Render({Path("long.orl"), Path("long.wav")}), 1) << c.name;
        ExpectOneErrorLineNaming(Path("long.orl"));
        EXPECT_NE(err.str().find(c.lasts), std::string::npos) << err.str();
        // A WAV file counts its bytes in 32 bits, and a second takes 48000 * 2 = 96000 of them:
        // 2^32 / 96000 is 44739.24.
        EXPECT_NE(err.str().find("longer than the 44739.24 s (12:25:39) a WAV file can hold"),
                  std::string::npos)
            << err.str();
        EXPECT_FALSE(fs::exists(dir / "long.wav"));
    }
}

// The render made line by line from the song matches the whole file built in
// memory from the export's timeline, byte for byte.
TEST_F(SoundCommands, RenderStreamsTheBytesTheExportsTimelineGives) {
    const std::string songs[] = {
        kSong,
        // Two modules numbered 1: the first in the file is the one the export plays.
        "3\r\n1 2 1 \r\n3\r\n1 1\r\n#PLAY i0x1x2x4x ~!\r\n1 2\r\n#PLAY sc ~!\r\n"
        "2 1\r\n#PLAY h.c#e!g# ~!\r\n/i ~!\r\n",
        // Lines that are not music, a module without lines, and no song order.
        "2\r\n2 1 \r\n2\r\n2 1\r\nHello ~!\r\n#PLAY t+cdcdcdef- ~!\r\n0 2\r\n",
        "0\r\n\r\n1\r\n1 1\r\n#PLAY c ~!\r\n",
    };
    for (const std::string& text : songs) {
        Write("s.orl", text);
        ASSERT_EQ(Render({Path("s.orl"), Path("out.wav")}), 0) << err.str();
        std::string problem;
        // The expected bytes are made apart from the command: parse the text, format the export,
        // split it into lines, lay those out on a timeline and render that in one piece. A
        // difference in module lookup, in line handling or where two lines meet would show in the
        // comparison.
        const std::optional<SongDocument> song = ParseSongFile(text, problem);
        ASSERT_TRUE(song.has_value()) << problem;
        const Timeline timeline =
            WrittenTimeline(SplitLines(FormatExport(*song->song, song->order)));
        std::string wav;
        ASSERT_EQ(ReadWholeFile(Path("out.wav"), wav), std::nullopt);
        EXPECT_EQ(wav, FormatWav(RenderTimeline(timeline))) << text;
    }
}

TEST_F(SoundCommands, WrongArgumentsAreUsageErrors) {
    EXPECT_EQ(Render({}), 2);
    // The song is not written in this test, so status 2 where a missing file would give 1 shows
    // that the arguments are judged before the song is opened.
    EXPECT_EQ(Render({Path("s.orl")}), 2);
    EXPECT_EQ(Render({Path("s.orl"), "a.wav", "b.wav"}), 2);
    EXPECT_EQ(Render({Path("s.orl"), "a.wav", "--loud"}), 2);
    EXPECT_NE(err.str().find("--loud"), std::string::npos);
    EXPECT_EQ(Analyze({}), 2);
    EXPECT_EQ(Analyze({"a.orl", "b.orl"}), 2);
    EXPECT_EQ(Analyze({"--as-game"}), 2);
    // The output names were given without a folder, so a stray file would land in the current
    // directory, not in the test folder.
    EXPECT_FALSE(fs::exists("a.wav"));
}

TEST_F(SoundCommands, GameOptionsTakeANumberInRange) {
    Write("s.orl", kSong);
    const std::string song = Path("s.orl");
    // The neighbours of the valid range are tried: 0 and 256 are refused for --cycle, 10 for
    // --speed and 0 for --passes. The others lack a value, give a word for a number, or use an
    // option with a command or mode that does not take it.
    const std::vector<std::vector<std::string>> wrong = {
        {"--analyze", song, "--cycle"},
        {"--analyze", song, "--cycle", "0"},
        {"--analyze", song, "--cycle", "256"},
        {"--analyze", song, "--speed", "10"},
        {"--analyze", song, "--speed", "four"},
        {"--analyze", song, "--passes", "2"}, // a render's option
        {"--render", song, Path("o.wav"), "--as-game", "--passes", "0"},
        {"--render", song, Path("o.wav"), "--cycle", "1"}, // without --as-game
    };
    for (const std::vector<std::string>& args : wrong) {
        // The label is the last argument, which in most cases is the bad value itself.
        SCOPED_TRACE(args.back());
        out.str("");
        err.str("");
        EXPECT_EQ(RunBatchCommand(args, out, err), 2);
        const std::string message = err.str();
        EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;
    }
    EXPECT_FALSE(fs::exists(dir / "o.wav"));
}

// One module whose program loops: it jumps back to its label on the second
// turn, after two text lines (a window) and a step north (taken as a turn).
const std::string kLoopingSong = "1\r\n1 \r\n1\r\n7 1\r\n#PLAY tc ~!\r\n:top ~!\r\nHello ~!\r\n"
                                 "World ~!\r\n#PLAY td ~!\r\n/n ~!\r\n#top ~!\r\n";

TEST_F(SoundCommands, AnalyzeSaysWhereTheProgramLoopsAndWhatItAssumes) {
    Write("loop.orl", kLoopingSong);
    ASSERT_EQ(Analyze({Path("loop.orl")}), 0) << err.str();
    const std::string text = out.str();
    EXPECT_NE(text.find("as the game plays the export pasted into one object: 0.11 s (2 ticks), "
                        "0 of 7 lines dropped\n"
                        "  the program loops: export line 7 (module 1 line 7, song entry 1) jumps "
                        "back to export line 2 (module 1 line 2, song entry 1); one pass of the "
                        "loop lasts 6 ticks (0.33 s)"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("  export line 3 (module 1 line 3, song entry 1): two or more text lines "
                        "in one turn open a text window"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("  export line 6 (module 1 line 6, song entry 1): the movement /N is "
                        "assumed to take one turn"),
              std::string::npos)
        << text;
    // At the default speed the figures are exact and the report must not hedge; the speed 7 run
    // below has to.
    EXPECT_EQ(text.find("approximate"), std::string::npos);

    // At speed 7 a game tick is about 3 timer ticks, so a turn is 9.
    ASSERT_EQ(Analyze({"--speed", "7", Path("loop.orl")}), 0) << err.str();
    EXPECT_NE(out.str().find("one pass of the loop lasts 9 ticks"), std::string::npos) << out.str();
    EXPECT_NE(out.str().find("game speed 7 is approximate"), std::string::npos) << out.str();
    // At cycle 1 a turn is 2.
    ASSERT_EQ(Analyze({Path("loop.orl"), "--cycle", "1"}), 0) << err.str();
    EXPECT_NE(out.str().find("one pass of the loop lasts 2 ticks"), std::string::npos) << out.str();
}

// A looping song whose pass plays 144 ticks, 24 turns at cycle 3: made
// game-ready, with the waits before its jump back.
const std::string kSeamlessSong = "1\r\n1 \r\n1\r\n8 1\r\n@music ~!\r\n:top ~!\r\n#PLAY t" +
                                  std::string(35, 'c') + " ~!\r\n#PLAY t" + std::string(35, 'd') +
                                  " ~!\r\n#PLAY t" + std::string(35, 'e') + " ~!\r\n#PLAY t" +
                                  std::string(35, 'g') + " ~!\r\n#PLAY txxxx ~!\r\n#top ~!\r\n";

// A pass is 4 * 35 notes and 4 rests of one tick, 144 ticks. The analysis has to promise a
// seamless loop, and the exported text is then played to see that it keeps the promise.
TEST_F(SoundCommands, ALoopIsMadeGameReadyAndAnalyzedAsSeamless) {
    Write("seam.orl", kSeamlessSong);
    ASSERT_EQ(Analyze({Path("seam.orl")}), 0) << err.str();
    EXPECT_NE(out.str().find("  the game-ready loop: export line 8 (module 1 line 8, song entry 1) "
                             "jumps back to export line 2 (module 1 line 2, song entry 1); one "
                             "pass plays 144 ticks (7.91 s), seamless: every pass as written, "
                             "checked over 2 passes (from there the buffer at the jump repeats)"),
              std::string::npos)
        << out.str();
    out.str("");
    err.str("");
    ASSERT_EQ(RunBatchCommand({"--export-game", Path("seam.orl"), Path("game.txt")}, out, err), 0)
        << err.str();
    EXPECT_NE(out.str().find("  the program loops: export line 8 jumps back to export line 2; one "
                             "pass plays 144 ticks (7.91 s), seamless"),
              std::string::npos)
        << out.str();
    std::string text;
    ASSERT_EQ(ReadWholeFile(Path("game.txt"), text), std::nullopt);
    GameSettings settings;
    // More passes than the 2 the report says it checked. A gap at any of the jumps would make the
    // total longer than 4 * 144 = 576 ticks, and a lost line would make it shorter.
    settings.passes = 4;
    const GameRun run = PlayAsGame(SplitLines(text), settings);
    EXPECT_TRUE(run.dropped.empty());
    EXPECT_EQ(run.timeline.TotalTicks(), 4u * 144);
}

TEST_F(SoundCommands, AnalyzeNamesAnUnknownCommandByItsWordAndLine) {
    Write("s.orl", "1\r\n1 \r\n1\r\n3 1\r\n#PLAY tc ~!\r\n#foo ~!\r\n#PLAY td ~!\r\n");
    ASSERT_EQ(Analyze({Path("s.orl")}), 0) << err.str();
    EXPECT_NE(out.str().find("(1 tick), 0 of 3 lines dropped\n"), std::string::npos) << out.str();
    EXPECT_NE(out.str().find("  export line 2 (module 1 line 2, song entry 1): the game stops the "
                             "object's program with \"ERR: Bad command FOO\""),
              std::string::npos)
        << out.str();
}

TEST_F(SoundCommands, RenderAsGamePlaysTheLoopAsOftenAsAsked) {
    Write("loop.orl", kLoopingSong);
    ASSERT_EQ(Render({Path("loop.orl"), Path("one.wav"), "--as-game"}), 0) << err.str();
    // One pass is the first time through: the C and the D, a tick each. The silence before the
    // next turn is not rendered.
    EXPECT_EQ(WavSamples("one.wav"), TickToSample(2));
    EXPECT_NE(out.str().find("0 of 7 lines dropped; the program loops every 6 ticks, 1 pass "
                             "rendered"),
              std::string::npos)
        << out.str();
    // Each pass after the first plays the D once more, a turn after the last.
    ASSERT_EQ(Render({Path("loop.orl"), Path("three.wav"), "--as-game", "--passes", "3"}), 0)
        << err.str();
    // Turns start at ticks 0, 6 and 12. The C and the first D fill ticks 0 and 1, a rest of 4
    // leads to the D at 6, and a rest of 5 to the D at 12, so the sound ends at tick 13.
    EXPECT_EQ(WavSamples("three.wav"), TickToSample(1 + 1 + 4 + 1 + 5 + 1));
    EXPECT_NE(out.str().find("3 passes rendered"), std::string::npos) << out.str();
}

TEST_F(SoundCommands, AnalyzeReportsEveryModuleTheSongAndTheGamesWarnings) {
    Write("s.orl", kSong);
    ASSERT_EQ(Analyze({Path("s.orl")}), 0) << err.str();
    EXPECT_EQ(err.str(), "");
    const std::string longLine = "#PLAY t" + std::string(130, 'c');
    // The whole report is compared, so any change of wording or layout shows here. Its figures
    // follow from kSong: 143 events are 8 + 127 + 8, and 241 ticks are 57 + 127 + 57. Module 2's
    // line has 7 + 130 = 137 characters, and the first lost note is in column 7 + 127 + 1 = 135.
    // The 255 bytes are two for each of the 127 events kept and one for the code of the 128th.
    // Module 4 is listed but adds nothing to the totals.
    EXPECT_EQ(out.str(),
              Path("s.orl") +
                  ": 3 modules; song order 1 2 1 3\n"
                  "\n"
                  "module 1: 2 lines, 8 events, 57 ticks, 3.13 s\n"
                  "  line 1: 7 events, 56 ticks, 3.08 s\n"
                  "    #PLAY qcdefgab\n"
                  "  line 2: 1 event, 1 tick, 0.05 s; ignored: 'z' at column 7\n"
                  "    #PLAY zc\n"
                  "\n"
                  "module 2: 1 line, 127 events, 127 ticks, 6.98 s\n"
                  "  line 1: 127 events, 127 ticks, 6.98 s\n"
                  "    " +
                  longLine +
                  "\n"
                  "\n"
                  "module 4: 1 line, 1 event, 15 ticks, 0.82 s (not in the song order)\n"
                  "  line 1: 1 event, 15 ticks, 0.82 s\n"
                  "    #PLAY w3.c\n"
                  "\n"
                  "song as written: 4 entries, 5 lines, 143 events, 241 ticks, 13.24 s\n"
                  "as the game plays the export pasted into one object: 6.26 s (114 ticks), "
                  "1 of 5 lines dropped\n"
                  "game-ready export (--export-game): 11 waits added, 1 line split, 13.24 s "
                  "(241 ticks) as the game will play it, nothing dropped, as written\n"
                  "\n"
                  "warnings: 4\n"
                  "  module 2 line 1: 137 characters: ZZT's editor keeps 42 and cuts the rest\n"
                  "  module 2 line 1: 130 events: the game keeps 127 and loses 3 events from "
                  "column 135 on; the 128th event's code fills the sound buffer to 255 bytes, so "
                  "the game takes the line only when no music plays\n"
                  "  song entry 4 names module 3, which does not exist: the export has nothing "
                  "for it\n"
                  "  export line 3 (module 2 line 1, song entry 2): the game drops it; its "
                  "255-byte sound buffer is full when the object runs it at 0.00 s\n");
}

TEST_F(SoundCommands, AnalyzeSaysWhatAMovementDoesAndCallsNoSeparatorIgnored) {
    Write("s.orl", "1\r\n1 \r\n1\r\n3 1\r\n#PLAY tc ~!\r\n/i ~!\r\n#end ~!\r\n");
    ASSERT_EQ(Analyze({Path("s.orl")}), 0) << err.str();
    EXPECT_NE(out.str().find("  line 1: 1 event, 1 tick, 0.05 s\n"), std::string::npos)
        << out.str();
    EXPECT_NE(out.str().find("  line 2: not a #PLAY command: the object waits one turn\n"),
              std::string::npos)
        << out.str();
    EXPECT_NE(out.str().find("  line 3: not a #PLAY command\n"), std::string::npos) << out.str();
    EXPECT_EQ(out.str().find("ignored"), std::string::npos) << out.str();
}

TEST_F(SoundCommands, AnalyzeCountsOneOfEachInTheSingular) {
    Write("s.orl", "1\r\n1 \r\n1\r\n1 1\r\n#PLAY tc ~!\r\n");
    ASSERT_EQ(Analyze({Path("s.orl")}), 0) << err.str();
    // "0 of 1 lines" keeps its plural: there the noun does not follow the count, as it does in "1
    // line" and "1 tick".
    EXPECT_EQ(out.str(), Path("s.orl") +
                             ": 1 module; song order 1\n"
                             "\n"
                             "module 1: 1 line, 1 event, 1 tick, 0.05 s\n"
                             "  line 1: 1 event, 1 tick, 0.05 s\n"
                             "    #PLAY tc\n"
                             "\n"
                             "song as written: 1 entry, 1 line, 1 event, 1 tick, 0.05 s\n"
                             "as the game plays the export pasted into one object: 0.05 s (1 "
                             "tick), 0 of 1 lines dropped\n"
                             "game-ready export (--export-game): 0 waits added, 0 lines split, "
                             "0.05 s (1 tick) as the game will play it, nothing dropped, as "
                             "written\n"
                             "\n"
                             "warnings: none\n");
}

TEST_F(SoundCommands, AnalyzeWarnsOfLinesAfterEnd) {
    // Order 1 2: module 1 ends the object's program, so module 2 never runs.
    Write("s.orl", "2\r\n1 2 \r\n2\r\n2 1\r\n#PLAY c ~!\r\n#end ~!\r\n"
                   "2 2\r\n#PLAY d ~!\r\n#PLAY e ~!\r\n");
    ASSERT_EQ(Analyze({Path("s.orl")}), 0) << err.str();
    const std::string text = out.str();
    // The two lines of module 2 count toward the 4 lines but not as dropped; they get the warning
    // about #end instead.
    EXPECT_NE(text.find("as the game plays the export pasted into one object: 0.05 s (1 tick), "
                        "0 of 4 lines dropped\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("warnings: 1\n  export line 2 (module 1 line 2, song entry 1): #end "
                        "stops the object's program; the game never runs the 2 lines after it\n"),
              std::string::npos)
        << text;
}

// Entries naming missing or empty modules add no export lines; a dropped
// line is still traced to its own entry.
TEST_F(SoundCommands, AnalyzeTracesExportLinesPastEntriesWithoutLines) {
    // Order 5 2 7 5 2: module 5 does not exist, module 7 has no lines, and
    // module 2's one line fills the game's buffer, so its second copy drops.
    Write("s.orl",
          "5\r\n5 2 7 5 2 \r\n2\r\n1 2\r\n#PLAY t" + std::string(130, 'c') + " ~!\r\n0 7\r\n");
    ASSERT_EQ(Analyze({Path("s.orl")}), 0) << err.str();
    const std::string text = out.str();
    // The export has two lines, both module 2's, from entries 2 and 5. The first copy is taken
    // because no music plays yet; the second meets a full buffer. Counting entries without
    // allowing for the empty ones would name the wrong entry.
    EXPECT_NE(text.find("  export line 2 (module 2 line 1, song entry 5): the game drops it"),
              std::string::npos)
        << text;
    // The length as written includes the dropped copy: 2 * 127 = 254 events of one tick.
    EXPECT_NE(text.find("song as written: 5 entries, 2 lines, 254 events, 254 ticks"),
              std::string::npos)
        << text;
}

TEST_F(SoundCommands, AnalyzeFailuresSayWhyOnOneLine) {
    EXPECT_EQ(Analyze({Path("missing.orl")}), 1);
    ExpectOneErrorLineNaming(Path("missing.orl"));
    // The song order holds a letter where a module number belongs.
    Write("bad.orl", "1\r\nx \r\n");
    EXPECT_EQ(Analyze({Path("bad.orl")}), 1);
    ExpectOneErrorLineNaming(Path("bad.orl"));
}

// Eight lines of 35 one-tick notes and one of 50 eighths: pasted as they
// are, the game drops most of them.
const std::string kCrowdedSong = [] {
    // At two bytes an event the eight lines need 8 * 70 = 560 bytes, far more than the 255-byte
    // buffer holds. They are 7 + 35 = 42 characters long, just what the editor keeps, while the
    // last line has 57 and has to be split as well.
    std::string song = "1\r\n1 \r\n1\r\n9 1\r\n";
    for (int i = 0; i < 8; ++i) {
        song += "#PLAY t" + std::string(35, 'c') + " ~!\r\n";
    }
    return song + "#PLAY q" + std::string(50, 'e') + " ~!\r\n";
}();

TEST_F(SoundCommands, ExportGameWritesTextTheGamePlaysAsWritten) {
    Write("s.orl", kCrowdedSong);
    ASSERT_EQ(RunBatchCommand({"--export-game", Path("s.orl"), Path("game.txt")}, out, err), 0)
        << err.str();
    EXPECT_EQ(err.str(), "");
    EXPECT_NE(out.str().find("nothing dropped, as written"), std::string::npos) << out.str();

    std::string text;
    ASSERT_EQ(ReadWholeFile(Path("game.txt"), text), std::nullopt);
    ASSERT_GE(text.size(), 2u);
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
    const std::vector<std::string> lines = SplitLines(text);
    for (const std::string& line : lines) {
        EXPECT_LE(line.size(), 42u) << line;
    }
    // The song's lines as they were meant, without the " ~!" that ends each one in the song file.
    // They are the measure for the exported text below.
    std::vector<std::string> written(8, "#PLAY t" + std::string(35, 'c'));
    written.push_back("#PLAY q" + std::string(50, 'e'));
    const GameRun run = PlayAsGame(lines);
    EXPECT_TRUE(run.dropped.empty());
    // Comparing events and not just the total length also catches a split that loses the note
    // length: the second part of the q line has to set it again, because a #PLAY line starts at
    // one tick a note.
    EXPECT_EQ(run.timeline.events, WrittenTimeline(written).events);
    // Pasted as exported, the game would drop lines.
    EXPECT_FALSE(PlayAsGame(written).dropped.empty());
}

TEST_F(SoundCommands, ExportGameWritesTheCycleAndEndWhenAsked) {
    Write("s.orl", "1\r\n1 \r\n1\r\n1 1\r\n#PLAY c ~!\r\n");
    ASSERT_EQ(
        RunBatchCommand({"--export-game", Path("s.orl"), Path("game.txt"), "--cycle", "1", "--end"},
                        out, err),
        0)
        << err.str();
    std::string text;
    ASSERT_EQ(ReadWholeFile(Path("game.txt"), text), std::nullopt);
    // The order matters: the cycle is set first, /i then lets one turn go by before any music, and
    // #end comes after the last line of the song.
    EXPECT_EQ(text, "#cycle 1\r\n/i\r\n#PLAY c\r\n#end\r\n");
}

TEST_F(SoundCommands, ExportGameRefusalsLeaveTheOutputAsItWas) {
    Write("loop.orl", kLoopingSong);
    Write("s.orl", kCrowdedSong);
    Write("kept.txt", "old");
    const std::vector<std::vector<std::string>> failing = {
        {Path("loop.orl"), Path("kept.txt")},              // a program that loops
        {Path("s.orl"), Path("kept.txt"), "--cycle", "8"}, // 8 does not divide 420
        {Path("missing.orl"), Path("kept.txt")},           // no song
        {Path("s.orl"), Path("no-such-dir/kept.txt")},     // nowhere to write
        {Path("s.orl"), dir.string() + "/./s.orl"},        // the song itself
    };
    for (const std::vector<std::string>& args : failing) {
        SCOPED_TRACE(args[0] + " " + args[1]);
        // RunBatchCommand is called directly here, so the streams are emptied by hand; otherwise
        // the count of one line would fail from the second case on.
        out.str("");
        err.str("");
        std::vector<std::string> command = {"--export-game"};
        command.insert(command.end(), args.begin(), args.end());
        EXPECT_EQ(RunBatchCommand(command, out, err), 1);
        const std::string message = err.str();
        EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;
        EXPECT_EQ(out.str(), "");
    }
    // err still holds the message of the last case, the song given as its own output.
    EXPECT_NE(err.str().find("s.orl"), std::string::npos);
    std::string kept;
    ASSERT_EQ(ReadWholeFile(Path("kept.txt"), kept), std::nullopt);
    EXPECT_EQ(kept, "old");
    std::string song;
    ASSERT_EQ(ReadWholeFile(Path("s.orl"), song), std::nullopt);
    EXPECT_EQ(song, kCrowdedSong);

    // These are wrong command lines, with status 2 where the refusals above have 1: no output
    // named, --cycle without its number, and an unknown option.
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"--export-game", Path("s.orl")},
                                               {"--export-game", Path("s.orl"), "o", "--cycle"},
                                               {"--export-game", Path("s.orl"), "o", "--loud"}}) {
        EXPECT_EQ(RunBatchCommand(args, out, err), 2);
    }
}

TEST_F(SoundCommands, AnalyzeGivesTheGameReadyFigures) {
    Write("s.orl", kCrowdedSong);
    ASSERT_EQ(Analyze({Path("s.orl")}), 0) << err.str();
    EXPECT_NE(out.str().find("game-ready export (--export-game): "), std::string::npos);
    EXPECT_NE(out.str().find("as the game will play it, nothing dropped, as written\n"),
              std::string::npos)
        << out.str();
    Write("loop.orl", kLoopingSong);
    // The analysis succeeds although the game-ready export of this song is refused: the refusal is
    // a finding in the report, not an error of the command.
    ASSERT_EQ(Analyze({Path("loop.orl")}), 0) << err.str();
    EXPECT_NE(out.str().find("game-ready export (--export-game): refused: export line 7: "),
              std::string::npos)
        << out.str();
}

} // namespace

namespace {

TEST_F(SoundCommands, AnalyzeListsAModuleOfAnEarlierNumberAsShadowed) {
    // Two modules numbered 1 and a third: the export plays the first module 1.
    Write("s.orl", "2\r\n1 2 \r\n3\r\n1 1\r\n#PLAY c ~!\r\n1 1\r\n#PLAY d" + std::string(40, 'e') +
                       " ~!\r\n1 2\r\n#PLAY f ~!\r\n");
    ASSERT_EQ(Analyze({Path("s.orl")}), 0) << err.str();
    const std::string text = out.str();
    EXPECT_NE(text.find("\nmodule 1: 1 line, 1 event, 1 tick, 0.05 s\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find("\nmodule 1: 1 line, 41 events, 41 ticks, 2.25 s (shadowed by the module "
                        "of the same number before it: never played)\n"),
              std::string::npos)
        << text;
    // Only the first module 1 and module 2 count, a note each. The 41 notes of the shadowed module
    // would show up here if the lookup took the later one.
    EXPECT_NE(text.find("song as written: 2 entries, 2 lines, 2 events, 2 ticks"),
              std::string::npos)
        << text;
    // One warning for it, none for its 47-character line.
    EXPECT_NE(text.find("warnings: 1\n  module 1 (the 2nd of that number) is shadowed by the "
                        "first: the export and the song order never reach it"),
              std::string::npos)
        << text;
}

// The command's game figures, made from the song's modules in song order,
// are the game model's over the whole export.
TEST_F(SoundCommands, AsGameFiguresAreTheWholeExportsRun) {
    // With its 5-note neighbour this line comes to 240 + 10 = 250 bytes, so one entry of module 2
    // fits the buffer and the next, run in the same turn, does not.
    const std::string full = "#PLAY t" + std::string(120, 'c') + " ~!\r\n";
    const std::string songs[] = {
        kSong,
        kLoopingSong,
        kCrowdedSong,
        // Module 2 drops in each of its entries; module 3 loops back into module 2.
        "4\r\n2 2 2 3 \r\n2\r\n2 2\r\n" + full +
            "#PLAY tcdefg ~!\r\n3 3\r\n:x ~!\r\n/i ~!\r\n#x ~!\r\n",
        // An #end in the middle entry keeps the third from running.
        "3\r\n1 2 1 \r\n2\r\n2 1\r\n#PLAY c ~!\r\n/n ~!\r\n1 2\r\n#end ~!\r\n",
        // A jump forward into a later entry, past lines that never run.
        ("3\r\n1 2 3 \r\n3\r\n2 1\r\n#PLAY c ~!\r\n#there ~!\r\n1 2\r\n#PLAY d ~!\r\n"
         "2 3\r\n:there ~!\r\n#PLAY e ~!\r\n"),
    };
    for (const std::string& text : songs) {
        SCOPED_TRACE(text);
        Write("s.orl", text);
        std::string problem;
        const std::optional<SongDocument> song = ParseSongFile(text, problem);
        ASSERT_TRUE(song.has_value()) << problem;
        const std::vector<std::string> lines = SplitLines(FormatExport(*song->song, song->order));
        // Three passes matter for the songs that loop; the others must come out the same for
        // either number.
        for (int passes : {1, 3}) {
            GameSettings settings;
            settings.passes = passes;
            // The model runs over all export lines at once, while the command is given only the
            // song file. Both the sound and the count of dropped lines have to agree.
            const GameRun whole = PlayAsGame(lines, settings);
            ASSERT_EQ(Render({Path("s.orl"), Path("g.wav"), "--as-game", "--passes",
                              std::to_string(passes)}),
                      0)
                << err.str();
            std::string wav;
            ASSERT_EQ(ReadWholeFile(Path("g.wav"), wav), std::nullopt);
            EXPECT_EQ(wav, FormatWav(RenderTimeline(whole.timeline)));
            EXPECT_NE(out.str().find(", " + std::to_string(whole.dropped.size()) + " of " +
                                     std::to_string(lines.size()) + " lines dropped"),
                      std::string::npos)
                << out.str();
        }

        // Run again with default settings, because Analyze is called without options.
        const GameRun whole = PlayAsGame(lines);
        ASSERT_EQ(Analyze({Path("s.orl")}), 0) << err.str();
        const std::string report = out.str();
        const uint64_t ticks = whole.timeline.TotalTicks();
        EXPECT_NE(report.find("(" + CountText(ticks, "tick", "ticks") + "), " +
                              std::to_string(whole.dropped.size()) + " of " +
                              std::to_string(lines.size()) + " lines dropped\n"),
                  std::string::npos)
            << report;
        // Each dropped line and each note is told once, in the order the run met them.
        size_t at = 0;
        // The search goes on from the last hit, so a line reported before its predecessor is not
        // found and the test fails. Lines count from 0 in the run and from 1 in the report.
        for (int32_t line : whole.dropped) {
            at = report.find("  export line " + std::to_string(line + 1) + " ", at);
            ASSERT_NE(at, std::string::npos) << "dropped line " << line + 1 << "\n" << report;
            EXPECT_NE(report.find("the game drops it", at), std::string::npos);
        }
        for (const ProgramNote& note : whole.notes) {
            // An #end is left to the count further down, since its warning depends on how many
            // lines after it never ran.
            if (note.kind == ProgramNote::kEnd) {
                continue;
            }
            at = report.find("  export line " + std::to_string(note.line + 1) + " ", at);
            ASSERT_NE(at, std::string::npos) << "note on line " << note.line + 1 << "\n" << report;
        }
        if (whole.loop.loops) {
            EXPECT_NE(report.find("one pass of the loop lasts " +
                                  CountText(whole.loop.ticks, "tick", "ticks")),
                      std::string::npos)
                << report;
        }
        size_t notRunAfterEnd = 0;
        for (const ProgramNote& note : whole.notes) {
            if (note.kind == ProgramNote::kEnd) {
                // Position alone does not decide: a line after #end can have run through a jump,
                // so its fate is asked. In the song with order 1 2 1, #end is the third of five
                // export lines and the two after it never run, so the report must say "2 lines".
                for (size_t l = note.line + 1; l < lines.size(); ++l) {
                    notRunAfterEnd += whole.fates[l].kind == LineFate::kNotRun ? 1 : 0;
                }
            }
        }
        // With no such line there is no warning to look for.
        if (notRunAfterEnd > 0) {
            EXPECT_NE(report.find("the game never runs the " +
                                  CountText(notRunAfterEnd, "line", "lines") + " after it"),
                      std::string::npos)
                << report;
        }
    }
}

} // namespace
