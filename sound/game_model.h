// The game model: one object's program run step by step as the game's
// interpreter runs it, with the sound queue and the object's turns,
// reporting what happens as it happens.
#pragma once

#include "clock/game_clock.h"
#include "sound/game_program.h"
#include "sound/music.h"
#include "sound/synth.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <string>

// The game's defaults: object cycle 3, game speed 4 (a game tick lasts two
// timer ticks). Time counts from the object's first turn, so where its turn
// falls in the game's tick counter does not matter.
struct GameSettings {
    int32_t objectCycle = kDefaultObjectCycle;
    int32_t timerTicksPerGameTick = kDefaultTimerTicksPerGameTick;
    // How often a program that loops runs through its loop: 1 plays the
    // first pass only, which ends where the program first comes back to a
    // line it has run with its labels as they were then.
    int32_t passes = 1;
    // The game runs an object on the game ticks where its tick counter (1 to
    // 420, wrapping) matches the object's stat number modulo its cycle. Where
    // that matters (after a #cycle change, or at a cycle that does not divide
    // 420) the turns fall as for this stat, with the counter at
    // `firstCounter` on the first game tick the program could run on.
    int32_t statNumber = 1;
    bool statKnown = false; // the object's own number, not an assumption
    int32_t firstCounter = 1;
};

// At most this many "#" commands run in one object turn.
inline constexpr int32_t kCommandsPerTurn = 33;

// What became of one line when the object ran it.
struct LineFate {
    enum Kind {
        kNotRun,  // the program never reached it (after "#end", an error, the last pass)
        kNotPlay, // not a #PLAY command (idle steps, labels, text and other commands)
        kSilent,  // a #PLAY line without events: queues nothing
        kQueued,  // its events went into the sound buffer
        kDropped, // the buffer would have reached 255 bytes: the game dropped it
    };
    Kind kind = kNotRun;
    // The timer tick, from the object's first turn, on which the line (its
    // last step) ran; for a dropped line, the tick it was first dropped on.
    uint64_t tick = 0;
};

// Something in the program the author should know of, found while running it.
struct ProgramNote {
    enum Kind {
        kEnd,          // "#end" stopped the program
        kBadCommand,   // "#WORD" with no label :WORD: "ERR: Bad command WORD" stops the program
        kBadDirection, // a movement or #go/#walk/... with a word that is no direction
        kWindow,       // two or more text lines in one turn: a text window halts the game
        kAssumedMove,  // a movement other than idle, taken as one turn's wait
        kAssumedIf,    // "#if": its condition depends on the board, taken as false
        kObjectGone,   // "#become" or "#die": the object is replaced, its program ends
        kUnknownCode,  // "#bind": runs another object's program, which is not known here
        kAssumedTake,  // "#take"/"#give" with a command after it: taken as succeeding
    };
    Kind kind = kEnd;
    size_t line = 0;
    std::string word; // the command or direction word, upper case, where there is one
    uint64_t tick = 0;
    // kAssumedTake: the command and its item and number ("#TAKE GEMS 5"); `word`
    // is the command the game runs instead when it fails.
    std::string detail = {};
};

// A program that jumps back to a line it has run (with "#restart", "#send"
// or "#label") while its labels stand as they did then loops: the game plays
// it for ever. A jump back after a "#zap" or "#restore" changed them is not
// yet a loop: a repeat counted with zaps runs as often as in the game.
struct LoopInfo {
    bool loops = false;
    size_t fromLine = 0; // the line whose jump first went back
    size_t toLine = 0;   // the line it went back to
    uint64_t ticks = 0;  // one pass through the loop, in timer ticks
};

// The sound buffer at a moment of the run: what is still to play.
struct BufferState {
    bool playing = false;
    std::string unplayed;   // the bytes not yet started
    uint32_t ticksLeft = 0; // of the event playing, this tick included
    bool operator==(const BufferState& other) const {
        return playing == other.playing && unplayed == other.unplayed &&
               ticksLeft == other.ticksLeft;
    }
};

// What the model tells as it runs; every call is in the order it happened.
class GameObserver {
public:
    virtual ~GameObserver() = default;
    // An instruction starts on `line` at timer tick `tick`.
    virtual void Reached(uint64_t /*line*/, uint64_t /*tick*/) {}
    // A #PLAY on `line` ran: kSilent, kQueued or kDropped.
    virtual void Played(uint64_t /*line*/, LineFate::Kind /*kind*/, uint64_t /*tick*/) {}
    // `line` was dropped for the first time.
    virtual void Dropped(uint64_t /*line*/, uint64_t /*tick*/) {}
    // One of a kind per line.
    virtual void Noted(const ProgramNote& /*note*/) {}
    // The next stretch of the speaker's output.
    virtual void Heard(const TimedEvent& /*event*/) {}
    // A pass through the loop ended: `line` jumps back, at `tick`, leaving
    // the buffer as `buffer` for the next pass.
    virtual void PassEnded(uint64_t /*line*/, uint64_t /*tick*/, const BufferState& /*buffer*/) {}
    // The sound buffer holds `bytes` not yet played (0 to 255) from `tick`
    // on: told after a line is queued, as each event starts and when the
    // buffer runs out. A line that is queued is told Played first.
    virtual void Buffered(uint64_t /*bytes*/, uint64_t /*tick*/) {}
};

// The figures of a whole run.
struct GameSummary {
    uint64_t ticks = 0;        // of the heard timeline
    uint64_t events = 0;       // of the heard timeline
    uint64_t droppedLines = 0; // lines dropped at least once
    uint64_t notes = 0;
    LoopInfo loop;
    // Some turn fell where only the object's stat number and the game's tick
    // counter say (GameSettings::statNumber): after a #cycle change to a
    // cycle that does not divide the one before, or at a cycle that does not
    // divide 420.
    bool phaseDependent = false;
    // The program asked for a search its text cannot give (a stream read
    // once): the run stopped there and its figures are not the game's.
    bool incomplete = false;
};

class ObjectRunner;

// Runs `program` as one object's program, as PlayAsGame does, a turn at a
// time. The program and the observer must outlive the model.
class GameModel {
public:
    GameModel(ProgramText& program, const GameSettings& settings, GameObserver* observer);
    ~GameModel();
    GameModel(const GameModel&) = delete;
    GameModel& operator=(const GameModel&) = delete;

    // One object turn, or at the end the buffer playing out; false once
    // all is done.
    bool Step();
    // Steps to the end and gives the figures; a loop's pass length takes a
    // second, shorter run over the same program.
    GameSummary Finish();
    // The figures so far, without the loop's pass length.
    const GameSummary& Figures() const;
    // Lines after `line` that never ran, once the run is over.
    uint64_t NotRunAfter(uint64_t line, uint64_t lineCount) const;

private:
    ProgramText& program_;
    GameSettings settings_;
    std::unique_ptr<ObjectRunner> runner_;
};

// The timeline of a game run, pulled as the synthesizer renders, so that it
// never sits in memory whole. The program must outlive the source.
class GameEventSource : public EventSource {
public:
    GameEventSource(ProgramText& program, const GameSettings& settings);
    bool Next(TimedEvent& event) override;

private:
    class Queue : public GameObserver {
    public:
        void Heard(const TimedEvent& event) override { events.push_back(event); }
        std::deque<TimedEvent> events;
    };
    Queue queue_;
    GameModel model_;
};
