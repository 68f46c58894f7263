#include "audio/qt_audio_sink.h"

#include "audio/playback_engine.h"

#include <QCoreApplication>
#include <QMediaDevices>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

TEST(QtAudioSink, WithoutADeviceSaysSo) {
    QtAudioSink sink([] { return QAudioDevice(); });
    const auto source = std::make_shared<SampleSource>(Timeline{{{48, 4}}});
    EXPECT_EQ(sink.Start(source, {}), "no audio output device");
    EXPECT_EQ(source->SamplesRead(), 0u);
}

TEST(QtAudioSink, TheEngineHandsTheReasonToTheWindow) {
    PlaybackEngine engine(std::make_unique<QtAudioSink>([] { return QAudioDevice(); }));
    QSignalSpy finished(&engine, &PlaybackEngine::playbackFinished);
    EXPECT_EQ(engine.PlayLines({"#PLAY cdefg"}), QString("no audio output device"));
    EXPECT_FALSE(engine.IsPlaying());
    QCoreApplication::sendPostedEvents(); // any report queued by now arrives
    EXPECT_EQ(finished.count(), 0);
}

} // namespace

namespace {

// Only where a sound device exists (a developer's desk, not CI).
TEST(QtAudioSink, PlaysASongToTheEndOnTheSystemDevice) {
    if (QMediaDevices::defaultAudioOutput().isNull()) {
        GTEST_SKIP() << "no sound device on this machine";
    }
    PlaybackEngine engine(MakeSystemAudioSink());
    QSignalSpy finished(&engine, &PlaybackEngine::playbackFinished);
    QSignalSpy failed(&engine, &PlaybackEngine::playbackFailed);
    ASSERT_EQ(engine.PlayLines({"#PLAY icdefg", "#PLAY s0x1x"}), std::nullopt);
    ASSERT_TRUE(finished.wait(10000)) << failed.count();
    const auto source = engine.CurrentSource();
    EXPECT_EQ(source->SamplesRead(), source->TotalSamples());
    EXPECT_FALSE(engine.IsPlaying());

    // Stopping halfway: reading ends and no report follows.
    ASSERT_EQ(engine.PlayLines({"#PLAY wcdefg"}), std::nullopt);
    const auto stopped = engine.CurrentSource();
    ASSERT_TRUE(QTest::qWaitFor([&] { return stopped->SamplesRead() >= kSampleRate / 10; }, 5000));
    engine.Stop();
    EXPECT_TRUE(stopped->Stopped()); // every later read gives nothing
    const uint64_t atStop = stopped->SamplesRead();
    // The device's thread cannot be waited for from here: give a late
    // report or read a while to show, and stop waiting as soon as one does.
    EXPECT_FALSE(QTest::qWaitFor(
        [&] {
            return finished.count() > 1 || failed.count() > 0 || stopped->SamplesRead() > atStop;
        },
        300));
    EXPECT_EQ(stopped->SamplesRead(), atStop);
    EXPECT_LT(atStop, stopped->TotalSamples());
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(failed.count(), 0);
}

} // namespace
