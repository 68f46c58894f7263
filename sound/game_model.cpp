// One object's program as the game runs it, read character by character the
// way the game's interpreter reads it, so that the odd cases (a lone "#",
// text after a movement, a label jump landing on a line end) time out alike.
#include "sound/game_model.h"

#include "sound/oop_words.h"
#include "sound/play_text.h"
#include "sound/sound_queue.h"

#include <algorithm>
#include <map>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace {

// The game's error tone: C5 for 10 ticks, queued above music's priority.
const std::string kErrorSound = {static_cast<char>(80), static_cast<char>(10)};

// The counters "#give" and "#take" change; with another word they do nothing.
bool IsCounter(const std::string& word) {
    for (const char* counter : {"HEALTH", "AMMO", "GEMS", "TORCHES", "SCORE", "TIME"}) {
        if (word == counter) {
            return true;
        }
    }
    return false;
}

// A well-mixed 64-bit value of one overwritten character, so that the
// labels' state is known by the exclusive or of its changes.
uint64_t CharHash(uint64_t at, char c) {
    uint64_t x = at * 256 + static_cast<unsigned char>(c) + 0x9E3779B97F4A7C15ULL;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
    return x ^ (x >> 31);
}

// Lines run, as stretches first line -> last line. Reading goes on line by
// line, so a stretch covers every line between a jump's target and the next
// jump, empty lines included.
class Stretches {
public:
    // Reading got somewhere other than the next line: the next line reached
    // starts or joins a stretch of its own.
    void Break() { fresh_ = true; }

    // An instruction starts on `line`.
    void Reach(uint64_t line) {
        if (fresh_ || map_.empty()) {
            auto after = map_.upper_bound(line);
            if (after != map_.begin() && std::prev(after)->second >= line) {
                current_ = std::prev(after);
            } else {
                current_ = map_.emplace(line, line).first;
            }
            fresh_ = false;
        } else if (line > current_->second) {
            // Reading went on from the stretch: the lines passed are empty.
            current_->second = line;
        }
        for (auto next = std::next(current_);
             next != map_.end() && next->first <= current_->second + 1; next = map_.erase(next)) {
            current_->second = std::max(current_->second, next->second);
        }
    }

    bool Contains(uint64_t line) const {
        auto after = map_.upper_bound(line);
        if (after == map_.begin()) {
            return false;
        }
        --after;
        return line <= after->second;
    }

    const std::map<uint64_t, uint64_t>& All() const { return map_; }

private:
    std::map<uint64_t, uint64_t> map_;
    std::map<uint64_t, uint64_t>::iterator current_;
    bool fresh_ = true;
};

// Where a second run stops: the first time reading comes to `line` with the
// labels in state `state`.
struct Probe {
    uint64_t line = 0;
    size_t state = 0;
};

} // namespace

// The game's interpreter over a ProgramText, with the sound queue and the
// object's turns. Keeps no state per line of the program: what it must know
// of lines it has run is kept as stretches of lines (reading goes on line by
// line, so a stretch covers every line between a jump's target and the next
// jump, empty lines included).
class ObjectRunner {
public:
    ObjectRunner(ProgramText& program, const GameSettings& settings, GameObserver* observer,
                 const Probe* probe = nullptr)
        : program_(program), settings_(settings), observer_(observer),
          cycle_(std::max(settings.objectCycle, 1)),
          ticksPerGameTick_(std::max(settings.timerTicksPerGameTick, 1)),
          stat_(std::max(settings.statNumber, 0)),
          counter_(std::clamp(settings.firstCounter, 1, kGameTickCounter)),
          mayRevisit_(program.MayHaveLabels() || settings.passes > 1), probing_(probe != nullptr),
          probe_(probe != nullptr ? *probe : Probe{}) {
        position_ = Locate(0) ? 0 : -1;
        ReadOwnName();
        byState_.emplace_back();
        topVisited_.push_back(true);
        // The first turn comes on the first counter value that matches.
        int32_t waited = 0;
        while (!RunsAt(counter_) && waited++ < kGameTickCounter) {
            counter_ = counter_ % kGameTickCounter + 1;
        }
        if (!RunsAt(counter_)) {
            position_ = -1; // the game never gives it a turn
        }
    }

    bool Step() {
        if (done_ || summary_.incomplete) {
            return false;
        }
        if (position_ >= 0) {
            AdvanceTo(turnStart_);
            const int32_t turnCycle = cycle_;
            RunTurn();
            const int32_t gap = NextTurnGap(turnCycle);
            if (gap < 0) {
                Stop(); // at this cycle and stat number the game never runs it again
            } else {
                turnStart_ += static_cast<uint64_t>(gap) * static_cast<uint64_t>(ticksPerGameTick_);
            }
            return true;
        }
        // The program has ended; the buffer plays out.
        if (!probing_) {
            AdvanceTo(tick_ + queue_.TicksLeft());
        }
        done_ = true;
        return true;
    }

    const GameSummary& Summary() const { return summary_; }
    uint64_t LoopTick() const { return loopTick_; }
    size_t LoopState() const { return loopState_; }
    bool ProbeFound() const { return probeFound_; }
    uint64_t ProbeTick() const { return probeTick_; }

    uint64_t NotRunAfter(uint64_t line, uint64_t lineCount) const {
        if (line + 1 >= lineCount) {
            return 0;
        }
        uint64_t ran = 0;
        for (const auto& [first, last] : all_.All()) {
            const uint64_t from = std::max(first, line + 1);
            const uint64_t to = std::min(last, lineCount - 1);
            if (from > to) {
                continue;
            }
            // Empty lines inside a stretch were passed over, never run.
            ran += (to - from + 1) -
                   (program_.EmptyLinesBefore(to + 1) - program_.EmptyLinesBefore(from));
        }
        return lineCount - line - 1 - ran;
    }

private:
    bool RunsAt(int32_t counter) const { return counter % cycle_ == stat_ % cycle_; }

    // Game ticks from this turn to the next: the game ticks the counter and
    // runs the object where it matches the stat number modulo the cycle.
    // -1 when it never matches again.
    int32_t NextTurnGap(int32_t turnCycle) {
        for (int32_t gap = 1; gap <= 2 * kGameTickCounter; ++gap) {
            counter_ = counter_ % kGameTickCounter + 1;
            if (RunsAt(counter_)) {
                // Only once sound has started can it be heard where turns fall.
                const bool heard = hasChange_ || queue_.Playing();
                if (heard && (gap != cycle_ || turnCycle % cycle_ != 0)) {
                    summary_.phaseDependent = true;
                }
                return gap;
            }
        }
        return -1;
    }

    BufferState Buffer() const { return {queue_.Playing(), queue_.Unplayed(), queue_.Counter()}; }

    // The timer's sound step runs before the game's own work of a tick;
    // while nothing plays a tick changes nothing, so silence is skipped.
    void AdvanceTo(uint64_t target) {
        while (tick_ < target) {
            if (!queue_.Playing()) {
                tick_ = target;
                break;
            }
            ++tick_;
            SoundEvent started;
            bool stopped = false;
            if (queue_.Tick(started, stopped)) {
                Change(started.code);
                Buffered();
            } else if (stopped) {
                Change(kRestCode);
                Buffered();
            }
        }
    }

    // The speaker changes at `tick_`: what it did since the last change is
    // heard. The last change, the final stop, starts nothing.
    void Change(uint8_t code) {
        if (hasChange_) {
            uint64_t ticks = tick_ - changeTick_;
            // An event's length is 32 bits; a longer silence is told in parts.
            while (ticks > 0) {
                const uint64_t part = std::min<uint64_t>(ticks, UINT32_MAX);
                Hear({changeCode_, static_cast<uint32_t>(part)});
                ticks -= part;
            }
        }
        hasChange_ = true;
        changeTick_ = tick_;
        changeCode_ = code;
    }
    void Buffered() {
        if (observer_ != nullptr) {
            observer_->Buffered(queue_.RestBytes(), tick_);
        }
    }
    void Hear(const TimedEvent& event) {
        summary_.ticks += event.ticks;
        ++summary_.events;
        if (observer_ != nullptr) {
            observer_->Heard(event);
        }
    }

    bool Locate(uint64_t at) {
        if (at - stretch_.start < stretch_.text.size()) {
            return true;
        }
        return program_.At(at, stretch_);
    }

    char Overlaid(uint64_t at, char c) const {
        if (overlay_.empty()) {
            return c;
        }
        const auto found = overlay_.find(at);
        return found == overlay_.end() ? c : found->second;
    }

    // The game's reading primitives: past either end a read gives NUL and
    // does not move.
    char CharAt(int64_t at) {
        if (at < 0 || !Locate(static_cast<uint64_t>(at))) {
            return '\0';
        }
        const auto u = static_cast<uint64_t>(at);
        return Overlaid(u, stretch_.text[u - stretch_.start]);
    }
    char ReadChar() {
        if (position_ < 0 || !Locate(static_cast<uint64_t>(position_))) {
            return '\0';
        }
        const auto at = static_cast<uint64_t>(position_++);
        return Overlaid(at, stretch_.text[at - stretch_.start]);
    }
    // The reader the game's word, value and direction readings take.
    struct Reader {
        ObjectRunner& runner;
        char Read() { return runner.ReadChar(); }
        void Back() {
            if (runner.position_ > 0) {
                --runner.position_;
            }
        }
    };
    std::string ReadWord() {
        Reader reader{*this};
        return ReadOopWord(reader);
    }
    int32_t ReadValue() {
        Reader reader{*this};
        return ReadOopValue(reader);
    }
    OopDirection ReadDirection() {
        Reader reader{*this};
        return ReadOopDirection(reader, lastDirection_);
    }
    void SkipLine() {
        char c;
        do {
            c = ReadChar();
        } while (c != '\0' && c != '\r');
    }
    // The rest of the line; the game's string keeps 255 characters of it.
    std::string ReadLineToEnd() {
        std::string text;
        for (char c = ReadChar(); c != '\0' && c != '\r'; c = ReadChar()) {
            if (static_cast<int32_t>(text.size()) < kMaxPlayText) {
                text += c;
            }
        }
        return text;
    }

    // The first place `text` stands in the program, followed by a character
    // that cannot continue a word; -1 when there is none. A program that
    // cannot be searched ends the run, which is then incomplete.
    int64_t FindString(const std::string& text) {
        const auto cached = found_.find(text);
        if (cached != found_.end()) {
            return cached->second;
        }
        const int64_t at = program_.Find(text, overlay_);
        if (at == ProgramText::kCannotSearch) {
            summary_.incomplete = true;
            Stop();
            return ProgramText::kNotFound;
        }
        found_.emplace(text, at);
        return at;
    }
    // The program's own character at `at`, as no "#zap" wrote it.
    char OriginalAt(uint64_t at) {
        if (!Locate(at)) {
            return '\0';
        }
        return stretch_.text[at - stretch_.start];
    }

    // Writes over the program where "#zap" or "#restore" does. The overlay
    // keeps only what differs from the program, so that the same labels
    // always make the same state.
    void Overwrite(int64_t at, char c) {
        const auto u = static_cast<uint64_t>(at);
        if (!Locate(u)) {
            return; // past the program: nothing the reading meets
        }
        const char original = OriginalAt(u);
        const auto known = overlay_.find(u);
        const char old = known == overlay_.end() ? original : known->second;
        if (old == c) {
            return;
        }
        const uint64_t oldHash = old != original ? CharHash(u, old) : 0;
        const uint64_t newHash = c != original ? CharHash(u, c) : 0;
        overlayHash_ ^= oldHash ^ newHash;
        if (c == original) {
            overlay_.erase(known); // it held `old`, which differs from the program
        } else {
            overlay_.insert_or_assign(u, c);
        }
        found_.clear();
        EnterLabelState();
    }

    // The labels changed: reading goes on in the state they now make, which
    // may be one it has been in before.
    void EnterLabelState() {
        std::vector<std::pair<uint64_t, char>> key(overlay_.begin(), overlay_.end());
        std::sort(key.begin(), key.end());
        std::vector<size_t>& same = statesByHash_[overlayHash_];
        for (size_t id : same) {
            if (stateKeys_[id] == key) {
                SwitchState(id);
                return;
            }
        }
        if (stateKeys_.size() >= kMaxLabelStates) {
            SwitchState(kManyStates);
            return;
        }
        same.push_back(stateKeys_.size());
        stateKeys_.push_back(std::move(key));
        byState_.emplace_back();
        topVisited_.push_back(false);
        SwitchState(stateKeys_.size() - 1);
    }
    void SwitchState(size_t id) {
        state_ = id;
        if (id != kManyStates) {
            byState_[id].Break();
        }
    }
    // Whether `line` has run with the labels as they are now. Past the
    // states the run keeps apart, any line run counts.
    bool VisitedNow(uint64_t line) const {
        return state_ == kManyStates ? all_.Contains(line) : byState_[state_].Contains(line);
    }

    void ReadOwnName() {
        if (CharAt(0) != '@') {
            return;
        }
        const int64_t saved = position_;
        position_ = 1;
        ownName_ = ReadWord();
        position_ = saved;
    }

    uint64_t LineOf(int64_t at) {
        if (at < 0 || !Locate(static_cast<uint64_t>(at))) {
            return 0; // never asked of a place outside the program
        }
        const uint64_t offset = static_cast<uint64_t>(at) - stretch_.start;
        const auto next =
            std::upper_bound(stretch_.lineStarts.begin(), stretch_.lineStarts.end(), offset);
        return stretch_.firstLine + static_cast<uint64_t>(next - stretch_.lineStarts.begin()) - 1;
    }

    // An instruction starts on `line`.
    void Reached(uint64_t line) {
        all_.Reach(line);
        if (state_ != kManyStates) {
            byState_[state_].Reach(line);
        }
        if (probing_ && line == probe_.line && state_ == probe_.state) {
            StopAtProbe();
        }
        if (observer_ != nullptr) {
            observer_->Reached(line, tick_);
        }
    }

    void StopAtProbe() {
        if (!probeFound_) {
            probeFound_ = true;
            probeTick_ = tick_;
            done_ = true;
            Stop();
        }
    }

    void Note(ProgramNote::Kind kind, uint64_t line, std::string word = {},
              std::string detail = {}) {
        if (mayRevisit_) {
            if (!noted_.insert(line * 16 + static_cast<uint64_t>(kind)).second) {
                return;
            }
        } else if (kind == ProgramNote::kWindow) {
            // A window's note names the turn's first text line: read once,
            // the windows on a line follow each other.
            if (anyWindow_ && line == windowLine_) {
                return;
            }
            anyWindow_ = true;
            windowLine_ = line;
        } else {
            // Read once, a line's notes come while it is read.
            if (line != noteLine_) {
                noteLine_ = line;
                noteKinds_ = 0;
            }
            const uint32_t bit = 1u << static_cast<uint32_t>(kind);
            if ((noteKinds_ & bit) != 0) {
                return;
            }
            noteKinds_ |= bit;
        }
        ++summary_.notes;
        if (observer_ != nullptr) {
            observer_->Noted(
                {kind, static_cast<size_t>(line), std::move(word), tick_, std::move(detail)});
        }
    }

    // Whether `line` is dropped for the first time. Where no line can run
    // twice, a line's drops all come while it is read (after a NUL byte a
    // line can hold a second #PLAY), so the last dropped line tells.
    bool FirstDrop(uint64_t line) {
        if (!mayRevisit_) {
            const bool first = !anyDropped_ || line != lastDropped_;
            anyDropped_ = true;
            lastDropped_ = line;
            return first;
        }
        constexpr uint64_t kPageLines = uint64_t{1} << 16;
        std::vector<uint64_t>& page = droppedPages_[line / kPageLines];
        if (page.empty()) {
            page.assign(kPageLines / 64, 0);
        }
        const uint64_t bit = line % kPageLines;
        const uint64_t mask = uint64_t{1} << (bit % 64);
        if ((page[bit / 64] & mask) != 0) {
            return false;
        }
        page[bit / 64] |= mask;
        return true;
    }

    void Stop() { position_ = -1; }

    // The game shows "ERR: ..." on the message bar, sounds its error tone
    // when no music plays, and ends the program.
    void Error(ProgramNote::Kind kind, uint64_t line, std::string word) {
        Note(kind, line, std::move(word));
        if (!queue_.Playing()) {
            queue_.QueueIfSilent(kErrorSound);
            Buffered();
        }
        Stop();
    }

    // Moves to `target`, where reading goes on. A jump to a line already run
    // with the labels as they are now closes a pass through a loop: from
    // there on the program runs as it did. The top of the program has run
    // in the state it starts in, even when its first line is empty.
    void Jump(int64_t target, uint64_t fromLine) {
        const uint64_t toLine = target == 0 ? 0 : LineOf(target + 1);
        bool back = false;
        if (target == 0) {
            if (probing_ && probe_.line == 0 && state_ == probe_.state) {
                StopAtProbe();
                return;
            }
            back = state_ == kManyStates || topVisited_[state_];
            if (state_ != kManyStates) {
                topVisited_[state_] = true;
            }
        } else {
            back = VisitedNow(toLine);
        }
        if (back) {
            if (!summary_.loop.loops) {
                summary_.loop = {true, static_cast<size_t>(fromLine), static_cast<size_t>(toLine),
                                 0};
                loopTick_ = tick_;
                loopTarget_ = target;
                loopState_ = state_;
            }
            if (target == loopTarget_ && state_ == loopState_) {
                if (observer_ != nullptr) {
                    observer_->PassEnded(fromLine, tick_, Buffer());
                }
                if (probing_ || ++loopJumps_ >= settings_.passes) {
                    done_ = done_ || probing_;
                    Stop();
                    return;
                }
            }
        }
        if (!program_.Rereadable()) {
            summary_.incomplete = true;
            Stop();
            return;
        }
        position_ = target;
        all_.Break();
        if (state_ != kManyStates) {
            byState_[state_].Break();
        }
    }

    // Whether a message target names this object.
    bool TargetsSelf(std::string_view target) const {
        return target == "ALL" || target == "SELF" || (!ownName_.empty() && target == ownName_);
    }

    // The label part of `word`; false when the word sends to another object.
    bool LabelForSelf(const std::string& word, std::string& label) const {
        const size_t colon = word.find(':');
        if (colon == std::string::npos) {
            label = word;
            return true;
        }
        label = word.substr(colon + 1);
        return TargetsSelf(std::string_view(word).substr(0, colon));
    }

    // "#send WORD" or "#WORD": a jump to the object's own label; false when it has none.
    bool SendToSelf(const std::string& word, uint64_t line) {
        std::string label;
        if (!LabelForSelf(word, label)) {
            return false;
        }
        const int64_t target = label == "RESTART" ? 0 : FindString("\r:" + label);
        if (target < 0) {
            return false;
        }
        Jump(target, line);
        return true;
    }

    // "#zap LABEL" comments out the first such label, "#restore LABEL" brings
    // every commented one back.
    void Zap(const std::string& word) {
        std::string label;
        if (!LabelForSelf(word, label)) {
            return;
        }
        const int64_t at = label == "RESTART" ? 0 : FindString("\r:" + label);
        if (at >= 0) {
            Overwrite(at + 1, '\'');
        }
    }
    // "#zap RESTART" and "#restore RESTART" find the top of the program, and
    // write over its second character.
    void Restore(const std::string& word) {
        std::string label;
        if (!LabelForSelf(word, label)) {
            return;
        }
        int64_t at = label == "RESTART" ? 0 : FindString("\r'" + label);
        if (at < 0) {
            return;
        }
        // The game searches again for the whole word, target and all, on a
        // line of its own.
        do {
            Overwrite(at + 1, ':');
            at = FindString("\r'" + word + "\r");
        } while (at > 0 && !summary_.incomplete);
    }

    // "#take ITEM N" fails when the player has less than N, and "#give" when
    // the counter would pass 32767; the game then runs the command after the
    // number. The player's items are not known: taken as succeeding.
    void GiveOrTake(const std::string& command, uint64_t line) {
        const std::string item = ReadWord();
        if (!IsCounter(item)) {
            return;
        }
        const int32_t value = ReadValue();
        if (value <= 0) {
            return;
        }
        Reader reader{*this};
        std::string otherwise = ReadOopCommand(reader);
        if (!otherwise.empty()) {
            Note(ProgramNote::kAssumedTake, line, std::move(otherwise),
                 "#" + command + " " + item + " " + std::to_string(value));
        }
    }

    void Played(uint64_t line, LineFate::Kind kind) {
        if (observer_ != nullptr) {
            observer_->Played(line, kind, tick_);
        }
    }

    // The bytes the game queues for a #PLAY's note text. A song repeats its
    // modules, so the same texts come again and again: each is parsed once
    // while the cache has room.
    const std::string& BytesOf(std::string notes) {
        const auto known = bytesOf_.find(notes);
        if (known != bytesOf_.end()) {
            return known->second;
        }
        if (bytesOf_.size() >= kCachedTexts) {
            bytesOf_.clear();
        }
        const PlayLine parsed = ParseNotes(notes);
        return bytesOf_.emplace(std::move(notes), parsed.bufferBytes == 0 ? "" : parsed.Bytes())
            .first->second;
    }

    void Play(uint64_t line) {
        const std::string& bytes = BytesOf(ReadLineToEnd());
        if (bytes.empty()) {
            Played(line, LineFate::kSilent);
            return;
        }
        if (queue_.Queue(bytes)) {
            Played(line, LineFate::kQueued);
            Buffered();
            return;
        }
        Played(line, LineFate::kDropped);
        if (FirstDrop(line)) {
            ++summary_.droppedLines;
            if (observer_ != nullptr) {
                observer_->Dropped(line, tick_);
            }
        }
    }

    // Runs one "#" command whose word has been read; gives false when the
    // turn ends with it.
    bool Command(const std::string& word, uint64_t line, bool& lineFinished) {
        const OopCommand command = CommandOf(word);
        switch (command) {
        case OopCommand::kPlay:
            Play(line);
            lineFinished = false;
            break;
        case OopCommand::kCycle: {
            const int32_t value = ReadValue();
            if (value > 0) {
                cycle_ = value;
            }
            break;
        }
        case OopCommand::kEnd:
            Note(ProgramNote::kEnd, line);
            Stop();
            break;
        case OopCommand::kIdle:
            return false;
        case OopCommand::kRestart:
            Jump(0, line);
            lineFinished = false;
            break;
        case OopCommand::kGo:
        case OopCommand::kTry:
        case OopCommand::kWalk:
        case OopCommand::kShoot: {
            const OopDirection direction = ReadDirection();
            if (direction == OopDirection::kBad) {
                Error(ProgramNote::kBadDirection, line, lastDirection_);
                return false;
            }
            if (command == OopCommand::kWalk) {
                return true;
            }
            if (command != OopCommand::kShoot) {
                Note(ProgramNote::kAssumedMove, line, "#" + word + " " + lastDirection_);
            }
            return false;
        }
        case OopCommand::kIf:
            Note(ProgramNote::kAssumedIf, line, ReadWord());
            break;
        case OopCommand::kZap:
            Zap(ReadWord());
            break;
        case OopCommand::kRestore:
            Restore(ReadWord());
            break;
        case OopCommand::kSend:
            if (SendToSelf(ReadWord(), line)) {
                lineFinished = false;
            }
            break;
        case OopCommand::kGone:
            Note(ProgramNote::kObjectGone, line, word);
            Stop();
            return false;
        case OopCommand::kBind:
            Note(ProgramNote::kUnknownCode, line, word);
            Stop();
            return false;
        case OopCommand::kBoard:
            if (word == "GIVE" || word == "TAKE") {
                GiveOrTake(word, line);
            }
            break;
        case OopCommand::kEndGame:
            // Commands on the board and the player, which take no time.
            break;
        case OopCommand::kOther:
            if (SendToSelf(word, line)) {
                lineFinished = false;
            } else if (summary_.incomplete) {
                return false;
            } else if (word.find(':') == std::string::npos) {
                Error(ProgramNote::kBadCommand, line, word);
                return false;
            }
            break;
        }
        return true;
    }

    void RunTurn() {
        int32_t commands = 0;
        int32_t textLines = 0;
        uint64_t firstText = 0;
        bool goOn = true;
        while (goOn && commands < kCommandsPerTurn && position_ >= 0) {
            char c = ReadChar();
            while (c == ':') { // labels are skipped
                Reached(LineOf(position_ - 1));
                SkipLine();
                c = ReadChar();
            }
            if (c == '\0') {
                Stop();
                break;
            }
            const uint64_t line = LineOf(position_ - 1);
            if (c != '\r') {
                Reached(line);
            }
            if (c == '\'' || c == '@') {
                SkipLine();
            } else if (c == '/' || c == '?') {
                const OopDirection direction = ReadDirection();
                if (direction == OopDirection::kBad) {
                    // "?" stops there; "/" tries the same step every turn: no
                    // later line runs either way.
                    Error(ProgramNote::kBadDirection, line, lastDirection_);
                    break;
                }
                if (direction == OopDirection::kMove) {
                    Note(ProgramNote::kAssumedMove, line, std::string(1, c) + lastDirection_);
                }
                // What follows on the line is read on the next turn.
                if (ReadChar() != '\r') {
                    --position_;
                }
                goOn = false;
            } else if (c == '#') {
                Reader reader{*this};
                std::string word = ReadOopCommand(reader);
                if (word.empty()) {
                    continue; // a lone "#" counts nothing; reading goes on after it
                }
                ++commands;
                bool lineFinished = true;
                goOn = Command(word, line, lineFinished);
                if (lineFinished && position_ >= 0) {
                    SkipLine();
                }
            } else if (c == '\r') {
                // An empty line is a line of the text being gathered.
                if (textLines > 0) {
                    ++textLines;
                }
            } else {
                --position_;
                ReadLineToEnd();
                if (textLines++ == 0) {
                    firstText = line;
                }
            }
        }
        if (textLines > 1 && !summary_.incomplete) {
            Note(ProgramNote::kWindow, firstText);
        }
    }

    ProgramText& program_;
    const GameSettings settings_;
    GameObserver* observer_;
    ProgramText::Stretch stretch_;                   // the one reading is in
    ProgramOverlay overlay_;                         // what #zap and #restore wrote
    std::unordered_map<std::string, int64_t> found_; // searches, while the overlay stands
    static constexpr size_t kCachedTexts = 4096;
    std::unordered_map<std::string, std::string> bytesOf_; // note text -> queued bytes
    std::string ownName_;                                  // from an "@name" first line, upper case
    std::string lastDirection_;
    int64_t position_ = 0; // where reading goes on; -1 once the program has stopped
    int32_t cycle_;
    int32_t ticksPerGameTick_;
    int32_t stat_;
    int32_t counter_; // the game's tick counter on this turn
    int32_t loopJumps_ = 0;
    int64_t loopTarget_ = 0;
    size_t loopState_ = 0;
    uint64_t tick_ = 0;
    uint64_t turnStart_ = 0;
    bool done_ = false;
    SoundQueue queue_;
    bool hasChange_ = false;
    uint64_t changeTick_ = 0;
    uint8_t changeCode_ = kRestCode;
    GameSummary summary_;
    uint64_t loopTick_ = 0; // the tick of the first jump back
    // The lines run so far, whatever the labels, and in each state of the
    // labels that "#zap" and "#restore" have made (0: as written).
    Stretches all_;
    std::vector<Stretches> byState_;
    std::vector<bool> topVisited_; // per state
    size_t state_ = 0;
    uint64_t overlayHash_ = 0;
    std::vector<std::vector<std::pair<uint64_t, char>>> stateKeys_{{}}; // each state's overlay
    std::unordered_map<uint64_t, std::vector<size_t>> statesByHash_{{0, {0}}};
    // A program can make ever new states; past this many the run takes any
    // line run as run, as if the labels did not change.
    static constexpr size_t kMaxLabelStates = 4096;
    static constexpr size_t kManyStates = SIZE_MAX;
    // Only where a line can run twice must drops and notes be remembered.
    const bool mayRevisit_;
    std::unordered_map<uint64_t, std::vector<uint64_t>> droppedPages_; // bits per line
    bool anyDropped_ = false;
    uint64_t lastDropped_ = 0;
    std::unordered_set<uint64_t> noted_; // line * 8 + kind
    uint64_t noteLine_ = UINT64_MAX;
    bool anyWindow_ = false;
    uint64_t windowLine_ = 0;
    uint32_t noteKinds_ = 0;
    // A second run that only finds the tick a line is first reached on.
    const bool probing_;
    const Probe probe_;
    bool probeFound_ = false;
    uint64_t probeTick_ = 0;
};

GameModel::GameModel(ProgramText& program, const GameSettings& settings, GameObserver* observer)
    : program_(program), settings_(settings),
      runner_(std::make_unique<ObjectRunner>(program, settings, observer)) {}

GameModel::~GameModel() = default;

bool GameModel::Step() {
    return runner_->Step();
}

GameSummary GameModel::Finish() {
    while (runner_->Step()) {
    }
    GameSummary summary = runner_->Summary();
    if (summary.loop.loops && !summary.incomplete) {
        // The run keeps no tick per line: a second run up to the loop's
        // target, in the state of the labels the loop runs in, finds the
        // tick it was first reached on.
        const Probe target{summary.loop.toLine, runner_->LoopState()};
        ObjectRunner probe(program_, settings_, nullptr, &target);
        while (probe.Step()) {
        }
        summary.loop.ticks = runner_->LoopTick() - (probe.ProbeFound() ? probe.ProbeTick() : 0);
    }
    return summary;
}

const GameSummary& GameModel::Figures() const {
    return runner_->Summary();
}

uint64_t GameModel::NotRunAfter(uint64_t line, uint64_t lineCount) const {
    return runner_->NotRunAfter(line, lineCount);
}

GameEventSource::GameEventSource(ProgramText& program, const GameSettings& settings)
    : model_(program, settings, &queue_) {}

bool GameEventSource::Next(TimedEvent& event) {
    while (queue_.events.empty()) {
        if (!model_.Step()) {
            return false;
        }
    }
    event = queue_.events.front();
    queue_.events.pop_front();
    return true;
}
