/*
 * Compares exported text byte for byte with songs built in memory by MakeSong, through the
 * FormatExport overload that takes a song and an order, so no index is passed and no file is
 * written.
 */
#include "song/song_file.h"

#include "song/tests/song_builders.h"

#include <gtest/gtest.h>

namespace {

TEST(Export, ANewSongIsItsOneLine) {
    Song song;
    EXPECT_EQ(FormatExport(song, {1}), "#PLAY s.\r\n");
}

struct ExportCase {
    const char* what;
    std::vector<int32_t> order;
    std::string expected;
};

TEST(Export, WritesTheLinesOfEachNamedModuleInSongOrder) {
    // Module 1: a, b; module 2: c; module 3: no lines; a second module 1 that
    // Find never reaches; nothing numbered 9.
    auto song = MakeSong({{1, {"a", "b"}}, {2, {"c"}}, {3, {}}, {1, {"shadowed"}}});
    const ExportCase cases[] = {
        {"repeats", {1, 2, 1}, "a\r\nb\r\nc\r\na\r\nb\r\n"},
        {"empty module adds nothing", {3, 2}, "c\r\n"},
        {"missing module adds nothing", {9, 2, 9}, "c\r\n"},
        {"empty order", {}, ""},
        {"unnamed modules are not written", {2}, "c\r\n"},
    };
    for (const ExportCase& c : cases) {
        EXPECT_EQ(FormatExport(*song, c.order), c.expected) << c.what;
    }
}

TEST(Export, KeepsLongLinesAndBytesAsTheyAre) {
    // The bytes \x81 and \xff do not form valid UTF-8, and a printf-style writer would expand %s,
    // so equality shows that the line is copied as plain data.
    const std::string line = "#PLAY " + std::string(300, 'e') + "\x81\xff%s";
    auto song = MakeSong({{4, {line}}});
    EXPECT_EQ(FormatExport(*song, {4}), line + "\r\n");
}

} // namespace
