// The game-ready text of a program that jumps: "#restart", a jump back to a
// label, a repeat counted with "#zap" and "#restore", or jumps forward. The
// waits are placed along the way the game runs the program (found by the
// game model), every pass through a loop with the same text: each line's
// waits are chosen where it first runs and checked wherever it runs again.
//
// A loop can only play seamlessly for ever when one pass lasts exactly as
// many object turns as its music lasts ticks: otherwise the object drifts
// from its music by the difference every pass, until the buffer runs dry or
// overflows. So the waits before the jump back make the pass that long, and
// the next pass's first lines then find the buffer as the first pass left
// it for them. The game model then plays the text pass after pass, until
// the buffer at the jump stands as it did a pass before (every later pass
// is the same), and checks every event against the song as written.
#include "sound/game_ready_lines.h"

#include "clock/game_clock.h"
#include "sound/game_model.h"
#include "sound/game_program.h"
#include "sound/line_report.h"
#include "sound/music.h"
#include "sound/play_split.h"
#include "sound/play_text.h"

#include <algorithm>
#include <deque>
#include <map>
#include <memory>
#include <optional>

namespace {

// Passes the placement and the check go through at most before the buffer
// at the jump must have settled.
constexpr int32_t kMaxPasses = 64;
// Times the placement starts again with more waits at a line that a later
// run of it found too early.
constexpr int32_t kMaxRetries = 256;

// One step of the way the game runs the program without waits: the line an
// instruction starts on.
struct PathRecorder : public GameObserver {
    void Reached(uint64_t line, uint64_t /*tick*/) override { lines.push_back(line); }
    void PassEnded(uint64_t line, uint64_t /*tick*/, const BufferState& /*buffer*/) override {
        // The jump's own instruction is the last one reached.
        if (!lines.empty() && lines.back() == line) {
            passEnds.push_back(lines.size() - 1);
        }
    }
    void Noted(const ProgramNote& note) override { notes.push_back(note); }

    std::vector<uint64_t> lines;
    std::vector<size_t> passEnds; // indices into `lines`
    std::vector<ProgramNote> notes;
};

// One piece of a #PLAY line as written: its note text and the waits before it.
struct Piece {
    std::string notes;
    std::string bytes;
    std::vector<SoundEvent> events;
    int32_t waits = -1; // not yet chosen
};

struct PlayLineSlots {
    std::vector<Piece> pieces;
    bool fixed = false;   // its first run is over: no more splits
    bool asTyped = false; // one piece that stays as the line was typed
};

// Why the placement must start again, or give up.
struct Trouble {
    bool retry = false;
    std::string refusal;
};

// The buffer and the object's turns as the text is placed, in timer ticks
// from the object's first turn.
class Timeline {
public:
    explicit Timeline(int32_t cycle) : cycle_(cycle) {}

    uint64_t Now() const { return now_; }
    int32_t Cycle() const { return cycle_; }
    uint64_t Turn() const { return static_cast<uint64_t>(cycle_) * kDefaultTimerTicksPerGameTick; }
    bool Started() const { return started_; }
    uint64_t End() const { return end_; }
    bool Playing() const { return started_ && end_ > now_; }

    void SetCycle(int32_t cycle) { cycle_ = cycle; }

    void EndTurn() {
        now_ += Turn();
        commands_ = 0;
        while (!starts_.empty() && starts_.front() <= now_) {
            starts_.pop_front();
        }
    }
    // A command that does not end the turn itself: the 33rd ends it.
    void Command() {
        if (++commands_ >= kCommandsPerTurn) {
            EndTurn();
        }
    }
    void CountCommand() { ++commands_; }

    // Events queued and not started at tick `at` (not before now).
    size_t UnplayedAt(uint64_t at) const {
        return static_cast<size_t>(starts_.end() -
                                   std::upper_bound(starts_.begin(), starts_.end(), at));
    }
    // The first tick from now on at which `bytes` more fit the buffer.
    uint64_t RoomFrom(size_t bytes) const {
        if (!Playing()) {
            return now_;
        }
        const size_t fits = bytes >= kSoundBufferBytes - 1
                                ? 0
                                : (static_cast<size_t>(kSoundBufferBytes) - 1 - bytes) / 2;
        if (starts_.size() <= fits) {
            return now_;
        }
        return std::max(now_, starts_[starts_.size() - fits - 1]);
    }

    void Queue(const std::vector<SoundEvent>& events) {
        if (!Playing()) {
            started_ = true;
            end_ = now_ + 1; // queued sound starts on the next tick
        }
        for (const SoundEvent& e : events) {
            starts_.push_back(end_);
            end_ += EventTicks(e);
        }
    }

    // What is still to play, as seen from now: compared from pass to pass.
    std::vector<uint64_t> State() const {
        std::vector<uint64_t> state = {Playing() ? end_ - now_ : 0};
        for (uint64_t s : starts_) {
            state.push_back(s - now_);
        }
        return state;
    }

private:
    uint64_t now_ = 0;
    int32_t cycle_;
    int32_t commands_ = 0;
    bool started_ = false;
    uint64_t end_ = 0;
    std::deque<uint64_t> starts_; // of events not yet started
};

std::string CyclesThatFit(uint64_t passTicks) {
    std::string list;
    int32_t found = 0;
    for (int32_t c = 1; c <= kMaxObjectCycle && found < 6; ++c) {
        if (kGameTickCounter % c == 0 &&
            passTicks % (static_cast<uint64_t>(c) * kDefaultTimerTicksPerGameTick) == 0) {
            list += (found++ == 0 ? "" : ", ") + std::to_string(c);
        }
    }
    return list;
}

class LoopPlacer {
public:
    // The program is the name line (when there is one), then the text's
    // own lines from `firstText`, the input's from `firstInput`.
    LoopPlacer(const std::vector<std::string>& program, size_t firstText, size_t firstInput,
               const GameReadyOptions& options, const PathRecorder& path)
        : program_(program), firstText_(firstText), firstInput_(firstInput), options_(options),
          path_(path) {
        effects_.reserve(program.size());
        for (const std::string& line : program) {
            effects_.push_back(IsPlayCommand(line) ? LineEffect{}
                                                   : EffectOf(line, /*jumpsAllowed=*/true));
        }
        if (path.passEnds.size() >= 2) {
            loops_ = true;
            firstEnd_ = path.passEnds[0];
            bodyLength_ = path.passEnds[1] - path.passEnds[0];
        }
    }

    // Places every wait; gives a refusal, or nothing when the text is placed.
    std::optional<std::string> Place() {
        for (int32_t attempt = 0; attempt <= kMaxRetries; ++attempt) {
            const Trouble trouble = Attempt();
            if (trouble.refusal.empty() && !trouble.retry) {
                return std::nullopt;
            }
            if (!trouble.retry) {
                return trouble.refusal;
            }
        }
        return "the waits cannot be made to suit every time the lines run";
    }

    bool Loops() const { return loops_; }
    uint64_t PassTicks() const { return passTicks_; }
    int32_t Passes() const { return passes_; }
    size_t LoopFrom() const { return loops_ ? path_.lines[firstEnd_] : 0; }
    size_t LoopTo() const { return loops_ ? path_.lines[firstEnd_ + 1] : 0; }

    // The text, each line with the program line it comes from.
    void Write(std::vector<std::string>& out, std::vector<size_t>& origins, int32_t& waits,
               int32_t& splitLines) const {
        auto wait = [&](int32_t n, size_t origin) {
            for (; n > 0; n -= kWaitsPerLine) {
                const int32_t here = std::min(n, kWaitsPerLine);
                out.push_back(WaitLine(here));
                origins.push_back(origin);
                waits += here;
            }
        };
        for (size_t l = firstText_; l < program_.size(); ++l) {
            if (loops_ && l == LoopFrom()) {
                wait(seamWaits_, l);
            }
            if (preWaits_ > 0 && l == preWaitsLine_) {
                wait(preWaits_, l);
            }
            const auto known = slots_.find(l);
            PlayLineSlots unrun;
            const PlayLineSlots* slots = known == slots_.end() ? nullptr : &known->second;
            if (slots == nullptr && IsPlayCommand(program_[l])) {
                // Never run: split to fit the editor all the same.
                Reset(l, unrun);
                slots = &unrun;
            }
            if (slots == nullptr) {
                out.push_back(program_[l]);
                origins.push_back(l);
                continue;
            }
            if (slots->pieces.size() > 1) {
                ++splitLines;
            }
            for (const Piece& piece : slots->pieces) {
                wait(std::max(piece.waits, 0), l);
                out.push_back(slots->asTyped ? program_[l]
                                             : std::string(kPlayPrefix) + piece.notes);
                origins.push_back(l);
            }
        }
    }

    // #PLAY lines that never run, for a warning.
    std::vector<size_t> NeverRun() const {
        std::vector<size_t> lines;
        for (size_t l = firstInput_; l < program_.size(); ++l) {
            const auto slots = slots_.find(l);
            if (IsPlayCommand(program_[l]) && (slots == slots_.end() || !slots->second.fixed)) {
                lines.push_back(l);
            }
        }
        return lines;
    }

    // The written song's events along the way the game runs it, for the
    // prelude and `passes` passes.
    std::vector<TimedEvent> Written(int32_t passes) const {
        std::vector<TimedEvent> events;
        auto add = [&](uint64_t line) {
            if (IsPlayCommand(program_[line])) {
                for (const SoundEvent& e : ParsePlayLine(program_[line]).events) {
                    events.push_back({e.code, EventTicks(e)});
                }
            }
        };
        const size_t firstPassEnd = loops_ ? firstEnd_ + 1 : path_.lines.size();
        for (size_t i = 0; i < firstPassEnd; ++i) {
            add(path_.lines[i]);
        }
        for (int32_t pass = 2; loops_ && pass <= passes; ++pass) {
            for (size_t i = firstEnd_ + 1; i <= firstEnd_ + bodyLength_; ++i) {
                add(path_.lines[i]);
            }
        }
        return events;
    }

private:
    // The program lines in the order the game runs them: the prelude and the
    // first pass, then the second pass again and again.
    uint64_t LineAt(size_t step) const {
        if (!loops_ || step <= firstEnd_) {
            return path_.lines[step];
        }
        return path_.lines[firstEnd_ + 1 + (step - firstEnd_ - 1) % bodyLength_];
    }

    PlayLineSlots& SlotsOf(uint64_t line) {
        auto [slots, added] = slots_.try_emplace(static_cast<size_t>(line));
        if (added) {
            Reset(static_cast<size_t>(line), slots->second);
        }
        return slots->second;
    }

    void Reset(size_t line, PlayLineSlots& slots) const {
        const PlaySplit split = SplitPlayLine(program_[line]);
        slots = {};
        const PlayLine parsed = ParsePlayLine(program_[line]);
        slots.asTyped = split.pieces.size() == 1 &&
                        static_cast<int32_t>(program_[line].size()) <= kZztEditorLineWidth &&
                        parsed.cutFrom < 0 && parsed.droppedEvents == 0;
        for (const std::string& notes : split.pieces) {
            slots.pieces.push_back(MakePiece(notes));
        }
        if (split.pieces.empty()) {
            slots.pieces.push_back(MakePiece("")); // a #PLAY of no events still counts
        }
    }

    static Piece MakePiece(const std::string& notes) {
        Piece piece;
        piece.notes = notes;
        const PlayLine parsed = ParsePlayLine(std::string(kPlayPrefix) + notes);
        piece.bytes = parsed.bufferBytes == 0 ? "" : parsed.Bytes();
        piece.events = parsed.events;
        return piece;
    }

    size_t InputLine(uint64_t line) const {
        return line < firstInput_ ? 0 : static_cast<size_t>(line - firstInput_);
    }
    std::string Where(uint64_t line) const { return LineName(InputLine(line)); }

    Trouble Refuse(uint64_t line, const std::string& why) const {
        return {false, Where(line) + ": " + why};
    }

    // One placement from the start, with the waits found needed so far.
    Trouble Attempt() {
        for (auto& [line, slots] : slots_) {
            const std::vector<int32_t> least = LeastWaits(line);
            Reset(line, slots);
            leastWaits_[line] = least;
        }
        seamWaits_ = -1;
        Timeline time(std::max(options_.startCycle, 1));
        if (options_.objectCycle != options_.startCycle) {
            time.SetCycle(std::max(options_.objectCycle, 1)); // the header's "#cycle N" and "/i"
        }
        uint64_t arrival = 0;
        uint64_t bodyMusic = 0;
        std::vector<uint64_t> lastState;
        const size_t firstPass = loops_ ? firstEnd_ + 1 : path_.lines.size();
        const size_t bodyStart = loops_ ? firstEnd_ + 1 - bodyLength_ : 0;
        size_t steps = firstPass;
        for (size_t step = 0; step < steps; ++step) {
            const uint64_t line = LineAt(step);
            const bool passEnd =
                loops_ && step >= firstEnd_ && (step - firstEnd_) % bodyLength_ == 0;
            if (loops_ && step == bodyStart) {
                if (Trouble t = BeforeArrival(step, time); !t.refusal.empty()) {
                    return t;
                }
                arrival = time.Now();
            }
            if (loops_ && step >= bodyStart && step <= firstEnd_ && IsPlayCommand(program_[line])) {
                for (const SoundEvent& e : ParsePlayLine(program_[line]).events) {
                    bodyMusic += EventTicks(e);
                }
            }
            if (passEnd) {
                if (Trouble t = Seam(line, time, arrival, bodyMusic); !t.refusal.empty()) {
                    return t;
                }
            }
            if (IsPlayCommand(program_[line])) {
                if (Trouble t = Play(line, time); !t.refusal.empty() || t.retry) {
                    return t;
                }
            } else if (Trouble t = Other(line, time); !t.refusal.empty()) {
                return t;
            }
            if (passEnd) {
                const int32_t pass = static_cast<int32_t>((step - firstEnd_) / bodyLength_) + 1;
                std::vector<uint64_t> state = time.State();
                if (pass >= 2 && state == lastState) {
                    passes_ = pass;
                    return {};
                }
                if (pass >= kMaxPasses) {
                    return Refuse(line, "the buffer at the jump back does not settle within " +
                                            std::to_string(kMaxPasses) + " passes");
                }
                lastState = std::move(state);
                steps += bodyLength_;
            }
        }
        passes_ = 1;
        return {};
    }

    // Reading first comes into the loop from the lines before it, whose
    // music may fill the buffer far ahead. Every pass of the loop finds the
    // buffer as the first did, so the first is made to find little in it:
    // waits before the loop's first line (which the jump back passes over)
    // let the earlier music play down to its last turn before the loop's
    // first #PLAY.
    Trouble BeforeArrival(size_t step, Timeline& time) {
        preWaits_ = 0;
        preWaitsLine_ = 0;
        if (step == 0 || !time.Playing()) {
            return {};
        }
        const uint64_t line = path_.lines[step];
        const uint64_t before = path_.lines[step - 1];
        if (line <= before || IsPlayCommand(program_[line])) {
            return {}; // come to by a jump: no place that only the first pass passes
        }
        for (uint64_t l = before + 1; l < line; ++l) {
            if (!program_[l].empty()) {
                return {};
            }
        }
        int32_t ownTurns = 0;
        for (size_t i = step; i <= firstEnd_; ++i) {
            const uint64_t l = path_.lines[i];
            if (IsPlayCommand(program_[l])) {
                break;
            }
            ownTurns += effects_[static_cast<size_t>(l)].turnEnds;
        }
        const uint64_t turn = time.Turn();
        const auto lastTurn = static_cast<int32_t>((time.End() - 1 - time.Now()) / turn);
        preWaits_ = std::max(lastTurn - ownTurns, 0);
        preWaitsLine_ = static_cast<size_t>(line);
        for (int32_t i = 0; i < preWaits_; ++i) {
            time.EndTurn();
        }
        return {};
    }

    std::vector<int32_t> LeastWaits(size_t line) const {
        const auto known = leastWaits_.find(line);
        return known == leastWaits_.end() ? std::vector<int32_t>{} : known->second;
    }

    // The waits before the jump back make the pass last as long as its music.
    Trouble Seam(uint64_t line, Timeline& time, uint64_t arrival, uint64_t bodyMusic) {
        if (seamWaits_ < 0) {
            passTicks_ = bodyMusic;
            if (bodyMusic == 0) {
                seamWaits_ = 0; // a loop without music: nothing to keep playing
            } else {
                const uint64_t turn = time.Turn();
                if (bodyMusic % turn != 0) {
                    const std::string fits = CyclesThatFit(bodyMusic);
                    return Refuse(
                        line,
                        "one pass of the loop plays " + CountText(bodyMusic, "tick", "ticks") +
                            ", not a whole number of the object's turns (" + std::to_string(turn) +
                            " ticks at cycle " + std::to_string(time.Cycle()) +
                            "), so every pass would leave the object behind or ahead of its "
                            "music: lengthen or shorten the pass to a multiple of " +
                            std::to_string(turn) + " ticks" +
                            (fits.empty() ? std::string()
                                          : ", or use a cycle that fits it (" + fits + ")"));
                }
                const uint64_t target = arrival + bodyMusic;
                if (time.Now() > target) {
                    return Refuse(
                        line, "one pass takes the object " + std::to_string(time.Now() - arrival) +
                                  " ticks of turns, longer than its " + std::to_string(bodyMusic) +
                                  " ticks of music: take waits out of the loop");
                }
                seamWaits_ = static_cast<int32_t>((target - time.Now()) / turn);
            }
        }
        for (int32_t i = 0; i < seamWaits_; ++i) {
            time.EndTurn();
        }
        return {};
    }

    Trouble Play(uint64_t line, Timeline& time) {
        PlayLineSlots& slots = SlotsOf(line);
        const std::vector<int32_t> least = LeastWaits(static_cast<size_t>(line));
        for (size_t k = 0; k < slots.pieces.size(); ++k) {
            Piece& piece = slots.pieces[k];
            if (piece.bytes.empty()) {
                time.Command(); // queues nothing, takes no time
                continue;
            }
            const uint64_t turn = time.Turn();
            const int32_t floor = k < least.size() ? least[k] : 0;
            if (piece.waits < 0) {
                const uint64_t room = time.RoomFrom(piece.bytes.size());
                auto waits = static_cast<int32_t>((room - time.Now() + turn - 1) / turn);
                waits = std::max(waits, floor);
                if (time.Started() &&
                    time.Now() + static_cast<uint64_t>(waits) * turn >= time.End()) {
                    // Waiting that long lets the buffer run dry: queue what fits
                    // on the last turn before it does.
                    if (!time.Playing()) {
                        return Refuse(line, "the buffer has run dry before this line: the "
                                            "program's own waits leave a silence the text "
                                            "cannot fill");
                    }
                    waits = static_cast<int32_t>((time.End() - 1 - time.Now()) / turn);
                    if (waits < floor || slots.fixed) {
                        return Refuse(line, "the line finds the buffer too full to take it "
                                            "before the music runs out, each time it runs: "
                                            "shorten it or the lines before it");
                    }
                    const uint64_t at = time.Now() + static_cast<uint64_t>(waits) * turn;
                    const size_t unplayed = time.UnplayedAt(at);
                    const int32_t roomEvents =
                        (kSoundBufferBytes - 1 - static_cast<int32_t>(unplayed) * 2) / 2;
                    PlaySplitLimits limits;
                    limits.maxEvents = std::max(roomEvents, 1);
                    const PlaySplit smaller = SplitPlayNotes(piece.notes, limits);
                    if (roomEvents < 1 || smaller.pieces.size() < 2) {
                        return Refuse(line, "the buffer cannot be kept playing at this object "
                                            "cycle");
                    }
                    std::vector<Piece> parts;
                    for (const std::string& notes : smaller.pieces) {
                        parts.push_back(MakePiece(notes));
                    }
                    slots.pieces.erase(slots.pieces.begin() + static_cast<std::ptrdiff_t>(k));
                    slots.pieces.insert(slots.pieces.begin() + static_cast<std::ptrdiff_t>(k),
                                        parts.begin(), parts.end());
                    slots.asTyped = false;
                }
                slots.pieces[k].waits = waits;
            }
            Piece& placed = slots.pieces[k];
            for (int32_t i = 0; i < placed.waits; ++i) {
                time.EndTurn();
            }
            if (time.Started() && !time.Playing()) {
                return Refuse(line, "each time the line runs its waits must suit, and here the "
                                    "buffer runs dry before it: the loop's lines find the buffer "
                                    "too differently from one run to the next");
            }
            const uint64_t room = time.RoomFrom(placed.bytes.size());
            if (room > time.Now()) {
                // Too early this time: start again with more waits here.
                std::vector<int32_t>& more = leastWaits_[static_cast<size_t>(line)];
                more.resize(std::max(more.size(), k + 1), 0);
                more[k] =
                    placed.waits + static_cast<int32_t>((room - time.Now() + turn - 1) / turn);
                return {true, {}};
            }
            time.Queue(placed.events);
            time.Command();
        }
        slots.fixed = true;
        return {};
    }

    Trouble Other(uint64_t line, Timeline& time) {
        const LineEffect& effect = effects_[static_cast<size_t>(line)];
        if (!effect.refusal.empty()) {
            return Refuse(line, effect.refusal);
        }
        if (effect.cycle > 0 && effect.cycle != time.Cycle()) {
            if (kGameTickCounter % effect.cycle != 0) {
                return Refuse(line, "#cycle " + std::to_string(effect.cycle) +
                                        " does not divide the game's tick counter of 420: once "
                                        "every 420 game ticks a turn would come early, so waits "
                                        "cannot be placed exactly");
            }
            if (time.Started()) {
                return Refuse(line, "a #cycle change once the music plays (or in a loop) "
                                    "moves the turns after it by an amount that depends on "
                                    "where the game's tick counter stands: set the cycle once, "
                                    "before the first #PLAY and outside the loop");
            }
            time.SetCycle(effect.cycle);
        }
        if (effect.endGame && time.Started()) {
            return Refuse(line, "#endgame ends the game, which queues no sound from its next "
                                "tick on, while the music plays");
        }
        if (effect.turnEnds > 0) {
            for (int32_t i = 0; i < effect.commands; ++i) {
                time.CountCommand();
            }
            for (int32_t i = 0; i < effect.turnEnds; ++i) {
                time.EndTurn();
            }
        } else {
            for (int32_t i = 0; i < effect.commands; ++i) {
                time.Command();
            }
        }
        return {};
    }

    const std::vector<std::string>& program_;
    const size_t firstText_;
    const size_t firstInput_;
    const GameReadyOptions& options_;
    const PathRecorder& path_;
    std::vector<LineEffect> effects_;
    bool loops_ = false;
    size_t firstEnd_ = 0;
    size_t bodyLength_ = 0;
    std::map<size_t, PlayLineSlots> slots_;
    std::map<size_t, std::vector<int32_t>> leastWaits_;
    int32_t seamWaits_ = -1;
    int32_t preWaits_ = 0; // before the loop's first line, on the way in only
    size_t preWaitsLine_ = 0;
    uint64_t passTicks_ = 0;
    int32_t passes_ = 1;
};

// Plays the text back as the game does, for the passes the placement went
// through, against the written song along the same way.
class LoopCheck : public GameObserver {
public:
    explicit LoopCheck(std::vector<TimedEvent> written) : written_(std::move(written)) {}

    void Heard(const TimedEvent& event) override {
        heardTicks += event.ticks;
        if (differs) {
            return;
        }
        if (same >= written_.size() || !(written_[same] == event)) {
            differs = true;
            return;
        }
        sameTicks += event.ticks;
        ++same;
    }
    void Dropped(uint64_t, uint64_t) override { ++dropped; }
    void PassEnded(uint64_t, uint64_t tick, const BufferState& buffer) override {
        passTicks.push_back(tick);
        buffers.push_back(buffer);
    }
    void Noted(const ProgramNote& note) override { notes.push_back(note); }

    bool Whole() const { return !differs && same == written_.size() && dropped == 0; }

    uint64_t heardTicks = 0;
    uint64_t sameTicks = 0;
    size_t same = 0;
    bool differs = false;
    uint64_t dropped = 0;
    std::vector<uint64_t> passTicks;
    std::vector<BufferState> buffers;
    std::vector<ProgramNote> notes;

private:
    std::vector<TimedEvent> written_;
};

GameSettings Settings(const GameReadyOptions& options, int32_t passes) {
    GameSettings settings;
    settings.objectCycle = std::max(options.startCycle, 1);
    settings.statNumber = options.statNumber;
    settings.passes = passes;
    return settings;
}

} // namespace

GameReadyText MakeLoopingGameReady(const std::vector<std::string>& lines,
                                   const GameReadyOptions& options) {
    GameReadyText text;
    const int32_t cycle = std::max(options.objectCycle, 1);
    // The program as the game holds it: the object's name line, the header
    // that sets the cycle, then the lines.
    std::vector<std::string> program;
    if (options.hasNameLine) {
        program.push_back("@" + options.nameLine);
    }
    const size_t firstText = program.size();
    if (cycle != std::max(options.startCycle, 1)) {
        program.push_back("#cycle " + std::to_string(cycle));
        program.push_back("/i");
    }
    const size_t firstInput = program.size();
    for (size_t l = 0; l < lines.size(); ++l) {
        if (lines[l].find('\0') != std::string::npos) {
            text.error = LineName(l) + ": a NUL byte, where the game's reading of the program ends";
            return text;
        }
        if (IsPlayCommand(lines[l])) {
            const PlaySplit split = SplitPlayLine(lines[l]);
            if (!split.error.empty()) {
                text.error = LineName(l) + ": " + split.error;
                return text;
            }
        }
        program.push_back(lines[l]);
    }
    auto origin = [&](uint64_t line) {
        return line < firstInput ? size_t{0} : static_cast<size_t>(line - firstInput);
    };

    // The way the game runs the program: the first pass and one more.
    PathRecorder path;
    {
        const std::unique_ptr<PieceProgram> bare = ProgramOfLines(program);
        GameModel model(*bare, Settings(options, 2), &path);
        model.Finish();
    }
    for (const ProgramNote& note : path.notes) {
        const std::string where = LineName(origin(note.line)) + ": ";
        switch (note.kind) {
        case ProgramNote::kBadCommand:
            text.error = where + "#" + note.word + " finds no label :" + note.word +
                         " when the game runs it here, so the game stops the program with "
                         "\"ERR: Bad command " +
                         note.word + "\": add the label, or take the jump out";
            return text;
        case ProgramNote::kBadDirection:
            text.error = where + "\"" + note.word +
                         "\" is no direction: the game shows \"ERR: Bad direction\" and no "
                         "later line runs";
            return text;
        case ProgramNote::kObjectGone:
        case ProgramNote::kUnknownCode:
            text.error = where + "#" + note.word + " ends the object's own program";
            return text;
        case ProgramNote::kAssumedIf:
            text.error = where + "#if depends on the board, which the game-ready text cannot "
                                 "know: take it out, or move it to another object";
            return text;
        default:
            break;
        }
    }

    LoopPlacer placer(program, firstText, firstInput, options, path);
    if (std::optional<std::string> refusal = placer.Place()) {
        text.error = *refusal;
        return text;
    }
    std::vector<size_t> origins;
    placer.Write(text.lines, origins, text.waits, text.splitLines);
    if (options.end) {
        text.lines.push_back("#end");
        origins.push_back(lines.empty() ? 0 : program.size() - 1);
    }
    for (size_t line : placer.NeverRun()) {
        text.warnings.push_back(
            {origin(line), "the game never runs this line on its way through the program"});
    }
    for (size_t l = firstInput; l < program.size(); ++l) {
        if (!IsPlayCommand(program[l]) &&
            static_cast<int32_t>(program[l].size()) > kZztEditorLineWidth) {
            text.warnings.push_back({origin(l), std::to_string(program[l].size()) +
                                                    " characters: ZZT's editor keeps " +
                                                    std::to_string(kZztEditorLineWidth) +
                                                    ", and only #PLAY lines can be split"});
        }
    }

    // The check: the text as the game holds it, played pass after pass.
    std::vector<std::string> held;
    if (options.hasNameLine) {
        held.push_back("@" + options.nameLine);
    }
    held.insert(held.end(), text.lines.begin(), text.lines.end());
    const int32_t passes = placer.Passes();
    LoopCheck check(placer.Written(passes));
    {
        const std::unique_ptr<PieceProgram> ready = ProgramOfLines(held);
        GameModel model(*ready, Settings(options, passes), &check);
        model.Finish();
    }
    const size_t heldOffset = held.size() - text.lines.size();
    for (const ProgramNote& note : check.notes) {
        const size_t at = note.line >= heldOffset ? note.line - heldOffset : 0;
        const size_t from = at < origins.size() ? origin(origins[at]) : 0;
        if (note.kind == ProgramNote::kWindow) {
            text.warnings.push_back({from, "two or more text lines in one turn open a text "
                                           "window, which halts the game until the player "
                                           "closes it; the music plays on unfed meanwhile"});
        } else if (note.kind == ProgramNote::kAssumedMove) {
            text.warnings.push_back({from, "the movement " + note.word +
                                               " is taken as one turn's wait; in the game it "
                                               "waits longer while the way is blocked"});
        }
    }
    text.droppedLines = check.dropped;
    // As for a program without loops, the length is the first pass's.
    for (const TimedEvent& event : placer.Written(1)) {
        text.gameTicks += event.ticks;
    }
    text.loops = placer.Loops();
    if (text.loops) {
        text.loopFrom = origin(placer.LoopFrom());
        text.loopTo = origin(placer.LoopTo());
        text.passTicks = placer.PassTicks();
        text.passesChecked = static_cast<int32_t>(check.buffers.size());
        const bool settled =
            check.buffers.size() >= 2 &&
            check.buffers[check.buffers.size() - 1] == check.buffers[check.buffers.size() - 2];
        text.seamless = check.Whole() && settled;
    }
    text.sameAsWritten = check.Whole() && (!text.loops || text.seamless);
    if (!text.sameAsWritten) {
        GameReadyText refused;
        refused.error = LineName(lines.empty() ? 0 : lines.size() - 1) +
                        ": the waits placed do not let the game play the song as written: the "
                        "music differs from event " +
                        std::to_string(check.same + 1) + " on (tick " +
                        std::to_string(check.sameTicks) + ")";
        return refused;
    }
    return text;
}
