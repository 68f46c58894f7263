/*
 * Drives the engine over a fake sink and checks what was heard, what the two signals reported and
 * when. The sink's reports reach the engine as queued calls, so a test sees them only once events
 * are handled, in a spy's wait or in DeliverReports. Make has to run before a test uses the
 * engine, the sink or the spies, which are null until then. Tests that act in the middle of a song
 * slow the sink down with RealTime.
 */
#include "audio/playback_engine.h"

#include "audio/fake_audio_sink.h"
#include "sound/play_as_game.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

using std::chrono::milliseconds;

// Two lines of 127 events: the game drops the second.
std::vector<std::string> OverflowingLines() {
    // After t each note lasts one tick, so the two lines are 254 ticks as written and 127 as the
    // game plays them.
    return {"#PLAY t" + std::string(127, 'c'), "#PLAY t" + std::string(127, 'e')};
}

class Playback : public testing::Test {
protected:
    // An engine over a fake sink with these options; `fake` watches it.
    void Make(FakeAudioSink::Options options = {}) {
        auto sink = std::make_unique<FakeAudioSink>(std::move(options));
        // Taken before the move, since the engine then owns the sink; the pointer is good only as
        // long as the engine lives.
        fake = sink.get();
        engine = std::make_unique<PlaybackEngine>(std::move(sink));
        // The spies are connected before anything plays, so no report can slip past them.
        finished = std::make_unique<QSignalSpy>(engine.get(), &PlaybackEngine::playbackFinished);
        failed = std::make_unique<QSignalSpy>(engine.get(), &PlaybackEngine::playbackFailed);
    }
    static FakeAudioSink::Options RealTime() {
        FakeAudioSink::Options options;
        options.period = std::chrono::microseconds(10000);
        return options;
    }
    // Delivers every report the sink has made: once its thread is idle it
    // makes no more, and the engine's queued calls are then carried out here.
    void DeliverReports() {
        ASSERT_TRUE(fake->WaitUntilIdle(milliseconds(5000)));
        QCoreApplication::sendPostedEvents();
    }

    FakeAudioSink* fake = nullptr;
    std::unique_ptr<PlaybackEngine> engine;
    std::unique_ptr<QSignalSpy> finished;
    std::unique_ptr<QSignalSpy> failed;
};

TEST_F(Playback, PlaysTheLinesAsWrittenToTheEnd) {
    Make();
    const std::vector<std::string> lines = {"#PLAY qcdefg", "#PLAY i0x1+c"};
    ASSERT_EQ(engine->PlayLines(lines), std::nullopt);
    EXPECT_TRUE(engine->IsPlaying());
    ASSERT_TRUE(finished->wait(5000));
    EXPECT_FALSE(engine->IsPlaying());
    EXPECT_EQ(fake->Received(), RenderTimeline(WrittenTimeline(lines)));
    // The first finish has already arrived; this lets a second or a late failure come in before
    // the counts are checked.
    DeliverReports();
    EXPECT_EQ(finished->count(), 1);
    EXPECT_EQ(failed->count(), 0);
}

TEST_F(Playback, PlaysAsTheGameWouldWhenAsked) {
    Make();
    ASSERT_EQ(engine->PlayLines(OverflowingLines(), PlayMode::kAsGame), std::nullopt);
    ASSERT_TRUE(finished->wait(5000));
    const std::vector<int16_t> heard = fake->Received();
    EXPECT_EQ(heard, RenderTimeline(PlayAsGame(OverflowingLines()).timeline));
    EXPECT_EQ(heard.size(), TickToSample(127)); // the second line is lost
}

TEST_F(Playback, WithoutADeviceSaysSoAndPlaysNothing) {
    FakeAudioSink::Options options;
    options.startError = "no audio output device";
    Make(options);
    // The reason comes back from the call itself, and the counts below check that no signal
    // repeats it.
    EXPECT_EQ(engine->PlayLines({"#PLAY c"}), QString("no audio output device"));
    EXPECT_FALSE(engine->IsPlaying());
    DeliverReports();
    EXPECT_EQ(finished->count(), 0);
    EXPECT_EQ(failed->count(), 0);
    EXPECT_EQ(fake->Starts(), 0);
}

TEST_F(Playback, ReturnsWhileTheSongStillPlays) {
    // A paced device takes ten minutes for a ten-minute song; the call that
    // starts it comes back with next to nothing played.
    Make(RealTime());
    std::vector<std::string> song(200, "#PLAY q.c-bagfedc+");
    ASSERT_EQ(engine->PlayLines(song), std::nullopt);
    const uint64_t total = engine->CurrentSource()->TotalSamples();
    EXPECT_GT(total, static_cast<uint64_t>(kSampleRate) * 600);
    // A call that waited for the song would have read all of it by now. A hundredth is still more
    // than six seconds of music, room enough for a sink thread that has already begun.
    EXPECT_LT(engine->CurrentSource()->SamplesRead(), total / 100);
    ASSERT_TRUE(fake->WaitForSamples(480, milliseconds(5000)));
    EXPECT_TRUE(engine->IsPlaying());
}

TEST_F(Playback, StopSilencesAtOnceAndReportsNothing) {
    Make(RealTime());
    ASSERT_EQ(engine->PlayLines({"#PLAY wcdefgab"}), std::nullopt);
    ASSERT_TRUE(fake->WaitForSamples(960, milliseconds(5000)));
    engine->Stop();
    EXPECT_FALSE(engine->IsPlaying());
    // With no time to wait, this holds only if Stop has already brought the sink to rest.
    EXPECT_TRUE(fake->WaitUntilIdle(milliseconds(0)));
    const size_t atStop = fake->ReceivedCount();
    DeliverReports();
    // Handling the queued events must neither restart the reading nor bring out a report.
    EXPECT_EQ(fake->ReceivedCount(), atStop);
    EXPECT_TRUE(engine->CurrentSource()->Stopped());
    EXPECT_EQ(finished->count(), 0);
    EXPECT_EQ(failed->count(), 0);
}

TEST_F(Playback, PlayingAgainReplacesTheSongThatPlays) {
    Make(RealTime());
    ASSERT_EQ(engine->PlayLines({"#PLAY wcdefgab"}), std::nullopt);
    ASSERT_TRUE(fake->WaitForSamples(480, milliseconds(5000)));
    const std::vector<std::string> second = {"#PLAY t+c"};
    ASSERT_EQ(engine->PlayLines(second), std::nullopt);
    ASSERT_TRUE(finished->wait(5000));
    // At least 480 samples of the first song were pulled, yet the record must hold the second song
    // alone.
    EXPECT_EQ(fake->Received(), RenderTimeline(WrittenTimeline(second)));
    EXPECT_EQ(fake->Starts(), 2);
    DeliverReports();
    // Only the second song reports its end; the one it replaced stays silent.
    EXPECT_EQ(finished->count(), 1);
}

TEST_F(Playback, ADeviceThatGivesUpIsReported) {
    FakeAudioSink::Options options;
    // 4800 samples are a tenth of a second at 48 kHz, which ends the playback inside the whole
    // note.
    options.failAfter = 4800;
    Make(options);
    ASSERT_EQ(engine->PlayLines({"#PLAY wc"}), std::nullopt);
    ASSERT_TRUE(failed->wait(5000));
    // The first signal's first argument carries the sink's reason.
    EXPECT_EQ(failed->at(0).at(0).toString(), QString("the fake device was unplugged"));
    EXPECT_FALSE(engine->IsPlaying());
    EXPECT_EQ(finished->count(), 0);
}

TEST_F(Playback, LinesWithoutMusicFinishAtOnce) {
    Make();
    ASSERT_EQ(engine->PlayLines({"#PLAY zz", "/i"}), std::nullopt);
    // The spy's wait counts only signals that come while it waits, so the finish has to be
    // reported after PlayLines has returned, even though no device was started.
    ASSERT_TRUE(finished->wait(5000));
    EXPECT_EQ(fake->Starts(), 0);
    EXPECT_FALSE(engine->IsPlaying());
}

TEST_F(Playback, AnEngineCanGoWhilePlaying) {
    Make(RealTime());
    ASSERT_EQ(engine->PlayLines({"#PLAY wcdefgab"}), std::nullopt);
    ASSERT_TRUE(fake->WaitForSamples(480, milliseconds(5000)));
    // Holding a share keeps the source readable after the engine is gone.
    const std::shared_ptr<const SampleSource> source = engine->CurrentSource();
    engine.reset(); // stops the sink's thread and deletes it
    // The sink behind fake is deleted by now, so the remaining checks ask the source alone.
    EXPECT_TRUE(source->Stopped());
    const uint64_t atEnd = source->SamplesRead();
    // The sink and its thread went with the engine; what it queued for the
    // engine is dropped, and nothing reads on.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(source->SamplesRead(), atEnd);
    EXPECT_LT(atEnd, source->TotalSamples());
}

} // namespace
