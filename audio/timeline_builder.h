// Builds playback timelines on a thread of its own, one at a time, so that
// parsing a long song never holds up the window. Only the newest request
// that waits counts: one replaced before its turn came is never built.
#pragma once

#include "audio/playback_music.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

class TimelineBuilder {
public:
    using Job = std::function<PlaybackMusic()>;
    // Called on the builder's thread with the request's ticket and its
    // music; it must not call back into the builder.
    using Done = std::function<void(uint64_t ticket, PlaybackMusic music)>;

    explicit TimelineBuilder(Done done);
    // Waits for the job being built (and reports it); drops the one waiting.
    ~TimelineBuilder();
    TimelineBuilder(const TimelineBuilder&) = delete;
    TimelineBuilder& operator=(const TimelineBuilder&) = delete;

    // Queues `job` in place of any job still waiting; returns at once.
    void Request(uint64_t ticket, Job job);

private:
    struct Pending {
        uint64_t ticket = 0;
        Job job;
    };
    void Run();

    const Done done_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::optional<Pending> waiting_;
    bool quitting_ = false;
    std::thread thread_; // last: it starts once the rest is in place
};
