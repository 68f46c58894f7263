/*
 * Runs the lines through a GameModel and gathers what it reports into one GameRun. The model calls
 * FateKeeper as lines are reached, played, noted and heard, and the keeper writes straight into
 * the caller's run; only the loop comes back as a result of Finish().
 */
#include "sound/play_as_game.h"

#include "sound/game_program.h"

#include <memory>

namespace {

// Keeps what PlayAsGame gives per line.
class FateKeeper : public GameObserver {
public:
    // Sizes both lists up front, because Reached and Played index the fates by line without a
    // check.
    explicit FateKeeper(GameRun& run, size_t lines) : run_(run) {
        run_.fates.assign(lines, {});
        left_.assign(lines, false);
    }

    void Reached(uint64_t line, uint64_t tick) override {
        if (line != currentLine_ && currentLine_ < left_.size()) {
            left_[currentLine_] = true;
        }
        currentLine_ = line;
        LineFate& fate = run_.fates[line];
        if (fate.kind == LineFate::kNotRun) {
            fate.kind = LineFate::kNotPlay;
        }
        // The tick follows repeated visits until another line is reached, then stays. A line
        // reached at ticks 0 and 2 in a row keeps 2, even if a loop returns to it at 40. A dropped
        // line keeps the tick of its drop.
        if (!left_[line] && fate.kind != LineFate::kDropped) {
            fate.tick = tick;
        }
    }
    // A fate only climbs, from not play through silent and queued to dropped, so a later pass
    // cannot hide an earlier drop. Silence replaces only kNotPlay, which Reached must have set
    // before.
    void Played(uint64_t line, LineFate::Kind kind, uint64_t tick) override {
        LineFate& fate = run_.fates[line];
        if (kind == LineFate::kSilent) {
            if (fate.kind == LineFate::kNotPlay) {
                fate.kind = LineFate::kSilent;
            }
        } else if (kind == LineFate::kQueued) {
            if (fate.kind != LineFate::kDropped) {
                fate.kind = LineFate::kQueued;
            }
        } else if (fate.kind != LineFate::kDropped) {
            // Entered once per line: dropped at 90 and again at 200, it keeps tick 90 and one
            // entry in the list.
            fate.kind = LineFate::kDropped;
            fate.tick = tick;
            run_.dropped.push_back(static_cast<int32_t>(line));
        }
    }
    void Noted(const ProgramNote& note) override { run_.notes.push_back(note); }
    void Heard(const TimedEvent& event) override { run_.timeline.events.push_back(event); }

private:
    GameRun& run_;
    std::vector<bool> left_; // per line: reading has moved past it once
    uint64_t currentLine_ = 0;
};

} // namespace

GameRun PlayAsGame(const std::vector<std::string>& lines, const GameSettings& settings) {
    GameRun run;
    const std::unique_ptr<PieceProgram> program = ProgramOfLines(lines);
    FateKeeper keeper(run, lines.size());
    // Declared after the program and the keeper it is given, so it is destroyed before either of
    // them.
    GameModel model(*program, settings, &keeper);
    run.loop = model.Finish().loop;
    return run;
}
