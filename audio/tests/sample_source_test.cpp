/*
 * Reads sources in pieces on the test's own thread and compares the joined samples with
 * RenderTimeline's result for the same music. It also checks how the end of the music, a stop and
 * an empty song show in the flags and counts.
 */
#include "audio/sample_source.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

const Timeline kTune = {{{48, 3}, {241, 2}, {0, 1}, {107, 2}}};

TEST(SampleSource, HandsOutTheRenderedSongOnceThenNothing) {
    SampleSource source(kTune);
    EXPECT_FALSE(source.FirstSamplesAt().has_value());
    std::vector<int16_t> all;
    std::vector<int16_t> piece(999);
    for (size_t n; (n = source.Read(piece)) > 0;) {
        // A read may fill only part of the piece, so just the first n samples are kept; the rest
        // is left from the read before.
        all.insert(all.end(), piece.begin(), piece.begin() + static_cast<long>(n));
    }
    EXPECT_EQ(all, RenderTimeline(kTune));
    EXPECT_TRUE(source.Exhausted());
    EXPECT_EQ(source.SamplesRead(), source.TotalSamples());
    EXPECT_TRUE(source.FirstSamplesAt().has_value());
    EXPECT_EQ(source.Read(piece), 0u);
}

TEST(SampleSource, GivesNothingOnceStopped) {
    SampleSource source(kTune);
    std::vector<int16_t> piece(100);
    EXPECT_EQ(source.Read(piece), 100u);
    source.Stop();
    EXPECT_TRUE(source.Stopped());
    EXPECT_EQ(source.Read(piece), 0u);
    // Being stopped and being exhausted are separate states: a stop in mid-song never counts as
    // the end.
    EXPECT_FALSE(source.Exhausted());
    EXPECT_EQ(source.SamplesRead(), 100u);
}

TEST(SampleSource, AnEmptySongIsOverBeforeItStarts) {
    SampleSource source(Timeline{});
    // No Read has happened: the constructor sets this when the total is zero.
    EXPECT_TRUE(source.Exhausted());
    EXPECT_EQ(source.TotalSamples(), 0u);
}

// A song's modules, each held once and named by the order again and again,
// play exactly as the export's lines would, parsed one at a time.
TEST(SampleSource, PlaysASongFromItsModulesAsTheExportsTimeline) {
    auto song = std::make_shared<SongPieces>();
    const std::vector<std::vector<std::string>> modules = {
        {"#PLAY qcdef", "Hello", "#PLAY i0x1"}, {}, {"#PLAY t+c-c"}};
    for (const std::vector<std::string>& module : modules) {
        SongPieces::Module& piece = song->modules.emplace_back();
        for (const std::string& line : module) {
            piece.Add(line);
        }
    }
    song->order = {0, 2, 1, 0, 2, 2};
    std::vector<std::string> lines;
    for (size_t module : song->order) {
        // Writes the order out in full: 3, 1, 0, 3, 1 and 1 lines make 9, with the empty module
        // adding none.
        lines.insert(lines.end(), modules[module].begin(), modules[module].end());
    }
    const Timeline expected = WrittenTimeline(lines);
    PlaybackMusic music = WrittenSongMusic(song);
    // The length is known before anything is rendered.
    EXPECT_EQ(music.TotalTicks(), expected.TotalTicks());
    SampleSource source(std::move(music));
    std::vector<int16_t> all;
    std::vector<int16_t> piece(777);
    for (size_t n; (n = source.Read(piece)) > 0;) {
        all.insert(all.end(), piece.begin(), piece.begin() + static_cast<long>(n));
    }
    EXPECT_EQ(all, RenderTimeline(expected));
}

} // namespace
