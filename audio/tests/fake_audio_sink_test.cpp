/*
 * Plays short timelines through the fake sink and checks which samples it took and which of its
 * two callbacks ran. The counters are atomic because the callbacks may run on the sink's thread
 * while the test waits for it on its own. Each test therefore waits for samples or for idleness
 * before it compares counts.
 */
#include "audio/fake_audio_sink.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

using std::chrono::milliseconds;

const Timeline kTune = {{{48, 3}, {241, 2}, {0, 1}, {107, 2}}};

struct Reports {
    std::atomic<int> finished{0};
    std::atomic<int> failed{0};

    AudioSink::Callbacks Callbacks() {
        return {[this] { ++finished; }, [this](const std::string&) { ++failed; }};
    }
};

TEST(FakeAudioSink, PullsEverySampleAndReportsTheEnd) {
    FakeAudioSink sink;
    Reports reports;
    ASSERT_EQ(sink.Start(std::make_shared<SampleSource>(kTune), reports.Callbacks()), std::nullopt);
    ASSERT_TRUE(sink.WaitUntilIdle(milliseconds(5000)));
    EXPECT_EQ(sink.Received(), RenderTimeline(kTune));
    EXPECT_EQ(reports.finished, 1);
    EXPECT_EQ(reports.failed, 0);
}

TEST(FakeAudioSink, StoppedPlaybackReportsNothing) {
    FakeAudioSink::Options options;
    options.period = std::chrono::microseconds(10000); // 10 ms per 10 ms: real time
    FakeAudioSink sink(options);
    Reports reports;
    auto source = std::make_shared<SampleSource>(Timeline{{{48, 200}}});
    ASSERT_EQ(sink.Start(source, reports.Callbacks()), std::nullopt);
    // 960 samples are 20 ms at 48 kHz, so the stop falls inside a playback that has begun.
    ASSERT_TRUE(sink.WaitForSamples(960, milliseconds(5000)));
    sink.Stop();
    // A wait of zero passes only if the sink is already idle when Stop returns.
    EXPECT_TRUE(sink.WaitUntilIdle(milliseconds(0)));
    const size_t atStop = sink.ReceivedCount();
    EXPECT_LT(atStop, source->TotalSamples());
    EXPECT_EQ(reports.finished, 0);
    EXPECT_EQ(reports.failed, 0);
    EXPECT_EQ(sink.Stops(), 1);
}

TEST(FakeAudioSink, CanActAsAMissingOrFailingDevice) {
    FakeAudioSink::Options missing;
    missing.startError = "no audio output device";
    FakeAudioSink none(missing);
    Reports reports;
    EXPECT_EQ(none.Start(std::make_shared<SampleSource>(kTune), reports.Callbacks()),
              "no audio output device");
    EXPECT_EQ(none.Starts(), 0);

    FakeAudioSink::Options failing;
    failing.failAfter = 1000;
    FakeAudioSink unplugged(failing);
    ASSERT_EQ(unplugged.Start(std::make_shared<SampleSource>(kTune), reports.Callbacks()),
              std::nullopt);
    ASSERT_TRUE(unplugged.WaitUntilIdle(milliseconds(5000)));
    EXPECT_EQ(unplugged.ReceivedCount(), 1000u);
    // Both sinks share these counters: a single failure shows that the missing device, whose error
    // came back from Start, made no callback.
    EXPECT_EQ(reports.failed, 1);
    EXPECT_EQ(reports.finished, 0);
}

} // namespace
