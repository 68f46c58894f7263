// Which line sounds when: the marks the song's event source leaves as the
// synthesizer pulls each line, and the engine's sounding line during a
// playback on a fake device.
#include "audio/fake_audio_sink.h"
#include "audio/playback_engine.h"
#include "audio/playback_music.h"
#include "audio/sample_source.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <ostream>
#include <thread>

// GoogleTest finds this by argument-dependent lookup, which searches the namespace of LinePlace;
// inside the unnamed namespace below it would not be found.
void PrintTo(const LinePlace& place, std::ostream* out) {
    *out << "{entry " << place.entry << ", module " << place.module << ", row " << place.row << "}";
}

namespace {

using std::chrono::milliseconds;

// Module 0: c (8 ticks), a text line, x (4 ticks); module 1: d e (2 ticks
// each); module 2 is silent.
std::shared_ptr<SongPieces> Pieces(std::vector<size_t> order, size_t firstLine) {
    auto song = std::make_shared<SongPieces>();
    const std::vector<std::vector<std::string>> modules = {
        {"#PLAY qc", "Hello", "#PLAY ix"}, {"#PLAY sde"}, {"#end"}};
    for (const std::vector<std::string>& module : modules) {
        SongPieces::Module& piece = song->modules.emplace_back();
        for (const std::string& line : module) {
            piece.Add(line);
        }
    }
    // Module 1's line comes from row 5 of its list.
    song->modules[1].rows = {5};
    song->order = std::move(order);
    // Counts only in the first entry of the order: a later entry of the same module plays from its
    // top.
    song->firstLine = firstLine;
    return song;
}

struct Expected {
    uint64_t startTick;
    LinePlace place;
};

// The marks are left while the synthesizer pulls its events, so a test has to read the music to
// its end before it asks the track about later samples.
void RenderAll(SampleSource& source) {
    std::vector<int16_t> buffer(1000);
    while (source.Read(buffer) > 0) {
    }
}

TEST(LineTrack, MarksEachSoundingLineWhereTheSynthesizerStartsIt) {
    // From line 2 of the first entry: the c and the text line are not heard.
    PlaybackMusic music = WrittenSongMusic(Pieces({0, 2, 1, 0}, 2));
    // Entry 0 gives only its x (4 ticks), entry 1 is silent, entry 2 gives d and e (4) and entry 3
    // the whole of module 0 (8 and 4): 20 ticks.
    EXPECT_EQ(music.TotalTicks(), 4u + 4u + 8u + 4u);
    // The track is shared, so this handle still works after the music has moved into the source.
    std::shared_ptr<LineTrack> track = music.Lines();
    ASSERT_NE(track, nullptr);
    SampleSource source(std::move(music));
    EXPECT_EQ(source.TotalSamples(), TickToSample(20));
    RenderAll(source);
    // The silent entry 1 has no mark but still counts, so the entries go from 0 to 2. Module 1's
    // only line shows as row 5, the row given to it in Pieces.
    const std::vector<Expected> expected = {
        {0, {0, 0, 2}}, {4, {2, 1, 5}}, {8, {3, 0, 0}}, {16, {3, 0, 2}}};
    for (const Expected& line : expected) {
        const uint64_t start = TickToSample(line.startTick);
        // Tick 0 has no sample before it, and the unsigned start - 1 would wrap round.
        if (start > 0) {
            EXPECT_NE(track->At(start - 1), line.place);
        }
        EXPECT_EQ(track->At(start), line.place) << "at tick " << line.startTick;
        EXPECT_EQ(track->At(start + 1), line.place);
    }
    // Past the end of the music the last mark still holds.
    EXPECT_EQ(track->At(source.TotalSamples() + 1000), expected.back().place);
}

TEST(LineTrack, SilentMusicLeavesNoMark) {
    PlaybackMusic music = WrittenSongMusic(Pieces({2, 2}, 0));
    EXPECT_EQ(music.TotalTicks(), 0u);
    std::shared_ptr<LineTrack> track = music.Lines();
    SampleSource source(std::move(music));
    RenderAll(source);
    EXPECT_EQ(track->At(0), std::nullopt);
    EXPECT_EQ(track->At(100000), std::nullopt);
}

TEST(LineTrack, TheEngineTellsTheLineHeardNowInTurn) {
    auto sink = std::make_unique<FakeAudioSink>(
        FakeAudioSink::Options{std::nullopt, 240, std::chrono::microseconds(5000), std::nullopt});
    FakeAudioSink* fake = sink.get();
    PlaybackEngine engine(std::move(sink));
    EXPECT_EQ(engine.SoundingLine(), std::nullopt);
    ASSERT_EQ(engine.PlayMusic(WrittenSongMusic(Pieces({1, 0}, 0))), std::nullopt);
    std::vector<LinePlace> heard;
    uint64_t lastPosition = 0;
    QElapsedTimer clock;
    clock.start();
    while (engine.IsPlaying() && clock.elapsed() < 10000) {
        // The sink's end report is carried out in here, so playing can end between the loop's test
        // and the reads below; hence the second check.
        QCoreApplication::processEvents();
        if (!engine.IsPlaying()) {
            break;
        }
        const uint64_t position = engine.Position();
        EXPECT_GE(position, lastPosition);
        // The position was taken first and SamplesRead only grows, so a reader that moves on in
        // between cannot upset this comparison.
        EXPECT_LE(position, engine.CurrentSource()->SamplesRead());
        lastPosition = position;
        // Keeps a line only when it differs from the last one kept, so polling the same line many
        // times adds it once.
        if (const std::optional<LinePlace> now = engine.SoundingLine();
            now && (heard.empty() || heard.back() != *now)) {
            heard.push_back(*now);
        }
        std::this_thread::sleep_for(milliseconds(2));
    }
    ASSERT_TRUE(fake->WaitUntilIdle(milliseconds(5000)));
    const std::vector<LinePlace> expected = {{0, 1, 5}, {1, 0, 0}, {1, 0, 2}};
    EXPECT_EQ(heard, expected);
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(engine.IsPlaying());
    EXPECT_EQ(engine.SoundingLine(), std::nullopt); // over
}

TEST(LineTrack, AStoppedPlaybackHasNoSoundingLine) {
    auto sink = std::make_unique<FakeAudioSink>(
        FakeAudioSink::Options{std::nullopt, 240, std::chrono::microseconds(5000), std::nullopt});
    PlaybackEngine engine(std::move(sink));
    ASSERT_EQ(engine.PlayMusic(WrittenSongMusic(Pieces({0}, 0))), std::nullopt);
    QElapsedTimer clock;
    clock.start();
    // This loop runs no event processing: the sounding line has to show from the sink thread's
    // progress alone.
    while (!engine.SoundingLine() && clock.elapsed() < 5000) {
        std::this_thread::sleep_for(milliseconds(1));
    }
    EXPECT_EQ(engine.SoundingLine(), (LinePlace{0, 0, 0}));
    engine.Stop();
    EXPECT_EQ(engine.SoundingLine(), std::nullopt);
    EXPECT_EQ(engine.Position(), 0u);
}

} // namespace
