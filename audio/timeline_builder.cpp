/*
 * Hands work over through one slot: Request and the destructor change it under the mutex and then
 * wake Run, which takes the job out before building it.
 */
#include "audio/timeline_builder.h"

TimelineBuilder::TimelineBuilder(Done done) : done_(std::move(done)), thread_([this] { Run(); }) {}

TimelineBuilder::~TimelineBuilder() {
    {
        std::lock_guard lock(mutex_);
        quitting_ = true;
        waiting_.reset();
    }
    wake_.notify_one();
    thread_.join();
}

void TimelineBuilder::Request(uint64_t ticket, Job job) {
    {
        std::lock_guard lock(mutex_);
        waiting_ = Pending{ticket, std::move(job)};
    }
    wake_.notify_one();
}

void TimelineBuilder::Run() {
    for (;;) {
        Pending pending;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return quitting_ || waiting_.has_value(); });
            if (quitting_) {
                return;
            }
            pending = std::move(*waiting_);
            waiting_.reset();
        }
        // Runs without the lock, so Request need not wait for a long build.
        done_(pending.ticket, pending.job());
    }
}
