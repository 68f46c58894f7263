// The game's sound buffer and the timer tick that plays it, byte for byte.
#pragma once

#include "sound/music.h"
#include "sound/play_text.h"

#include <cstdint>
#include <string>
#include <vector>

// The game's sound buffer and its timer-tick player, byte for byte.
class SoundQueue {
public:
    bool Playing() const { return playing_; }

    // The bytes not yet started, and the ticks left of the event playing.
    std::string Unplayed() const { return playing_ ? buffer_.substr(position_) : std::string(); }
    uint8_t Counter() const { return playing_ ? counter_ : 0; }

    // Bytes not yet played, as a new pattern would find them.
    size_t RestBytes() const { return playing_ ? buffer_.size() - position_ : 0; }

    // Queues a pattern with a priority above music's: the game takes it
    // only when nothing plays.
    void QueueIfSilent(const std::string& pattern) {
        if (!playing_) {
            Queue(pattern);
        }
    }

    // Queues a pattern with music priority; false when the game drops it.
    bool Queue(const std::string& pattern) {
        if (!playing_) {
            buffer_ = pattern;
            position_ = 0;
            counter_ = 1;
            playing_ = true;
            return true;
        }
        buffer_.erase(0, position_);
        position_ = 0;
        if (buffer_.size() + pattern.size() < static_cast<size_t>(kSoundBufferBytes)) {
            buffer_ += pattern;
            return true;
        }
        return false;
    }

    // One timer tick. Gives true and sets `started` when a new event starts;
    // sets `stopped` when the buffer ran out on this tick.
    bool Tick(SoundEvent& started, bool& stopped) {
        stopped = false;
        if (!playing_) {
            return false;
        }
        if (--counter_ != 0) {
            return false;
        }
        if (position_ + 1 >= buffer_.size()) {
            playing_ = false;
            stopped = true;
            return false;
        }
        started.code = static_cast<uint8_t>(buffer_[position_]);
        started.duration = static_cast<uint8_t>(buffer_[position_ + 1]);
        position_ += 2;
        counter_ = started.duration; // 8 bits: 0 comes round after 256 ticks
        return true;
    }

    // Ticks until the buffer runs out if nothing more is queued.
    uint64_t TicksLeft() const {
        if (!playing_) {
            return 0;
        }
        uint64_t ticks = counter_ == 0 ? 256 : counter_;
        for (size_t p = position_; p + 1 < buffer_.size(); p += 2) {
            ticks += EventTicks({0, static_cast<uint8_t>(buffer_[p + 1])});
        }
        return ticks;
    }

private:
    std::string buffer_;
    size_t position_ = 0;
    uint8_t counter_ = 0;
    bool playing_ = false;
};
