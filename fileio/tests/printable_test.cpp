#include "fileio/printable.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct PrintableCase {
    std::string in;
    std::string text; // PrintableText
    std::string line; // PrintableLine
};

TEST(Printable, ControlBytesAreEscapedAndLinesKeptOnlyInText) {
    const PrintableCase cases[] = {
        {"plain words, tabs\tand UTF-8 \xC3\xA9", "plain words, tabs\tand UTF-8 \xC3\xA9",
         "plain words, tabs\tand UTF-8 \xC3\xA9"},
        {"\x1B[2J\x07", "\\x1B[2J\\x07", "\\x1B[2J\\x07"},
        {"one\ntwo\r\nthree\rfour", "one\ntwo\r\nthree\\x0Dfour",
         "one\\x0Atwo\\x0D\\x0Athree\\x0Dfour"},
        {std::string("nul\0del\x7F", 8), "nul\\x00del\\x7F", "nul\\x00del\\x7F"},
        // U+009B, the one-byte CSI, in its UTF-8 form; U+00A0 beside it is no control.
        {"\xC2\x9B"
         "31m\xC2\xA0",
         "\\xC2\\x9B31m\xC2\xA0", "\\xC2\\x9B31m\xC2\xA0"},
        // Code page 437's letters (bytes 0x80 to 0xFF on their own) are left to the reader.
        {"\x80\x9B\xFF", "\x80\x9B\xFF", "\x80\x9B\xFF"},
        {"ends with CR\r", "ends with CR\\x0D", "ends with CR\\x0D"},
        {"", "", ""},
    };
    for (const PrintableCase& c : cases) {
        EXPECT_EQ(PrintableText(c.in), c.text) << c.in;
        EXPECT_EQ(PrintableLine(c.in), c.line) << c.in;
        EXPECT_EQ(PrintableLine(c.in).find_first_of("\n\r\x1B"), std::string::npos);
    }
}

} // namespace
