// The message bar model, the .tik line reader, --check, and --preview off a terminal.
#include "ticker/driver.h"
#include "ticker/message_bar.h"
#include "ticker/preview.h"
#include "ticker/tests/case_name.h"
#include "ticker/tests/temp_folder.h"
#include "ticker/tik_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The expected row is typed out for each case instead of being computed, so the column arithmetic
// is checked against fixed results.
struct BarCase {
    const char* name;
    std::string line;
    std::string row; // as the game draws it; empty for a line without text
};

// Every message gets one space on each side, so the full row of 58 characters is 1 space, then "
// ", the text and " ": its own leading space makes that three spaces before the first "a".
const BarCase kBarCases[] = {
    // " HI " is 4 long: (60 - 4) div 2 = 28 spaces, then " ", the message and " ".
    {"short text is centred", "/i HI ", std::string(28, ' ') + "  HI  "},
    // Odd lengths round down: (60 - 5) div 2 = 27.
    {"odd length rounds the column down", "/i HIJ ", std::string(27, ' ') + "  HIJ  "},
    {"upper case idle step", "/I X", std::string(29, ' ') + "  X "},
    {"only spaces still show", "/i   ", std::string(28, ' ') + "     "},
    {"58 characters fill the bar from column 1", "/i " + std::string(57, 'a'),
     "   " + std::string(57, 'a') + " "},
    {"longer text is cut to 58", "/i " + std::string(57, 'a') + "bcd",
     "   " + std::string(57, 'a') + " "},
    {"high bytes count as one character each", "/i \xC9\xCD\xBB",
     std::string(28, ' ') + "  \xC9\xCD\xBB "},
};

// GoogleTest finds PrintTo by argument-dependent lookup, so it has to stay in the namespace of
// BarCase. Without it a failing case would be shown as raw bytes.
void PrintTo(const BarCase& c, std::ostream* os) {
    *os << c.name;
}

class BarRows : public testing::TestWithParam<BarCase> {};

// Runs the whole path of a line: FrameText takes off the two characters "/i", and BarMessage and
// BarRow cut and centre the rest. The ASSERT has to stand before *text, which is undefined for a
// line that is no frame.
TEST_P(BarRows, AreDrawnAsTheGameDrawsThem) {
    const BarCase& c = GetParam();
    const auto text = FrameText(c.line);
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(BarRow(BarMessage(*text)), c.row);
}

// GoogleTest needs a different name for each case, so two rows of a table must not give the same
// test name.
INSTANTIATE_TEST_SUITE_P(Table, BarRows, testing::ValuesIn(kBarCases), CaseName<BarCase>);

// The prefix has to be the very first two bytes: a leading space, a lone slash or another letter
// after it gives nullopt.
TEST(MessageBar, LinesThatAreNoIdleStepHaveNoFrame) {
    for (const char* line : {"", "/", "i HI", " /i HI", "/n HI", "#play c", "?i HI"}) {
        EXPECT_EQ(FrameText(line), std::nullopt) << line;
    }
    // A bare "/i" is a frame with empty text, which is not the same as nullopt: CheckTikFile
    // rejects a file on nullopt, while the preview keeps the message it already shows.
    EXPECT_EQ(FrameText("/i"), std::string_view());
}

TEST(MessageBar, ColourCountsDownFromTheLifetime) {
    // Speed 4: 200 div 9 = 22 ticks; the colour is 9 + (ticks left mod 7): 22 gives 10.
    const std::vector<int> expected = {10, 9,  15, 14, 13, 12, 11, 10, 9,  15, 14,
                                       13, 12, 11, 10, 9,  15, 14, 13, 12, 11, 10};
    std::vector<int> colours;
    // Ends at the first age without a colour. Age 0 has 22 ticks left and age 21 has 1, so
    // comparing the vectors checks the lifetime as well as the colours.
    for (int age = 0; MessageColour(4, age); ++age) {
        colours.push_back(*MessageColour(4, age));
    }
    EXPECT_EQ(colours, expected);
}

// The speeds stand at both ends of each pace: 1 and 3 take one timer tick, 4 and 6 take two, 7 and
// 9 take three. The lifetime fits 200 div (2 * speed + 1), for example 200 div 15 = 13 at speed 7.
TEST(MessageBar, PaceOfEachSpeed) {
    struct Pace {
        int speed, lifetime, timerTicks;
    };
    for (const Pace& p : {Pace{1, 66, 1}, Pace{3, 28, 1}, Pace{4, 22, 2}, Pace{6, 15, 2},
                          Pace{7, 13, 3}, Pace{9, 10, 3}}) {
        EXPECT_EQ(MessageLifetime(p.speed), p.lifetime) << p.speed;
        EXPECT_EQ(TimerTicksPerGameTick(p.speed), p.timerTicks) << p.speed;
    }
    // Two timer ticks of 65536 / 1193181.67 s: one /i at cycle 3 lasts 329.6 ms.
    EXPECT_NEAR(3 * GameTickSeconds(4), 0.3296, 0.0001);
}

TEST(MessageBar, NewTextReplacesTheMessageAndItsAge) {
    MessageBar bar(4);
    EXPECT_EQ(bar.Colour(), std::nullopt);
    bar.Show(" OLD ");
    bar.Tick();
    bar.Tick();
    // Two ticks leave 20 of the 22: 9 + (20 mod 7) = 15.
    EXPECT_EQ(bar.Colour(), 15);
    bar.Show(" NEW " + std::string(80, 'x'));
    // Back to 22 ticks left and colour 10; had Show kept the old age, the colour would still be
    // 15.
    EXPECT_EQ(bar.Colour(), 10);
    // The new text has 5 + 80 = 85 characters, so Show has to cut it.
    EXPECT_EQ(bar.Message().size(), kMessageBarLimit);
    // 22 ticks are the whole lifetime at speed 4, so the last one takes the message away.
    for (int i = 0; i < 22; ++i) {
        bar.Tick();
    }
    EXPECT_EQ(bar.Colour(), std::nullopt); // aged out
}

// The row starts with a carriage return, a colour reset and an erase to the end of the line, so it
// can be drawn over the previous one. Colour 10, that of a new message at speed 4, becomes 92,
// bright green, on black. The 28 spaces come from the 3 bytes of the message; counting the 5 bytes
// of its UTF-8 form would give 27.
TEST(MessageBar, AnsiRowClearsTheLineAndColoursTheMessage) {
    MessageBar bar(4);
    bar.Show(" \x02 ");
    EXPECT_EQ(AnsiBarRow(bar),
              "\r\x1b[0m\x1b[K" + std::string(28, ' ') + "\x1b[40;92m  \u263B  \x1b[0m");
    // Without a message only the erasing part is left, which wipes a row drawn earlier.
    MessageBar empty(4);
    EXPECT_EQ(AnsiBarRow(empty), "\r\x1b[0m\x1b[K");
}

TEST(MessageBar, CodePageGlyphs) {
    // The length 9 is needed because the literal holds a NUL, at which the plain constructor would
    // stop. NUL becomes an ordinary space here, unlike in window/cp437.h, which shows it as
    // U+2400.
    EXPECT_EQ(Cp437ToUtf8(std::string("A\0\x01\x7F\x80\xB0\xDB\xE1\xFF", 9)),
              "A \u263A\u2302\u00C7\u2591\u2588\u00DF\u00A0");
}

struct SplitCase {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;
};

const SplitCase kSplitCases[] = {
    {"CR LF ends", "/i A\r\n/i B\r\n", {"/i A", "/i B"}},
    {"LF ends", "/i A\n/i B\n", {"/i A", "/i B"}},
    {"lone CR ends, as in the game", "/i A\r/i B", {"/i A", "/i B"}},
    {"last line without an end", "/i A\r\n/i B", {"/i A", "/i B"}},
    {"empty lines count", "\r\n\n/i A\r\n", {"", "", "/i A"}},
    {"empty file", "", {}},
    // DOS tools end a file with Ctrl-Z (0x1A): no part of the last line, and no line alone.
    {"Ctrl-Z after the last line end", "/i A\r\n\x1A", {"/i A"}},
    {"Ctrl-Z bytes ending the last line", "/i A\r\n/i B\x1A\x1A\x1A", {"/i A", "/i B"}},
    {"only Ctrl-Z", "\x1A", {}},
    {"Ctrl-Z inside the file stays", "/i \x1A\r\n\x1A\r\n/i B", {"/i \x1A", "\x1A", "/i B"}},
    {"Ctrl-Z then a last byte stays", "/i A\x1A.", {"/i A\x1A."}},
};

void PrintTo(const SplitCase& c, std::ostream* os) {
    *os << c.name;
}

class TikLines : public testing::TestWithParam<SplitCase> {};

// Every case runs with three read sizes and must give the same lines, so the reader may not rely
// on a CR and its LF, or a run of Ctrl-Z, arriving together.
TEST_P(TikLines, SplitAtEveryKindOfLineEnd) {
    const SplitCase& c = GetParam();
    // Pieces of one byte put every line end across a read boundary.
    for (std::size_t chunk : {std::size_t(1), std::size_t(2), SIZE_MAX}) {
        StringSource source(c.bytes, chunk);
        TikLineReader reader(source);
        std::vector<std::string> lines;
        TikLine line;
        while (reader.Next(line)) {
            // Numbers start at 1, and lines holds only the earlier lines at this point, hence the
            // + 1.
            EXPECT_EQ(line.number, static_cast<std::int64_t>(lines.size() + 1));
            // Holds only because every line in the table is shorter than kHeadSize; a longer case
            // would need its own test, like the one below.
            EXPECT_EQ(line.length, line.head.size());
            lines.push_back(line.head);
        }
        EXPECT_EQ(lines, c.lines) << "chunk " << chunk;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, TikLines, testing::ValuesIn(kSplitCases), CaseName<SplitCase>);

// The line is 200003 bytes long and takes 49 reads of 4096, so length has to add up across reads
// while head stops at 64 bytes. Reading "/i B" next shows that the rest of the long line was
// skipped whole.
TEST(TikLines, LongLinesKeepTheirLengthButOnlyTheirHead) {
    const std::string longLine = "/i " + std::string(200000, 'x');
    const std::string bytes = longLine + "\r\n/i B\r\n"; // the source only views it
    StringSource source(bytes, 4096);
    TikLineReader reader(source);
    TikLine line;
    ASSERT_TRUE(reader.Next(line));
    EXPECT_EQ(line.length, longLine.size());
    EXPECT_EQ(line.head, longLine.substr(0, TikLine::kHeadSize));
    ASSERT_TRUE(reader.Next(line));
    EXPECT_EQ(line.head, "/i B");
    EXPECT_FALSE(reader.Next(line));
}

struct Ran {
    int status;
    std::string out;
    std::string err;
};

// Runs the program's entry point in memory and keeps both streams apart. The last argument, false,
// stands for output that is not a terminal, so --preview prints plain rows.
Ran RunViewer(const std::vector<std::string>& args) {
    std::ostringstream out;
    std::ostringstream err;
    const int status = RunTicker(args, out, err, false);
    return {status, out.str(), err.str()};
}

// Cuts are findings, not failures, so the status stays 0 and err stays empty. Frame 3 breaks both
// limits and gets two lines, the message bar first, and is counted once in each total.
TEST(Check, NamesEveryFrameThatIsCut) {
    TempFolder dir;
    // Frame 2's text is 58 characters (fits) in a line of 60 (editor cuts); frame 3's text is 59.
    dir.Write("m.tik",
              "/i HI \r\n/i " + std::string(57, 'a') + "\r\n/i " + std::string(58, 'b') + "\r\n");
    const Ran ran = RunViewer({"--check", dir.File("m.tik")});
    EXPECT_EQ(ran.status, 0);
    EXPECT_EQ(ran.err, "");
    EXPECT_EQ(ran.out, "frame 2: editor: the line has 60 characters, ZZT's editor keeps 50\n"
                       "frame 3: message bar: 59 characters of text, the bar shows the first 58\n"
                       "frame 3: editor: the line has 61 characters, ZZT's editor keeps 50\n" +
                           dir.File("m.tik") +
                           ": 3 frames, 1 cut by the message bar (58 characters), 2 by the "
                           "editor (50 characters)\n");
}

// The line has 3 + 47 = 50 characters, exactly the editor's limit, and its text has 48. Nothing is
// reported because only more than the limit counts as a cut.
TEST(Check, ALineOf50AndTextOf58AreKept) {
    TempFolder dir;
    dir.Write("m.tik", "/i " + std::string(47, 'a') + "\r\n");
    const Ran ran = RunViewer({"--check", dir.File("m.tik")});
    EXPECT_EQ(ran.status, 0);
    EXPECT_EQ(ran.out, dir.File("m.tik") + ": 1 frame, 0 cut by the message bar (58 characters), "
                                           "0 by the editor (50 characters)\n");
}

struct CommandCase {
    const char* name;
    // An argument that starts with "@/" is turned into a path in the test's own folder.
    std::vector<std::string> args;
    std::string file; // written to x.tik in the test's folder when not empty
    // 1 when the file cannot be opened or is no ticker output, 2 when the command line itself is
    // wrong.
    int status;
    std::string errMentions;
};

// No test creates the files "a" and "b": status 2 instead of 1 shows that the arguments are judged
// before a file is opened.
const CommandCase kCommandCases[] = {
    {"check of a missing file", {"--check", "@/missing.tik"}, "", 1, "cannot open"},
    {"preview of a missing file", {"--preview", "@/missing.tik"}, "", 1, "cannot open"},
    {"check of a file that is no ticker output",
     {"--check", "@/x.tik"},
     "/i A\r\nHELLO\r\n",
     1,
     "line 2 is not a ticker frame"},
    {"preview of a file that is no ticker output",
     {"--preview", "@/x.tik"},
     "#play c\r\n",
     1,
     "line 1 is not a ticker frame"},
    {"check without a file", {"--check"}, "", 2, "--check needs a .tik file"},
    {"check with two files", {"--check", "a", "b"}, "", 2, "--check takes one file"},
    {"check does not take a pace", {"--check", "a", "--cycle", "2"}, "", 2, "--cycle"},
    {"preview with cycle 0", {"--preview", "a", "--cycle", "0"}, "", 2, "--cycle needs"},
    {"preview with speed 10", {"--preview", "a", "--speed", "10"}, "", 2, "--speed needs"},
    {"preview with a cycle that is no number",
     {"--preview", "a", "--cycle", "3x"},
     "",
     2,
     "--cycle needs"},
    {"preview with the cycle missing", {"--preview", "a", "--cycle"}, "", 2, "--cycle needs"},
    {"preview with an unknown option", {"--preview", "a", "--fast"}, "", 2, "--fast"},
};

void PrintTo(const CommandCase& c, std::ostream* os) {
    *os << c.name;
}

class ViewerCommands : public testing::TestWithParam<CommandCase> {};

TEST_P(ViewerCommands, FailWithOneLine) {
    const CommandCase& c = GetParam();
    TempFolder dir;
    if (!c.file.empty()) {
        dir.Write("x.tik", c.file);
    }
    std::vector<std::string> args = c.args;
    for (std::string& arg : args) {
        // With position 0, rfind compares only at the start, so this is a prefix test.
        if (arg.rfind("@/", 0) == 0) {
            arg = dir.File(arg.substr(2));
        }
    }
    const Ran ran = RunViewer(args);
    EXPECT_EQ(ran.status, c.status);
    EXPECT_NE(ran.err.find(c.errMentions), std::string::npos) << ran.err;
    // Exactly one line end: the error is a single, finished line.
    EXPECT_EQ(std::count(ran.err.begin(), ran.err.end(), '\n'), 1) << ran.err;
}

INSTANTIATE_TEST_SUITE_P(Table, ViewerCommands, testing::ValuesIn(kCommandCases),
                         CaseName<CommandCase>);

TEST(Help, PrintsTheUsageOfEveryMode) {
    const Ran ran = RunViewer({"--help"});
    EXPECT_EQ(ran.status, 0);
    EXPECT_EQ(ran.err, "");
    EXPECT_EQ(ran.out, TickerUsageText());
    // The comparison above would still hold if the usage text lost a mode, so its words are looked
    // for one by one.
    for (const char* word : {"INPUT-FILE", "--check", "--preview", "--cycle", "--speed"}) {
        EXPECT_NE(ran.out.find(word), std::string::npos) << word;
    }
}

// The default pace leaves 3 game ticks between frames, far below the lifetime of 22, so " HO " is
// still there at the third frame.
TEST(Preview, OffATerminalPrintsOneRowPerFrame) {
    TempFolder dir;
    // The third line has no text, so the second frame's message stays for that frame.
    dir.Write("m.tik", "/i HI \r\n/i HO \r\n/i\r\n");
    const Ran ran = RunViewer({"--preview", dir.File("m.tik")});
    EXPECT_EQ(ran.status, 0);
    const std::string pad(28, ' ');
    EXPECT_EQ(ran.out, dir.File("m.tik") + ": cycle 3, speed 4, one frame every 329.6 ms\n" + pad +
                           "  HI  \n" + pad + "  HO  \n" + pad + "  HO  \n");
}

TEST(Preview, AMessageThatAgesOutLeavesAnEmptyRow) {
    TempFolder dir;
    dir.Write("m.tik", "/i HI \r\n/i\r\n");
    // Cycle 22 at speed 4: the message has gone when the second frame starts.
    const Ran ran = RunViewer({"--preview", dir.File("m.tik"), "--cycle", "22", "--speed", "4"});
    EXPECT_EQ(ran.status, 0);
    // The header line is dropped so that only the rows are compared. At 21 ticks the message would
    // still have been visible.
    EXPECT_EQ(ran.out.substr(ran.out.find('\n') + 1), std::string(28, ' ') + "  HI  \n\n");
}

TEST(Preview, SaysApproximateForAnotherSpeed) {
    TempFolder dir;
    dir.Write("m.tik", "/i HI \r\n");
    const Ran ran = RunViewer({"--speed", "7", "--preview", dir.File("m.tik")});
    // The mode word comes first; here the "file" is "--speed", as it always was.
    EXPECT_EQ(ran.status, 255 - 256);
    // Speed 7 takes 3 timer ticks of about 54.93 ms per game tick, and the default cycle is 3: 9 *
    // 54.93 = 494.3 ms.
    const Ran fast = RunViewer({"--preview", dir.File("m.tik"), "--speed", "7"});
    EXPECT_EQ(fast.status, 0);
    EXPECT_NE(fast.out.find("speed 7, one frame every 494.3 ms (approximate"), std::string::npos)
        << fast.out;
}

// With the two Ctrl-Z bytes counted, the text would be 60 characters long and the message bar
// would be reported too.
TEST(Check, AFileEndedByCtrlZIsATickerFile) {
    TempFolder dir;
    dir.Write("m.tik", "/i HI \r\n/i " + std::string(57, 'a') + "\x1A\x1A");
    const Ran ran = RunViewer({"--check", dir.File("m.tik")});
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(ran.err, "");
    // 60 characters, not 62: the Ctrl-Z bytes are not part of the line.
    EXPECT_EQ(ran.out, "frame 2: editor: the line has 60 characters, ZZT's editor keeps 50\n" +
                           dir.File("m.tik") +
                           ": 2 frames, 0 cut by the message bar (58 characters), 1 by the "
                           "editor (50 characters)\n");
    const Ran preview = RunViewer({"--preview", dir.File("m.tik")});
    EXPECT_EQ(preview.status, 0) << preview.err;
    // One header line and two frames; a third row would mean that the Ctrl-Z bytes were taken for
    // a line.
    EXPECT_EQ(std::count(preview.out.begin(), preview.out.end(), '\n'), 3) << preview.out;
}

// Bytes of the file and of its name reach the terminal escaped, every message one line.
TEST(Preview, ControlBytesOfTheFileAndItsNameAreEscaped) {
    TempFolder dir;
    const std::string name = "m\x1b]0;title\a\n.tik";
    dir.Write(name, "/i \x1b[2J\x07\r\n");
    const Ran ran = RunViewer({"--preview", dir.File(name)});
    EXPECT_EQ(ran.status, 0) << ran.err;
    const std::string shownName = dir.File("m\\x1B]0;title\\x07\\x0A.tik");
    // The 27 spaces come from the 6 raw bytes of the text, (60 - 6) div 2; escaping happens after
    // centring and does not move the row.
    EXPECT_EQ(ran.out, shownName + ": cycle 3, speed 4, one frame every 329.6 ms\n" +
                           std::string(27, ' ') + "  \\x1B[2J\\x07 \n");
    const Ran check = RunViewer({"--check", dir.File(name)});
    EXPECT_EQ(check.out.rfind(shownName + ": 1 frame", 0), 0u) << check.out;
    // Writing under the same name replaces the earlier contents.
    dir.Write(name, "HELLO\r\n");
    for (const char* mode : {"--check", "--preview"}) {
        const Ran bad = RunViewer({mode, dir.File(name)});
        EXPECT_EQ(bad.err, "ticker: " + shownName +
                               ": line 1 is not a ticker frame (it does not start with /i)\n");
    }
    // The file is looked up by its raw name; only the message shows the escaped form.
    const Ran missing = RunViewer({"--check", dir.File("no\x1b[31m")});
    EXPECT_EQ(missing.err,
              "ticker: cannot open " + dir.File("no\\x1B[31m") + ": No such file or directory\n");
    // Without a mode word the argument is the generator's input file, and its error has to escape
    // the name in the same way.
    const Ran generator = RunViewer({dir.File("in\x1b[31m")});
    EXPECT_EQ(generator.err,
              "ticker: cannot open " + dir.File("in\\x1B[31m") + ": No such file or directory\n");
}

} // namespace
