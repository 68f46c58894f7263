/*
 * Pulls samples out of the synthesizer on the reader's demand and keeps the progress in atomics,
 * so that other threads can watch it without touching the synthesizer.
 */
#include "audio/sample_source.h"

SampleSource::SampleSource(Timeline timeline) : SampleSource(PlaybackMusic(std::move(timeline))) {}

SampleSource::SampleSource(PlaybackMusic music)
    : synth_(music.TakeSynthesizer()), total_(synth_.TotalSamples()) {
    // Music without samples is over before any Read.
    exhausted_.store(total_ == 0);
}

size_t SampleSource::Read(std::span<int16_t> out) {
    if (stopped_.load() || out.empty()) {
        return 0;
    }
    const size_t n = synth_.Render(out);
    // The time starts negative, so only the first read that gives samples sets it.
    if (n > 0 && firstReadNs_.load() < 0) {
        firstReadNs_.store(
            std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
                .count());
    }
    read_.fetch_add(n);
    if (synth_.Finished()) {
        exhausted_.store(true);
    }
    return n;
}

std::optional<SampleSource::Clock::time_point> SampleSource::FirstSamplesAt() const {
    const int64_t ns = firstReadNs_.load();
    if (ns < 0) {
        return std::nullopt;
    }
    return Clock::time_point(
        std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(ns)));
}
