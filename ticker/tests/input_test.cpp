/*
 * Feeds ReadTickerInput a table of texts and checks either the fields it returns or the problem it
 * names. The input is a run of message words closed by the word <~>, then a width, an effect type
 * and, for types 6, 9 and 10, one more field. Each row is read several times through a
 * StringSource with different chunk sizes, and the result must not depend on them. Further tests
 * check how far the reader goes into its source and that very long words survive whole.
 */
#include "ticker/tests/case_name.h"
#include "ticker/ticker_input.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using P = InputProblem;

struct InputCase {
    const char* name;
    // A std::string because one row holds a NUL byte: its length is given as 11, where a plain C
    // string would end after the A.
    std::string text;
    InputProblem problem;
    // The fields from here on have defaults, so a row for a failing input stops after its problem.
    std::string message = {};
    std::int32_t width = 0;
    std::int32_t effect = 0;
    std::string pattern = {};
    std::int32_t parameter = 0;
};

// In the message each word is followed by one blank, whatever stood between the words. Whether a
// width is too small can only be judged once the type is known: "HI <~> 0 8" passes, while "HI <~>
// 0 11" is WidthBelowOne. A width that is no 32-bit decimal integer is BadWidth even for type 8.
const InputCase kCases[] = {
    {"one line", "HELLO WORLD <~> 20 0", P::None, "HELLO WORLD ", 20, 0},
    {"lines and runs of blanks", "  HELLO\r\n\t \v\f WORLD \r\n<~>\r\n20\r\n0\r\n", P::None,
     "HELLO WORLD ", 20, 0},
    {"marker with a tail, width is the next word", "HI <~>7 3 1", P::None, "HI ", 3, 1},
    {"marker first gives an empty message", "<~> 3 0", P::None, "", 3, 0},
    {"marker inside a word is text", "A<~>B <~ <~> 3 0", P::None, "A<~>B <~ ", 3, 0},
    {"percent and high bytes kept", "100% \xE9t\xE9 %s <~> 3 0", P::None, "100% \xE9t\xE9 %s ", 3,
     0},
    {"nul byte is part of a word", std::string("A\0B <~> 1 0", 11), P::None,
     std::string("A\0B ", 4), 1, 0},
    {"case pattern for type 6", "HI <~> 3 6 010", P::None, "HI ", 3, 6, "010"},
    {"long case pattern kept whole", "HI <~> 3 6 " + std::string(300, '1'), P::None, "HI ", 3, 6,
     std::string(300, '1')},
    {"case pattern not read for type 0", "HI <~> 3 0 010", P::None, "HI ", 3, 0},
    {"parameter for type 9", "HI <~> 6 9 2", P::None, "HI ", 6, 9, "", 2},
    {"negative parameter for type 10", "HI <~> 6 10 -5", P::None, "HI ", 6, 10, "", -5},
    {"signs and leading zeros", "X <~> +0012 -0 ", P::None, "X ", 12, 0},
    {"32-bit limits", "X <~> 2147483647 9 -2147483648", P::None, "X ", 2147483647, 9, "",
     -2147483647 - 1},
    {"type 8 ignores a width of 0", "HI <~> 0 8", P::None, "HI ", 0, 8},
    {"spreads accept a width of 0", "HI <~> 0 9 2", P::None, "HI ", 0, 9, "", 2},
    {"spreads accept a negative width", "HI <~> -3 10 2", P::None, "HI ", -3, 10, "", 2},
    {"unknown type ignores the width", "HI <~> -3 13", P::None, "HI ", -3, 13},
    {"negative type ignores the width", "HI <~> 0 -1", P::None, "HI ", 0, -1},

    {"empty input", "", P::NoEndMarker},
    {"no end marker", "HELLO WORLD\n", P::NoEndMarker},
    {"short marker is not one", "HI <~ 3 0", P::NoEndMarker},
    {"width missing", "HI <~>\n", P::MissingWidth},
    {"width with a tail", "HI <~> 20abc 0", P::BadWidth},
    {"width not a number", "HI <~> abc 0", P::BadWidth},
    {"lone sign", "HI <~> - 0", P::BadWidth},
    {"hex is not decimal", "HI <~> 0x10 0", P::BadWidth},
    {"width above 32 bits", "HI <~> 2147483648 0", P::BadWidth},
    {"width below 32 bits", "HI <~> -2147483649 9 1", P::BadWidth},
    {"type 8 width still an integer", "HI <~> x 8", P::BadWidth},
    {"type missing", "HI <~> 20", P::MissingEffect},
    {"type not a number", "HI <~> 20 zero", P::BadEffect},
    {"type 6 without pattern", "HI <~> 3 6 \r\n", P::MissingCasePattern},
    {"type 9 without parameter", "HI <~> 6 9", P::MissingParameter},
    {"type 10 with a bad parameter", "HI <~> 6 10 2.5", P::BadParameter},
    {"width 0 for type 0", "HI <~> 0 0", P::WidthBelowOne},
    {"negative width for type 12", "HI <~> -1 12", P::WidthBelowOne},
    {"width 0 for type 11", "HI <~> 0 11", P::WidthBelowOne},
    {"width 0 for type 6 with pattern", "HI <~> 0 6 1", P::WidthBelowOne},
};

// Names the case in failure reports instead of dumping its bytes.
void PrintTo(const InputCase& c, std::ostream* os) {
    *os << c.name;
}

class InputCases : public testing::TestWithParam<InputCase> {};

TEST_P(InputCases, ReadsFieldsOrNamesTheProblem) {
    const InputCase& c = GetParam();
    // Words cut at every place by the chunking must read the same as the whole text.
    for (std::size_t chunk : {std::size_t(1), std::size_t(2), std::size_t(5), SIZE_MAX}) {
        SCOPED_TRACE("chunk " + std::to_string(chunk));
        // Reading uses a source up, so each chunk size gets a new one.
        StringSource source(c.text, chunk);
        const InputResult r = ReadTickerInput(source);
        ASSERT_EQ(r.problem, c.problem) << DescribeInputProblem(r.problem);
        if (c.problem != P::None) {
            // Not a return: the remaining chunk sizes must give the same problem.
            continue;
        }
        EXPECT_EQ(r.input.message, c.message);
        EXPECT_EQ(r.input.width, c.width);
        EXPECT_EQ(r.input.effect, c.effect);
        EXPECT_EQ(r.input.casePattern, c.pattern);
        EXPECT_EQ(r.input.parameter, c.parameter);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, InputCases, testing::ValuesIn(kCases), CaseName<InputCase>);

TEST(Input, StopsReadingAfterTheLastFieldItNeeds) {
    // One byte behind the last field ends its word; nothing after that may be taken.
    StringSource plain("HI <~> 3 0 NOT READ", 1);
    ASSERT_EQ(ReadTickerInput(plain).problem, P::None);
    // Type 0 takes no further field, so the 0 is the last word needed. The blank behind it is
    // consumed, and chunks of one byte let Remaining show exactly where reading stopped.
    EXPECT_EQ(plain.Remaining(), "NOT READ");

    // Type 6 needs its pattern too, so here the newline after 010 is the last byte taken.
    StringSource pattern("HI <~> 3 6 010\nNOT READ", 1);
    ASSERT_EQ(ReadTickerInput(pattern).problem, P::None);
    EXPECT_EQ(pattern.Remaining(), "NOT READ");
}

TEST(Input, LongWordsHaveNoLimit) {
    const std::string word(250000, 'w');
    const InputResult r = ReadTickerInput(word + "\n" + word + " <~> 1 0");
    ASSERT_EQ(r.problem, P::None);
    // Two words of 250000 letters, each with its blank, make 500002 bytes.
    EXPECT_EQ(r.input.message, word + " " + word + " ");
}

} // namespace
