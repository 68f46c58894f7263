#include "qt_audio_sink.h"

#include "playback_engine.h"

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
    QTest::qWait(50);
    EXPECT_EQ(finished.count(), 0);
}

} // namespace
