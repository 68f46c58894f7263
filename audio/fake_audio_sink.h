// A sound device for tests and machines without one: pulls samples on a
// thread of its own, like a device, and keeps them to be looked at.
#pragma once

#include "audio/audio_sink.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

class FakeAudioSink : public AudioSink {
public:
    struct Options {
        // When set, Start fails with this reason, as with no device.
        std::optional<std::string> startError;
        size_t chunk = 480; // samples per pull: 10 ms
        // Time between pulls; zero pulls as fast as the source gives.
        std::chrono::microseconds period{0};
        // When set, the device gives up after this many samples and reports
        // a failure, as when one is unplugged.
        std::optional<size_t> failAfter;
    };

    FakeAudioSink() : FakeAudioSink(Options{}) {}
    explicit FakeAudioSink(Options options);
    ~FakeAudioSink() override;

    std::optional<std::string> Start(std::shared_ptr<SampleSource> source,
                                     Callbacks callbacks) override;
    void Stop() override;

    // What the tests look at. Received holds the samples of the latest start.
    std::vector<int16_t> Received() const;
    size_t ReceivedCount() const;
    int Starts() const;
    int Stops() const;
    // Waits until the pulling thread has ended (music over or stopped).
    bool WaitUntilIdle(std::chrono::milliseconds timeout);
    // Waits until at least `count` samples of the latest start have arrived.
    bool WaitForSamples(size_t count, std::chrono::milliseconds timeout);

private:
    void Pull(const std::shared_ptr<SampleSource>& source, const Callbacks& callbacks,
              uint64_t generation);

    const Options options_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<int16_t> received_;
    uint64_t generation_ = 0; // of the latest start; a stop moves it on too
    bool pulling_ = false;
    int starts_ = 0;
    int stops_ = 0;
    std::thread thread_;
};
