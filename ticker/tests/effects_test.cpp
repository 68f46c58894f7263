/*
 * Checks the effect writers against a table of exact lines, formulas for line counts and a slow
 * second version of the spread effects. Input mostly goes as text through Parse, which fails the
 * test if the reader objects, then through Render into a StringSink, and SplitLines takes the
 * result apart while checking the line endings. Further tests cover widths the reader would
 * reject, output that must not change with the block size, and a sink that fails after its first
 * block. A message keeps the space before its marker, so "HI <~>" counts as three characters.
 */
#include "ticker/effects.h"
#include "ticker/tests/case_name.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace {

// Lines in the tables write a space as "_", which no message below contains.
std::string Vis(std::string line) {
    // Only expected lines pass through here, so a real underscore in the output shows up as a
    // mismatch.
    std::replace(line.begin(), line.end(), '_', ' ');
    return line;
}

TickerInput Parse(const std::string& text) {
    const InputResult r = ReadTickerInput(text);
    // EXPECT is used because ASSERT cannot stand in a function that returns a value; after a
    // failure the caller goes on with the input the reader gave.
    EXPECT_EQ(r.problem, InputProblem::None) << text << ": " << DescribeInputProblem(r.problem);
    return r.input;
}

std::string Render(const TickerInput& input, std::size_t blockSize = 4096) {
    StringSink sink(blockSize);
    WriteEffect(input, sink);
    return sink.Take();
}

// Splits output into lines, failing on any line not ended by CR LF.
std::vector<std::string> SplitLines(const std::string& out) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < out.size()) {
        const std::size_t end = out.find("\r\n", start);
        // An unfinished last line is reported and left out of the result. Empty output gives no
        // lines and no failure.
        if (end == std::string::npos) {
            ADD_FAILURE() << "output does not end with CR LF";
            break;
        }
        lines.push_back(out.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

// One row of the table. The name also becomes the test's name, and an empty list of lines means
// the effect must write nothing.
struct Golden {
    const char* name;
    const char* input;
    std::vector<std::string> lines;
};

// A window of 3 moves over "HI " one column a line, which makes 3 - 1 + 3 = 5 lines. This must
// stay above kGoldens, whose initialiser reads it, because objects at this level are built in the
// order they appear.
const std::vector<std::string> kPlainHi = {"/i_____", "/i___H_", "/i__HI_", "/i_HI__", "/i_I___"};
// Works on a copy of a, so kPlainHi stays as it is for the plain case.
std::vector<std::string> Plus(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Lines of the plain scroll for these window texts.
std::vector<std::string> PlainFrames(const std::vector<std::string>& windows) {
    std::vector<std::string> lines;
    lines.reserve(windows.size());
    for (const std::string& w : windows) {
        lines.push_back("/i_" + w + "_");
    }
    return lines;
}

// The numbers after the marker are width, effect and parameter, the last being a pattern of digits
// for effect 6. In the rewind of "HELLO" at width 8, 13 scroll lines are followed by one of 7
// blanks and one of 8; the text then returns three columns a line, as "LO", "HELLO" and "HELLO"
// moved right by three.
const Golden kGoldens[] = {
    {"plain", "HI <~> 3 0", kPlainHi},
    {"square", "HI <~> 3 1", {"/i_[___]_", "/i_[__H]_", "/i_[_HI]_", "/i_[HI_]_", "/i_[I__]_"}},
    {"brace", "HI <~> 3 2", {"/i_{___}_", "/i_{__H}_", "/i_{_HI}_", "/i_{HI_}_", "/i_{I__}_"}},
    {"paren", "HI <~> 3 3", {"/i_(___)_", "/i_(__H)_", "/i_(_HI)_", "/i_(HI_)_", "/i_(I__)_"}},
    {"angle", "HI <~> 3 4", {"/i_<___>_", "/i_<__H>_", "/i_<_HI>_", "/i_<HI_>_", "/i_<I__>_"}},
    {"cycling, fifth frame starts again",
     "HI <~> 3 5",
     {"/i_|_____|_", "/i_(___H_)_", "/i_<__HI_>_", "/i_(_HI__)_", "/i_|_I___|_"}},
    {"rewind, narrow window", "HI <~> 3 11",
     Plus(kPlainHi, {"/i____", "/i_____", "/i_I___", "/i_HI__", "/i__HI_", "/i___H_", "/i_____"})},
    {"rewind speeds up", "HELLO <~> 8 11",
     PlainFrames({"________", "_______H", "______HE", "_____HEL", "____HELL", "___HELLO",
                  "__HELLO_", "_HELLO__", "HELLO___", "ELLO____", "LLO_____", "LO______",
                  "O_______", "_______", "________", "LO______", "HELLO___", "___HELLO",
                  "______HE"})},
    {"case pattern", "HI <~> 3 6 010", {"/i_____", "/i___h_", "/i__Hi_", "/i_hI__", "/i_i___"}},
    {"case pattern shorter than the window is upper case behind",
     "hi <~> 3 6 0",
     {"/i_____", "/i___H_", "/i__HI_", "/i_hI__", "/i_i___"}},
    {"case pattern leaves high bytes and percent",
     "\xC9% <~> 2 6 00",
     {"/i____", "/i__\xC9_", "/i_\xC9%_", "/i_%__"}},
    {"box pages",
     "HI <~> 3 7",
     {"/i_-----_", "/i_<===>_", "/i_(___)_", "/i_<===>_", "/i_-----_", "/i_<===>_", "/i_(HI_)_",
      "/i_<===>_"}},
    {"slanted box pages",
     "HI <~> 3 12",
     {"/i_-----_", "/i_/===/_", "/i_|___|_", "/i_\\===\\_", "/i_-----_", "/i_/===/_", "/i_|HI_|_",
      "/i_\\===\\_"}},
    {"box pages of width 4",
     "AB CD <~> 4 7",
     {"/i_------_", "/i_<====>_", "/i_(____)_", "/i_(____)_", "/i_<====>_", "/i_------_",
      "/i_<====>_", "/i_(AB_C)_", "/i_(AB_C)_", "/i_<====>_", "/i_------_", "/i_<====>_",
      "/i_(D___)_", "/i_(D___)_", "/i_<====>_"}},
    {"box of width 1 has no text line",
     "HI <~> 1 7",
     {"/i_---_", "/i_<=>_", "/i_<=>_", "/i_---_", "/i_<=>_", "/i_<=>_", "/i_---_", "/i_<=>_",
      "/i_<=>_"}},
    {"letter slide",
     "HI <~> 3 8",
     {"/i___H_", "/i__H__", "/i_H___", "/i_H_I_", "/i_HI__", "/i_HI__", "/i_HI__", "/i_HI__",
      "/i_H_I_", "/i_H___", "/i__H__", "/i___H_"}},
    {"centred spread",
     "HI <~> 6 9 2",
     {"/i___I____", "/i_H_I____", "/i_HI__", "/i_HI__", "/i_HI__", "/i_H_I____", "/i___I____"}},
    {"left spread",
     "HI <~> 6 10 2",
     {"/i_H__I___", "/i_H_I____", "/i_HI_____", "/i_HI_____", "/i_HI_____", "/i_H_I____",
      "/i_H__I___"}},
    {"centred spread in a narrow window",
     "AB C <~> 4 9 3",
     {"/i______", "/i______", "/i____C_", "/i_AB_C_", "/i_AB_C_", "/i_AB_C_", "/i____C_",
      "/i______", "/i______"}},
    {"centred spread, start rounds both halves down",
     "ABCDEFG <~> 7 9 0",
     {"/i_BCDEFG__", "/i_BCDEFG__"}},
    {"spread with parameter 1 has no hold line",
     "AB <~> 3 10 1",
     {"/i_A_B_", "/i_AB__", "/i_AB__", "/i_A_B_"}},
    {"spread with width 0", "HI <~> 0 9 0", {"/i__", "/i__"}},
    {"spread with negative width", "HI <~> -4 10 0", {"/i__", "/i__"}},
    {"empty message, plain", "<~> 3 0", {"/i_____", "/i_____"}},
    {"empty message, width 1 plain", "<~> 1 0", {}},
    {"empty message, width 1 rewind", "<~> 1 11", {"/i__", "/i___"}},
    {"empty message, letter slide", "<~> 3 8", {}},
    {"empty message, centred spread", "<~> 6 9 1", {"/i__", "/i__", "/i__", "/i__"}},
    {"empty message, left spread", "<~> 3 10 0", {"/i_____", "/i_____"}},
    {"negative parameter", "HI <~> 6 9 -1", {}},
    {"unknown type", "HI <~> 3 13", {}},
    {"negative type", "HI <~> 3 -1", {}},
};

// Names the case in failure reports instead of dumping its bytes.
void PrintTo(const Golden& c, std::ostream* os) {
    *os << c.name;
}

class Goldens : public testing::TestWithParam<Golden> {};

TEST_P(Goldens, WritesTheseLines) {
    const Golden& g = GetParam();
    std::vector<std::string> expected;
    for (const std::string& line : g.lines) {
        expected.push_back(Vis(line));
    }
    // Comparing whole vectors checks the number and order of the lines as well as their text.
    EXPECT_EQ(SplitLines(Render(Parse(g.input))), expected);
}

// GoogleTest demands unique names, and CaseName turns spaces and punctuation into "_", so two rows
// must not differ in such characters alone.
INSTANTIATE_TEST_SUITE_P(Table, Goldens, testing::ValuesIn(kGoldens), CaseName<Golden>);

// How many lines each effect writes for a message of m characters (ending in a space).
long ExpectedLineCount(int effect, long m, long w, long p) {
    switch (effect) {
    case 7:
    case 12:
        // Each page is every w-th window of the plain scroll, with the count rounded up. For "AB
        // CD " at width 4 that is (3 + 6 + 3) / 4 = 3 pages of 3 + 4 / 2 = 5 lines, the text line
        // being repeated w / 2 times, so 15 lines.
        return (w - 1 + m + w - 1) / w * (3 + w / 2);
    case 8:
        // The characters take m, m - 1 and so on down to 1 lines to slide in, then the same lines
        // run backwards. "HI " needs 3 + 2 + 1 = 6 lines each way, 12 in all, whatever the width.
        return m * (m + 1);
    case 9:
    case 10:
        // There are p + 1 lines closing the gap, as many opening it, and p / 2 held between them:
        // p = 2 gives 6 + 1 = 7.
        return p < 0 ? 0 : 2 * (p + 1) + (p >> 1);
    default:
        // This does not hold for effect 11, which adds a way back and is not in the list the test
        // below runs through.
        return w - 1 + m;
    }
}

TEST(Effects, LineCountsAndLineStarts) {
    const char* messages[] = {"A", "HI", "HELLO WORLD", "a b c d e f g h i j k"};
    for (const char* message : messages) {
        for (int effect : {0, 3, 5, 6, 7, 8, 9, 10, 12}) {
            for (int w : {1, 2, 5, 8}) {
                // Only effects 9 and 10 are expected to change their line count with p.
                for (int p : {0, 1, 4, 5, 10}) {
                    std::string input = std::string(message) + " <~> " + std::to_string(w) + " " +
                                        std::to_string(effect) + " " + std::to_string(p);
                    SCOPED_TRACE(input);
                    const TickerInput in = Parse(input);
                    const auto lines = SplitLines(Render(in));
                    // The length comes from the parsed message, because its trailing space counts
                    // and the literal above lacks it.
                    ASSERT_EQ(long(lines.size()),
                              ExpectedLineCount(effect, long(in.message.size()), w, p));
                    for (const std::string& line : lines) {
                        ASSERT_EQ(line.compare(0, 3, "/i "), 0) << line;
                    }
                }
            }
        }
    }
}

// The spread effects the slow, obvious way: build the whole spread text, then cut the frame.
std::string ReferenceSpread(const TickerInput& in) {
    std::string out;
    if (in.parameter < 0) {
        return out;
    }
    auto frame = [&](int gap) {
        std::string spread;
        for (char c : in.message) {
            spread += c;
            spread.append(std::size_t(gap), ' ');
        }
        const long length = long(spread.size());
        const long w = std::max(in.width, 0);
        std::string text;
        if (in.effect == 9) {
            // The two halves are rounded down separately: 8 characters in a width of 7 start at 4
            // - 3 = 1, where half the difference would give 0.
            const long start = std::max(0L, (length >> 1) - (long(in.width) >> 1));
            // substr throws when start lies past the end, as it would for an empty message at
            // width -1, where start is 1. Text shorter than the window is not padded for this
            // effect.
            text = start < length ? spread.substr(std::size_t(start), std::size_t(w)) : "";
        } else {
            text = spread.substr(0, std::size_t(w));
            // The left spread does pad, so its frames keep the full width even when the text is
            // short.
            text.resize(std::size_t(w), ' ');
        }
        return "/i " + text + " \r\n";
    };
    // Gap 0 ends this loop and also begins the last one, so the closed text appears twice even
    // when the hold loop adds nothing.
    for (int gap = in.parameter; gap >= 0; --gap) {
        out += frame(gap);
    }
    for (int hold = in.parameter >> 1; hold > 0; --hold) {
        out += frame(0);
    }
    for (int gap = 0; gap <= in.parameter; ++gap) {
        out += frame(gap);
    }
    return out;
}

TEST(Effects, SpreadFramesMatchTheWholeSpreadText) {
    // The marker is part of each string so that the empty message can be written without a space
    // before it.
    const char* messages[] = {"<~>",      "A <~>",           "HI <~>",
                              "AB C <~>", "HELLO WORLD <~>", "ABCDEFGHIJKLMNOPQRSTUVWXYZ <~>"};
    for (const char* message : messages) {
        for (int effect : {9, 10}) {
            for (int w : {-1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 13, 60}) {
                for (int p : {-2, 0, 1, 2, 3, 6, 11}) {
                    std::string input = std::string(message) + " " + std::to_string(w) + " " +
                                        std::to_string(effect) + " " + std::to_string(p);
                    SCOPED_TRACE(input);
                    const TickerInput in = Parse(input);
                    ASSERT_EQ(Render(in), ReferenceSpread(in));
                }
            }
        }
    }
}

TEST(Effects, WindowEffectsWithoutWidthWriteNothing) {
    // The reader rejects these; written directly they must still end, and write no lines.
    for (int effect : {0, 5, 6, 7, 11, 12}) {
        // Filled in by hand, since Parse would itself record a failure for an input the reader
        // rejects.
        TickerInput in;
        in.message = "HI ";
        in.effect = effect;
        in.width = 0;
        EXPECT_EQ(Render(in), "") << effect;
        in.width = -5;
        EXPECT_EQ(Render(in), "") << effect;
    }
}

TEST(Effects, OutputDoesNotDependOnTheBlockSize) {
    // Wide frames cross many blocks; pieces must come out whole and in order.
    for (const char* input :
         {"HELLO WORLD <~> 40 1", "HELLO WORLD <~> 9 7", "HELLO WORLD <~> 1 8",
          "HELLO WORLD <~> 30 9 12", "HELLO WORLD <~> 30 10 12", "HELLO WORLD <~> 17 11",
          "HELLO WORLD <~> 20 6 0101", "HELLO WORLD <~> 30 6 0011001100", "HELLO WORLD <~> 50 9 3",
          "HELLO WORLD <~> 50 10 5"}) {
        SCOPED_TRACE(input);
        const TickerInput in = Parse(input);
        // The reference run uses a block size that no output here can fill.
        const std::string whole = Render(in, SIZE_MAX);
        // Size 1 is the smallest block, while 7 lets the block ends fall at changing places within
        // the lines.
        EXPECT_EQ(Render(in, 1), whole);
        EXPECT_EQ(Render(in, 7), whole);
    }
}

} // namespace

// Takes the first block, then fails every delivery, as a disk that fills up does.
class FailingSink : public LineSink {
public:
    FailingSink() : LineSink(4096) {}
    // Counts the accepted bytes and doubles as the switch: once it is above 0, Deliver refuses
    // everything.
    std::size_t delivered = 0;

protected:
    std::optional<std::string> Deliver(std::string_view bytes) override {
        if (delivered > 0) {
            return "cannot write full.tik: No space left on device";
        }
        delivered += bytes.size();
        return std::nullopt;
    }
};

TEST(Effects, StopSoonAfterTheSinkFails) {
    // Each of these would write terabytes; after the failure the writers must give up rather
    // than go on producing lines nobody receives.
    for (const char* input : {"HELLO WORLD <~> 2000000000 0", "HELLO WORLD <~> 2000000000 5",
                              "HELLO WORLD <~> 2000000000 6 0101", "HELLO WORLD <~> 2000000000 7",
                              "HELLO WORLD <~> 2000000000 11", "HELLO WORLD <~> 80 9 2000000000",
                              "HELLO WORLD <~> 2000000000 10 2000000000"}) {
        SCOPED_TRACE(input);
        FailingSink sink;
        // A writer that ignored the failure would keep this call from returning in any reasonable
        // time. At width 2000000000 a single line spans hundreds of thousands of blocks, so
        // stopping only between lines is not enough; with "80 9 2000000000" the lines are short,
        // and it is the loop over the gaps that has to stop.
        WriteEffect(Parse(input), sink);
        const auto error = sink.Flush();
        // An assertion, because the next line dereferences error.
        ASSERT_NE(error, std::nullopt);
        EXPECT_EQ(*error, "cannot write full.tik: No space left on device");
        // Shows that the first block was accepted, so the failure came in the middle of the
        // output.
        EXPECT_GT(sink.delivered, 0u);
    }
}
