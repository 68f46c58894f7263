#include "sound/game_ready.h"

#include "sound/game_model.h"
#include "sound/game_program.h"
#include "sound/game_ready_lines.h"
#include "sound/line_report.h"
#include "sound/music.h"
#include "sound/oop_words.h"
#include "sound/play_split.h"
#include "sound/play_text.h"
#include "sound/sound_queue.h"

#include <algorithm>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

LineEffect EffectOf(std::string_view line, bool jumpsAllowed) {
    LineEffect effect;
    if (line.empty() || line[0] == ':' || line[0] == '\'' || line[0] == '@') {
        return effect; // an empty line, a label, a comment, the name
    }
    if (line[0] == '/' || line[0] == '?') {
        OopLineReader reader(line);
        for (char c = reader.Read(); c == '/' || c == '?'; c = reader.Read()) {
            const std::string word = ReadOopWord(reader);
            const OopDirection direction = DirectionOf(word);
            if (direction != OopDirection::kIdle && direction != OopDirection::kMove) {
                effect.refusal = "\"" + word + "\" is not a direction the game-ready text takes";
                return effect;
            }
            ++effect.turnEnds;
        }
        reader.Back();
        if (reader.Position() < line.size()) {
            effect.refusal = "more follows the movements on the line; the game would run it as "
                             "an instruction of its own on a later turn: put it on a line of its "
                             "own";
        }
        return effect;
    }
    if (line[0] != '#') {
        return effect; // a text line
    }
    OopLineReader reader(line, 1);
    const std::string word = ReadOopCommand(reader);
    if (word.empty()) {
        if (reader.Position() < line.size()) {
            effect.refusal = "a \"#\" without a command word, followed by more on the line";
        }
        return effect;
    }
    effect.commands = 1;
    const OopCommand command = CommandOf(word);
    if (TakesDirection(command)) {
        std::string direction;
        const OopDirection kind = ReadOopDirection(reader, direction);
        if (kind == OopDirection::kBad) {
            effect.refusal = "#" + word + ": \"" + direction +
                             "\" is no direction; the game shows \"ERR: Bad direction\" and no "
                             "later line runs";
            return effect;
        }
        // The object cannot step onto its own tile: #go tries again every
        // turn for ever, and #try fails at once and reads on in the same turn.
        if (kind == OopDirection::kIdle && command == OopCommand::kGo) {
            effect.refusal = "#go idle never completes: the game tries the step again every turn "
                             "and no later line runs";
            return effect;
        }
        if (kind == OopDirection::kIdle && command == OopCommand::kTry) {
            effect.refusal = "#try idle takes no turn in the game: the step fails and the rest "
                             "of the line is read as a command; write /i for a wait";
            return effect;
        }
    }
    switch (command) {
    case OopCommand::kIdle:
    case OopCommand::kGo:
    case OopCommand::kTry:
    case OopCommand::kShoot:
        effect.turnEnds = 1;
        break;
    case OopCommand::kCycle:
        effect.cycle = std::max(ReadOopValue(reader), 0);
        break;
    case OopCommand::kEnd:
        effect.end = true;
        break;
    case OopCommand::kEndGame:
        effect.endGame = true;
        break;
    case OopCommand::kRestart:
    case OopCommand::kSend:
        effect.jump = true;
        if (!jumpsAllowed) {
            effect.refusal = "#" + word +
                             " jumps within the program, and a program that jumps or loops has "
                             "no one timing to place waits by";
        }
        break;
    case OopCommand::kIf:
        effect.refusal = "#if depends on the board, which the game-ready text cannot know";
        break;
    case OopCommand::kGone:
    case OopCommand::kBind:
        effect.refusal = "#" + word + " ends the object's own program";
        break;
    case OopCommand::kBoard:
        if (word == "GIVE" || word == "TAKE") {
            // With a command after the number, the game runs it when the
            // player has too little (or the counter would overflow).
            const std::string item = ReadOopWord(reader);
            const int32_t value = ReadOopValue(reader);
            const std::string otherwise = ReadOopCommand(reader);
            const bool counter = item == "HEALTH" || item == "AMMO" || item == "GEMS" ||
                                 item == "TORCHES" || item == "SCORE" || item == "TIME";
            if (counter && value > 0 && !otherwise.empty()) {
                effect.refusal = "#" + word + " " + item + " " + std::to_string(value) + " runs #" +
                                 otherwise +
                                 " when the player has too little, which the game-ready text "
                                 "cannot know: leave out the command after the number, or give "
                                 "the #" +
                                 word + " to another object";
            }
        }
        break;
    case OopCommand::kWalk:
    case OopCommand::kZap:
    case OopCommand::kRestore:
        // Commands on the board and messages to others: one command, no time.
        break;
    case OopCommand::kPlay: // only after "then": IsPlayCommand takes the rest
    case OopCommand::kOther:
        if (word.find(':') == std::string::npos) {
            effect.jump = true;
            if (!jumpsAllowed) {
                effect.refusal = "#" + word +
                                 " is a jump to a label or, without one, a command the game "
                                 "stops the program at (\"ERR: Bad command " +
                                 word + "\")";
            }
        } else {
            // A message to others, or to this object by name or "self".
            effect.jump = jumpsAllowed;
        }
        break;
    }
    return effect;
}

namespace {

// The game's buffer and the object's turns while the text is written.
class Placement {
public:
    explicit Placement(int32_t cycle) : cycle_(cycle), turnCycle_(cycle) {}

    bool Playing() const { return queue_.Playing(); }
    size_t RestBytes() const { return queue_.RestBytes(); }
    bool Started() const { return started_; }
    // Set once a turn of unknown length has passed while the music played:
    // nothing queued after it can be timed.
    bool PhaseLost() const { return phaseLost_; }

    void EndTurn() {
        if (phaseUnknown_ && started_) {
            phaseLost_ = true;
        }
        phaseUnknown_ = false;
        turnCycle_ = cycle_;
        turnStart_ += static_cast<uint64_t>(cycle_) * kDefaultTimerTicksPerGameTick;
        while (tick_ < turnStart_) {
            ++tick_;
            SoundEvent started;
            bool stopped = false;
            queue_.Tick(started, stopped);
        }
        commands_ = 0;
    }

    // A command that does not end the turn itself: the 33rd ends it.
    void Command() {
        if (++commands_ >= kCommandsPerTurn) {
            EndTurn();
        }
    }

    void Apply(const LineEffect& effect) {
        for (int32_t i = 0; i < effect.commands; ++i) {
            if (effect.cycle > 0) {
                // The game runs the object when the tick counter matches its
                // stat index modulo the cycle. That the turn ran tells the
                // counter modulo the cycle of this turn only, so the next turn
                // comes exactly one new cycle later only when the new cycle
                // divides that one; otherwise 1 to N game ticks later.
                if (turnCycle_ % effect.cycle != 0) {
                    phaseUnknown_ = true;
                }
                cycle_ = effect.cycle;
            }
            if (effect.turnEnds > 0) {
                ++commands_;
            } else {
                Command();
            }
        }
        for (int32_t i = 0; i < effect.turnEnds; ++i) {
            EndTurn();
        }
    }

    // Whether the buffer takes `bytes` now.
    bool Fits(const std::string& bytes) const {
        return !queue_.Playing() || queue_.RestBytes() + bytes.size() < kSoundBufferBytes;
    }

    void Play(const std::string& bytes) {
        if (!bytes.empty()) {
            queue_.Queue(bytes);
            started_ = true;
        }
        Command();
    }

private:
    SoundQueue queue_;
    uint64_t tick_ = 0;
    uint64_t turnStart_ = 0;
    int32_t commands_ = 0;
    int32_t cycle_;
    // This turn set a cycle that its own cycle is no multiple of.
    bool phaseUnknown_ = false;
    bool phaseLost_ = false;
    int32_t turnCycle_; // the cycle this turn came by
    bool started_ = false;
};

// Output lines, each with the input line it comes from, as they are written.
struct OutLine {
    std::string text;
    size_t origin;
};

class Writer {
public:
    explicit Writer(GameReadyText& text) : text_(text) {}

    void Wait() { ++pendingWaits_; }

    void Line(std::string line, size_t origin) {
        while (pendingWaits_ > 0) {
            const int32_t n = std::min(pendingWaits_, kWaitsPerLine);
            out.push_back({WaitLine(n), origin});
            text_.waits += n;
            pendingWaits_ -= n;
        }
        out.push_back({std::move(line), origin});
    }

    std::deque<OutLine> out; // written, not yet taken

private:
    GameReadyText& text_;
    int32_t pendingWaits_ = 0;
};

} // namespace

std::string BytesOf(const std::string& piece) {
    return ParsePlayLine(std::string(kPlayPrefix) + piece).Bytes();
}

std::string WaitLine(int32_t waits) {
    std::string line;
    for (int32_t i = 0; i < waits; ++i) {
        line += "/i";
    }
    return line;
}

namespace {

// Writes one #PLAY line's pieces (note texts), each as soon as the buffer
// has room for it and before the buffer runs dry; gives an error when it
// cannot. A single piece that needs no further split is written as
// `wholeLine` when there is one, so a line that fits stays as typed.
std::optional<std::string> PlacePieces(const std::vector<std::string>& split,
                                       const std::string* wholeLine, size_t origin,
                                       Placement& placement, Writer& writer) {
    std::deque<std::string> pieces(split.begin(), split.end());
    while (!pieces.empty()) {
        std::string piece = std::move(pieces.front());
        pieces.pop_front();
        std::string bytes = BytesOf(piece);
        bool whole = wholeLine != nullptr && split.size() == 1;
        // A silence the author's own waits left: nothing to keep fed.
        const bool fed = !placement.Started() || placement.Playing();
        while (fed && !placement.Fits(bytes)) {
            Placement next = placement;
            next.EndTurn();
            if (next.Playing()) {
                writer.Wait();
                placement = next;
                continue;
            }
            // Waiting would let the buffer run dry: queue what fits now.
            const int32_t room =
                (kSoundBufferBytes - 1 - static_cast<int32_t>(placement.RestBytes())) / 2;
            if (room < 1) {
                return "the buffer cannot be kept playing at this object cycle";
            }
            PlaySplitLimits limits;
            limits.maxEvents = room;
            const PlaySplit smaller = SplitPlayNotes(piece, limits);
            if (smaller.pieces.size() < 2) {
                return "the buffer cannot be kept playing at this object cycle";
            }
            pieces.insert(pieces.begin(), smaller.pieces.begin() + 1, smaller.pieces.end());
            piece = smaller.pieces.front();
            bytes = BytesOf(piece);
            whole = false;
        }
        if (placement.PhaseLost() && !bytes.empty()) {
            return "a #cycle above, while the music plays, changes the cycle to one that does not "
                   "divide the cycle before it, so the object's next turn comes 1 to N game ticks "
                   "later (N the new cycle) depending on where its turns fall in the game's tick "
                   "counter, and no "
                   "wait after it can be placed exactly; change the cycle before the first #PLAY "
                   "or to a divisor of the one before";
        }
        writer.Line(whole ? *wholeLine : std::string(kPlayPrefix) + piece, origin);
        placement.Play(bytes);
    }
    return std::nullopt;
}

} // namespace

std::string LineName(size_t line) {
    return "line " + std::to_string(line + 1);
}

namespace {

// What a first reading of the input finds: where the music ends.
struct InputFacts {
    size_t lines = 0;
    size_t lastMusic = 0;
    bool anyMusic = false;
    bool jumps = false; // some line may send reading elsewhere
};

// The game as the text starts in it: the object at its own cycle.
GameSettings StartSettings(const GameReadyOptions& options) {
    GameSettings settings;
    settings.objectCycle = std::max(options.startCycle, 1);
    settings.statNumber = options.statNumber;
    return settings;
}

InputFacts FactsOf(const LineSource& lines) {
    InputFacts facts;
    const std::unique_ptr<LineSource> input = lines.Fresh();
    for (std::string_view line; input->Next(line); ++facts.lines) {
        if (!ParsePlayLine(line).events.empty()) {
            facts.lastMusic = facts.lines;
            facts.anyMusic = true;
        } else if (!facts.jumps && !IsPlayCommand(line)) {
            facts.jumps = EffectOf(line, /*jumpsAllowed=*/true).jump;
        }
    }
    return facts;
}

// Writes the game-ready text an input line at a time, as its reader asks
// for it, so neither the input nor the text need be held whole.
class ReadyGenerator {
public:
    ReadyGenerator(const LineSource& lines, const GameReadyOptions& options, int32_t cycle,
                   const InputFacts& facts, GameReadyText& text)
        : input_(lines.Fresh()), options_(options), facts_(facts), text_(text),
          placement_(std::max(options.startCycle, 1)), writer_(text) {
        if (cycle != std::max(options.startCycle, 1)) {
            // A wait after "#cycle" puts the first note on the new pace, wherever
            // the object's first turn fell in the game's tick counter.
            writer_.Line("#cycle " + std::to_string(cycle), 0);
            LineEffect effect;
            effect.commands = 1;
            effect.cycle = cycle;
            placement_.Apply(effect);
            writer_.Wait();
            placement_.EndTurn();
        }
    }

    // The next line of the text; false after the last, or once the input is
    // refused (Error() says why).
    bool Next(std::string& line, size_t& origin) {
        while (writer_.out.empty()) {
            if (done_) {
                return false;
            }
            Advance();
        }
        line = std::move(writer_.out.front().text);
        origin = writer_.out.front().origin;
        writer_.out.pop_front();
        return true;
    }

    const std::string& Error() const { return error_; }

private:
    void Refuse(size_t l, const std::string& why) {
        error_ = LineName(l) + ": " + why;
        writer_.out.clear();
        done_ = true;
    }

    void Advance() {
        std::string_view view;
        if (!input_->Next(view)) {
            if (options_.end) {
                writer_.Line("#end", facts_.lines == 0 ? 0 : facts_.lines - 1);
            }
            done_ = true;
            return;
        }
        const size_t l = next_++;
        const std::string line(view);
        if (line.find('\0') != std::string::npos) {
            Refuse(l, "a NUL byte, where the game's reading of the program ends");
            return;
        }
        if (IsPlayCommand(line)) {
            const PlaySplit split = SplitPlayLine(line);
            if (!split.error.empty()) {
                Refuse(l, split.error);
                return;
            }
            if (split.pieces.empty()) {
                text_.warnings.push_back(
                    {l, "it plays nothing and is longer than ZZT's editor keeps: left out"});
                return;
            }
            if (split.pieces.size() > 1) {
                ++text_.splitLines;
            }
            // A line the editor keeps whole and the game reads whole is written as typed.
            const PlayLine parsed = ParsePlayLine(line);
            const bool asTyped = static_cast<int32_t>(line.size()) <= kZztEditorLineWidth &&
                                 parsed.cutFrom < 0 && parsed.droppedEvents == 0;
            if (auto problem =
                    PlacePieces(split.pieces, asTyped ? &line : nullptr, l, placement_, writer_)) {
                Refuse(l, *problem);
            }
            return;
        }
        const LineEffect effect = EffectOf(line, /*jumpsAllowed=*/false);
        if (effect.cycle > 0 && kGameTickCounter % effect.cycle != 0) {
            Refuse(l, "#cycle " + std::to_string(effect.cycle) +
                          " does not divide the game's tick counter of 420: once every 420 game "
                          "ticks a turn would come early, so waits cannot be placed exactly");
            return;
        }
        if (!effect.refusal.empty()) {
            Refuse(l, effect.refusal);
            return;
        }
        if (effect.end && facts_.anyMusic && l < facts_.lastMusic) {
            Refuse(l, "#end stops the program before the music after it");
            return;
        }
        if (effect.endGame && facts_.anyMusic && l < facts_.lastMusic) {
            // The player's next tick sees no health left and blocks the sound queue.
            Refuse(l, "#endgame ends the game, which queues no sound from its next tick on, "
                      "before the music after it");
            return;
        }
        if (static_cast<int32_t>(line.size()) > kZztEditorLineWidth) {
            text_.warnings.push_back({l, std::to_string(line.size()) +
                                             " characters: ZZT's editor keeps " +
                                             std::to_string(kZztEditorLineWidth) +
                                             ", and only #PLAY lines can be split"});
        }
        writer_.Line(line, l);
        placement_.Apply(effect);
    }

    std::unique_ptr<LineSource> input_;
    const GameReadyOptions& options_;
    const InputFacts& facts_;
    GameReadyText& text_;
    Placement placement_;
    Writer writer_;
    size_t next_ = 0;
    bool done_ = false;
    std::string error_;
};

// The written song's events, one line parsed at a time.
class WrittenEvents {
public:
    explicit WrittenEvents(const LineSource& lines) : input_(lines.Fresh()) {}
    bool Next(TimedEvent& event) {
        while (next_ >= events_.size()) {
            std::string_view line;
            if (!input_->Next(line)) {
                return false;
            }
            events_ = ParsePlayLine(line).events;
            next_ = 0;
        }
        const SoundEvent e = events_[next_++];
        event = {e.code, EventTicks(e)};
        return true;
    }

private:
    std::unique_ptr<LineSource> input_;
    std::vector<SoundEvent> events_;
    size_t next_ = 0;
};

// Checks the game's playing of the text against the written song, event by
// event as it is heard, and turns the model's notes into warnings.
class PlaybackCheck : public GameObserver {
public:
    PlaybackCheck(const LineSource& lines, std::function<size_t(uint64_t)> originOf,
                  std::function<void(uint64_t)> turnFrom)
        : written_(lines), originOf_(std::move(originOf)), turnFrom_(std::move(turnFrom)) {}

    void Reached(uint64_t line, uint64_t tick) override {
        if (!reached_ || tick != turnTick_) {
            reached_ = true;
            turnTick_ = tick;
            if (turnFrom_) {
                turnFrom_(line); // a new turn: its notes name no earlier line
            }
        }
    }
    void Dropped(uint64_t, uint64_t) override { ++dropped; }
    void Heard(const TimedEvent& event) override {
        heardTicks += event.ticks;
        if (differs) {
            return;
        }
        TimedEvent expected;
        if (!written_.Next(expected) || !(expected == event)) {
            differs = true;
            return;
        }
        ++same;
        sameTicks += expected.ticks;
    }
    void Noted(const ProgramNote& note) override {
        if (note.kind == ProgramNote::kWindow) {
            warnings.push_back({originOf_(note.line),
                                "two or more text lines in one turn open a text window, which "
                                "halts the game until the player closes it; the music plays on "
                                "unfed meanwhile"});
        } else if (note.kind == ProgramNote::kAssumedMove) {
            warnings.push_back({originOf_(note.line),
                                "the movement " + note.word +
                                    " is taken as one turn's wait; in the game it waits longer "
                                    "while the way is blocked"});
        }
    }
    // After the run: the written song must have ended too.
    void Finish() {
        TimedEvent more;
        if (!differs && written_.Next(more)) {
            differs = true;
        }
    }

    uint64_t dropped = 0;
    uint64_t heardTicks = 0;
    bool differs = false;
    uint64_t same = 0;      // events alike from the start
    uint64_t sameTicks = 0; // their ticks
    std::vector<GameReadyWarning> warnings;

private:
    WrittenEvents written_;
    std::function<size_t(uint64_t)> originOf_;
    std::function<void(uint64_t)> turnFrom_;
    bool reached_ = false;
    uint64_t turnTick_ = 0;
};

// One making of the text and its check. `whole` keeps the text whole for the
// check, which a text that jumps needs; otherwise the check reads the text
// as it is made and the result says when that was not enough.
GameReadyText Make(const LineSource& lines, const GameReadyOptions& options, int32_t cycle,
                   const InputFacts& facts, bool keepLines, bool whole, bool& incomplete) {
    GameReadyText text;
    ReadyGenerator generator(lines, options, cycle, facts, text);
    std::unique_ptr<PlaybackCheck> check;
    if (whole) {
        std::vector<std::string> out;
        std::vector<size_t> origins;
        std::string line;
        size_t origin = 0;
        while (generator.Next(line, origin)) {
            out.push_back(std::move(line));
            origins.push_back(origin);
        }
        if (generator.Error().empty()) {
            const std::unique_ptr<PieceProgram> program = ProgramOfLines(out);
            check = std::make_unique<PlaybackCheck>(
                lines, [&origins](uint64_t l) { return origins[l]; }, nullptr);
            GameModel model(*program, StartSettings(options), check.get());
            while (model.Step()) {
            }
        }
        if (keepLines) {
            text.lines = std::move(out);
            text.origins = std::move(origins);
        }
    } else {
        StreamedProgram program([&](std::string& line, size_t& origin) {
            if (!generator.Next(line, origin)) {
                return false;
            }
            if (keepLines) {
                text.lines.push_back(line);
                text.origins.push_back(origin);
            }
            return true;
        });
        check = std::make_unique<PlaybackCheck>(
            lines, [&program](uint64_t l) { return program.OriginOf(l); },
            [&program](uint64_t l) { program.ForgetBefore(l); });
        GameModel model(program, StartSettings(options), check.get());
        while (model.Step()) {
        }
        // Lines after the program stopped are still made: they can be refused.
        std::string line;
        size_t origin = 0;
        while (generator.Next(line, origin)) {
            if (keepLines) {
                text.lines.push_back(std::move(line));
                text.origins.push_back(origin);
            }
        }
        incomplete = model.Figures().incomplete;
    }
    if (!generator.Error().empty()) {
        GameReadyText refused;
        refused.error = generator.Error();
        return refused;
    }
    check->Finish();
    text.gameTicks = check->heardTicks;
    text.droppedLines = check->dropped;
    text.sameAsWritten = check->dropped == 0 && !check->differs;
    text.warnings.insert(text.warnings.end(), check->warnings.begin(), check->warnings.end());
    if (!text.sameAsWritten) {
        text.warnings.push_back(
            {facts.lines == 0 ? 0 : facts.lines - 1,
             "the game will not play this text as the song is written: the music differs from "
             "event " +
                 std::to_string(check->same + 1) + " on (tick " + std::to_string(check->sameTicks) +
                 "), where the program's own waits or cycle leave the buffer to run dry"});
    }
    return text;
}

} // namespace

GameReadyText MakeGameReady(const LineSource& lines, const GameReadyOptions& options,
                            bool keepLines) {
    const int32_t cycle = std::max(options.objectCycle, 1);
    if (kGameTickCounter % cycle != 0) {
        // The counter wraps from 420 to 1, so such a cycle's turns are not evenly spaced.
        GameReadyText text;
        text.error = "object cycle " + std::to_string(cycle) +
                     " does not divide the game's tick counter of 420: once every 420 game "
                     "ticks a turn would come early, so waits cannot be placed exactly";
        return text;
    }
    const InputFacts facts = FactsOf(lines);
    if (facts.jumps) {
        // Placed along the way the game runs the program, which needs it whole.
        std::vector<std::string> whole;
        const std::unique_ptr<LineSource> input = lines.Fresh();
        for (std::string_view line; input->Next(line);) {
            whole.emplace_back(line);
        }
        GameReadyText text = MakeLoopingGameReady(whole, options);
        if (!keepLines) {
            text.lines.clear();
        }
        return text;
    }
    bool incomplete = false;
    GameReadyText text = Make(lines, options, cycle, facts, keepLines, false, incomplete);
    if (incomplete) {
        // The text jumps (a message to the object itself): checked whole.
        text = Make(lines, options, cycle, facts, keepLines, true, incomplete);
    }
    return text;
}

GameReadyText MakeGameReady(const std::vector<std::string>& lines,
                            const GameReadyOptions& options) {
    return MakeGameReady(VectorLineSource(lines), options, /*keepLines=*/true);
}

std::string FormatGameReady(const GameReadyText& text) {
    std::string out;
    for (const std::string& line : text.lines) {
        out += line;
        out += "\r\n";
    }
    return out;
}
