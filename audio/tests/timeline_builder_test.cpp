#include "audio/timeline_builder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// What the builder reported, and a gate that holds a job until opened.
class Reports {
public:
    TimelineBuilder::Done Callback() {
        return [this](uint64_t ticket, PlaybackMusic music) {
            std::lock_guard lock(mutex_);
            done_.push_back({ticket, music.TotalTicks(), std::this_thread::get_id()});
            changed_.notify_all();
        };
    }
    // A job that waits for Open() and gives a timeline of `ticks`.
    TimelineBuilder::Job HeldJob(uint32_t ticks) {
        return [this, ticks] {
            std::unique_lock lock(mutex_);
            ++held_;
            changed_.notify_all();
            changed_.wait_for(lock, 10s, [this] { return open_; }); // a failed test ends

            return Timeline{{TimedEvent{kRestCode, ticks}}};
        };
    }
    static TimelineBuilder::Job Job(uint32_t ticks) {
        return [ticks] { return Timeline{{TimedEvent{kRestCode, ticks}}}; };
    }
    void Open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    bool WaitForHeld(int count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 5s, [&] { return held_ >= count; });
    }
    // Called when a job goes unbuilt.
    void MarkDropped() {
        std::lock_guard lock(mutex_);
        dropped_ = true;
        changed_.notify_all();
    }
    bool WaitForDropped() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 5s, [&] { return dropped_; });
    }
    bool WaitForDone(size_t count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 5s, [&] { return done_.size() >= count; });
    }
    struct Done {
        uint64_t ticket;
        uint64_t ticks;
        std::thread::id thread;
    };
    std::vector<Done> DoneSoFar() {
        std::lock_guard lock(mutex_);
        return done_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Done> done_;
    int held_ = 0;
    bool open_ = false;
    bool dropped_ = false;
};

TEST(TimelineBuilder, BuildsOffTheCallersThreadAndReportsTheTicket) {
    Reports reports;
    TimelineBuilder builder(reports.Callback());
    builder.Request(7, Reports::Job(12));
    ASSERT_TRUE(reports.WaitForDone(1));
    const auto done = reports.DoneSoFar();
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].ticket, 7u);
    EXPECT_EQ(done[0].ticks, 12u);
    EXPECT_NE(done[0].thread, std::this_thread::get_id());
}

TEST(TimelineBuilder, OnlyTheNewestWaitingRequestIsBuilt) {
    Reports reports;
    TimelineBuilder builder(reports.Callback());
    builder.Request(1, reports.HeldJob(1));
    ASSERT_TRUE(reports.WaitForHeld(1)); // 1 is being built
    builder.Request(2, Reports::Job(2));
    builder.Request(3, Reports::Job(3)); // replaces 2 before its turn
    reports.Open();
    ASSERT_TRUE(reports.WaitForDone(2));
    // Jobs are built one after another, so a wrong report of 2 would come
    // before that of a later request.
    builder.Request(4, Reports::Job(4));
    ASSERT_TRUE(reports.WaitForDone(3));
    const auto done = reports.DoneSoFar();
    ASSERT_EQ(done.size(), 3u);
    EXPECT_EQ(done[0].ticket, 1u);
    EXPECT_EQ(done[1].ticket, 3u);
    EXPECT_EQ(done[1].ticks, 3u);
    EXPECT_EQ(done[2].ticket, 4u);
}

TEST(TimelineBuilder, EndingFinishesTheJobInHandAndDropsTheWaitingOne) {
    Reports reports;
    std::thread opener;
    {
        TimelineBuilder builder(reports.Callback());
        builder.Request(1, reports.HeldJob(1));
        ASSERT_TRUE(reports.WaitForHeld(1));
        // Job 2 is dropped when its last copy goes: the ending is under way
        // then, and only then does the opener let job 1 finish.
        auto dropped = std::shared_ptr<void>(nullptr, [&](void*) { reports.MarkDropped(); });
        builder.Request(2, [dropped, job = Reports::Job(2)] { return job(); });
        dropped.reset();
        opener = std::thread([&] {
            if (reports.WaitForDropped()) {
                reports.Open();
            }
        });
    } // waits for job 1, which the opener lets finish
    opener.join();
    const auto done = reports.DoneSoFar();
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].ticket, 1u);
}

} // namespace
