/*
 * Runs one pulling thread per playback, which reads the source chunk by chunk and appends the
 * samples to a store that tests read under the same mutex. Start and Stop each move a generation
 * number on, and a thread whose own number is no longer current ends without calling back. One
 * condition variable serves both sides: it cuts short the thread's pause between pulls and wakes
 * callers waiting for samples or for the end. Callbacks run with the mutex held, so they must not
 * call into the sink.
 */
#include "audio/fake_audio_sink.h"

#include <algorithm>

FakeAudioSink::FakeAudioSink(Options options) : options_(std::move(options)) {}

FakeAudioSink::~FakeAudioSink() {
    Stop();
}

std::optional<std::string> FakeAudioSink::Start(std::shared_ptr<SampleSource> source,
                                                Callbacks callbacks) {
    if (options_.startError) {
        return options_.startError;
    }
    // The old thread has to be joined before received_ is cleared, or it could add to the new
    // playback's samples. Assigning to a thread_ that is still joinable would also end the
    // program.
    Stop();
    uint64_t generation;
    {
        std::lock_guard lock(mutex_);
        received_.clear();
        generation = ++generation_;
        pulling_ = true;
        ++starts_;
    }
    thread_ = std::thread(&FakeAudioSink::Pull, this, std::move(source), std::move(callbacks),
                          generation);
    return std::nullopt;
}

void FakeAudioSink::Stop() {
    {
        std::lock_guard lock(mutex_);
        if (!thread_.joinable()) {
            return;
        }
        ++generation_; // the pulling thread sees it and ends
        // Counts only stops that cut a playback short; a thread that ended by itself is joined
        // below but not counted.
        stops_ += pulling_ ? 1 : 0;
    }
    changed_.notify_all();
    // Joined with the mutex released, because the pulling thread needs it to see the new
    // generation and finish.
    thread_.join();
}

void FakeAudioSink::Pull(const std::shared_ptr<SampleSource>& source, const Callbacks& callbacks,
                         uint64_t generation) {
    // A chunk of 0 becomes 1, since an empty read would be taken for the end of the music.
    std::vector<int16_t> chunk(options_.chunk == 0 ? 1 : options_.chunk);
    bool finished = false;
    bool failed = false;
    for (;;) {
        size_t want = chunk.size();
        if (options_.failAfter) {
            const size_t have = ReceivedCount();
            if (have >= *options_.failAfter) {
                failed = true;
                break;
            }
            // Trims the last pull so the failure comes at the exact count: with failAfter 1000 and
            // chunks of 480 the pulls are 480, 480 and 40.
            want = std::min(want, *options_.failAfter - have);
        }
        const size_t n = source->Read(std::span<int16_t>(chunk.data(), want));
        std::unique_lock lock(mutex_);
        // The read ran without the lock, so a stop may have come meanwhile; its samples are then
        // dropped.
        if (generation_ != generation) {
            break;
        }
        received_.insert(received_.end(), chunk.begin(), chunk.begin() + static_cast<long>(n));
        changed_.notify_all();
        if (n == 0) {
            finished = source->Exhausted();
            break;
        }
        if (options_.period.count() > 0) {
            changed_.wait_for(lock, options_.period, [&] { return generation_ != generation; });
        }
    }
    // Clearing pulling_ and running the callback under one lock means WaitUntilIdle returns only
    // after the callback is done.
    std::unique_lock lock(mutex_);
    pulling_ = false;
    changed_.notify_all();
    // A stopped playback reports nothing; the lock keeps Stop from passing
    // until the callback has run.
    if (generation_ == generation) {
        if (finished && callbacks.finished) {
            callbacks.finished();
        } else if (failed && callbacks.failed) {
            callbacks.failed("the fake device was unplugged");
        }
    }
}

std::vector<int16_t> FakeAudioSink::Received() const {
    std::lock_guard lock(mutex_);
    return received_;
}

size_t FakeAudioSink::ReceivedCount() const {
    std::lock_guard lock(mutex_);
    return received_.size();
}

int FakeAudioSink::Starts() const {
    std::lock_guard lock(mutex_);
    return starts_;
}

int FakeAudioSink::Stops() const {
    std::lock_guard lock(mutex_);
    return stops_;
}

bool FakeAudioSink::WaitUntilIdle(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    // True at once if nothing was ever started, false when the time runs out.
    return changed_.wait_for(lock, timeout, [&] { return !pulling_; });
}

bool FakeAudioSink::WaitForSamples(size_t count, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return received_.size() >= count; });
}
