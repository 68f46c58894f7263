// The samples of one playback, handed from the synthesizer to whichever
// thread feeds the audio device.
#pragma once

#include "audio/playback_music.h"
#include "sound/synth.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

// One reader (the sink's thread) calls Read; any thread may call Stop and the
// observers.
class SampleSource {
public:
    using Clock = std::chrono::steady_clock;

    explicit SampleSource(Timeline timeline);
    explicit SampleSource(PlaybackMusic music);
    SampleSource(const SampleSource&) = delete;
    SampleSource& operator=(const SampleSource&) = delete;

    // The next 48 kHz 16-bit mono samples; 0 once the music is over or
    // stopped. Renders as it goes, so it costs only what it hands out.
    size_t Read(std::span<int16_t> out);

    // Read gives 0 from now on.
    void Stop() { stopped_.store(true); }
    bool Stopped() const { return stopped_.load(); }
    // Read has handed out the last sample of the music.
    bool Exhausted() const { return exhausted_.load(); }

    uint64_t TotalSamples() const { return total_; }
    uint64_t SamplesRead() const { return read_.load(); }
    // When Read first handed out samples, if it has.
    std::optional<Clock::time_point> FirstSamplesAt() const;

private:
    Synthesizer synth_; // touched by the reader only
    const uint64_t total_;
    std::atomic<bool> stopped_{false};
    std::atomic<bool> exhausted_{false};
    std::atomic<uint64_t> read_{0};
    std::atomic<int64_t> firstReadNs_{-1}; // since the clock's epoch
};
