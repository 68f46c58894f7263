#include "music.h"

#include <algorithm>
#include <numeric>
#include <string_view>

namespace {

// One step of the object's program.
struct Op {
    enum Kind { kPlay, kCommand, kMove, kEnd };
    Kind kind;
    size_t line;
};

// The letters of a movement word; ASCII only, as the game reads them.
bool IsLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Splits the lines into the steps the object runs: a "#" line is one
// command, "#idle" and each movement of a "/i/i?n" line end a turn (what
// follows the movements is beyond this model), "#end" stops the program,
// other lines (text, labels) do nothing.
std::vector<Op> ProgramOf(const std::vector<std::string>& lines) {
    std::vector<Op> ops;
    for (size_t l = 0; l < lines.size(); ++l) {
        const std::string_view line = lines[l];
        if (!line.empty() && line[0] == '#') {
            const std::string_view word = CommandWord(line);
            if (CommandWordIs(word, "END")) {
                ops.push_back({Op::kEnd, l});
                break; // nothing after it runs
            }
            const Op::Kind kind = CommandWordIs(word, "PLAY")   ? Op::kPlay
                                  : CommandWordIs(word, "IDLE") ? Op::kMove
                                                                : Op::kCommand;
            ops.push_back({kind, l});
            continue;
        }
        size_t i = 0;
        while (i < line.size() && (line[i] == '/' || line[i] == '?')) {
            ++i;
            const size_t wordStart = i;
            while (i < line.size() && IsLetter(line[i])) {
                ++i;
            }
            if (i == wordStart) {
                break;
            }
            ops.push_back({Op::kMove, l});
        }
    }
    return ops;
}

// The game's sound buffer and its timer-tick player, byte for byte.
class SoundQueue {
public:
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

// Builds the heard timeline from the ticks on which events start and the
// buffer runs dry.
class TimelineRecorder {
public:
    void Start(uint64_t tick, uint8_t code) { changes_.push_back({tick, code}); }
    void Stop(uint64_t tick) { changes_.push_back({tick, kRestCode}); }

    // The last change is the final stop: trailing silence is not music.
    Timeline Finish() const {
        Timeline timeline;
        for (size_t i = 0; i + 1 < changes_.size(); ++i) {
            const uint64_t ticks = changes_[i + 1].tick - changes_[i].tick;
            timeline.events.push_back({changes_[i].code, static_cast<uint32_t>(ticks)});
        }
        return timeline;
    }

private:
    struct Change {
        uint64_t tick;
        uint8_t code;
    };
    std::vector<Change> changes_;
};

std::string PatternOf(const PlayLine& line) {
    std::string bytes;
    bytes.reserve(static_cast<size_t>(line.bufferBytes));
    for (SoundEvent e : line.events) {
        bytes.push_back(static_cast<char>(e.code));
        bytes.push_back(static_cast<char>(e.duration));
    }
    return bytes;
}

} // namespace

uint64_t Timeline::TotalTicks() const {
    return std::accumulate(events.begin(), events.end(), uint64_t{0},
                           [](uint64_t sum, const TimedEvent& e) { return sum + e.ticks; });
}

std::vector<std::string> SplitLines(std::string_view text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        size_t stop = end;
        if (stop > start && text[stop - 1] == '\r') {
            --stop;
        }
        lines.emplace_back(text.substr(start, stop - start));
        start = end + 1;
    }
    return lines;
}

double TicksToSeconds(uint64_t ticks) {
    return static_cast<double>(ticks) * 65536.0 / 1193181.67;
}

Timeline WrittenTimeline(const std::vector<std::string>& lines) {
    Timeline timeline;
    for (const std::string& text : lines) {
        const PlayLine line = ParsePlayLine(text);
        for (SoundEvent e : line.events) {
            timeline.events.push_back({e.code, EventTicks(e)});
        }
    }
    return timeline;
}

GameRun PlayAsGame(const std::vector<std::string>& lines, const GameSettings& settings) {
    GameRun run;
    run.fates.resize(lines.size());
    const uint64_t turnTicks = static_cast<uint64_t>(std::max(settings.objectCycle, 1)) *
                               static_cast<uint64_t>(std::max(settings.timerTicksPerGameTick, 1));

    SoundQueue queue;
    TimelineRecorder recorder;
    uint64_t tick = 0;
    const auto advanceTo = [&](uint64_t target) {
        // The timer's sound step runs before the game's own work of a tick.
        while (tick < target) {
            ++tick;
            SoundEvent started;
            bool stopped = false;
            if (queue.Tick(started, stopped)) {
                recorder.Start(tick, started.code);
            } else if (stopped) {
                recorder.Stop(tick);
            }
        }
    };

    const std::vector<Op> program = ProgramOf(lines);
    size_t next = 0;
    for (uint64_t turnStart = 0; next < program.size(); turnStart += turnTicks) {
        advanceTo(turnStart);
        int32_t commands = 0;
        while (next < program.size()) {
            const Op& op = program[next++];
            run.fates[op.line].tick = tick;
            if (op.kind == Op::kEnd) {
                for (size_t l = op.line + 1; l < lines.size(); ++l) {
                    run.fates[l] = {LineFate::kNotRun, tick};
                }
                break;
            }
            if (op.kind == Op::kMove) {
                break;
            }
            if (op.kind == Op::kPlay) {
                const PlayLine line = ParsePlayLine(lines[op.line]);
                LineFate& fate = run.fates[op.line];
                if (line.events.empty()) {
                    fate.kind = LineFate::kSilent;
                } else if (queue.Queue(PatternOf(line))) {
                    fate.kind = LineFate::kQueued;
                } else {
                    fate.kind = LineFate::kDropped;
                    run.dropped.push_back(static_cast<int32_t>(op.line));
                }
            }
            if (++commands >= kCommandsPerTurn) {
                break;
            }
        }
    }
    // The program has ended; the buffer plays out.
    advanceTo(tick + queue.TicksLeft());
    run.timeline = recorder.Finish();
    return run;
}
