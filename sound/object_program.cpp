// One object's program as the game runs it, read character by character the
// way the game's interpreter reads it, so that the odd cases (a lone "#",
// text after a movement, a label jump landing on a line end) time out alike.
#include "music.h"
#include "play_text.h"
#include "sound_queue.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace {

char Upper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// The game's error tone: C5 for 10 ticks, queued above music's priority.
const std::string kErrorSound = {static_cast<char>(80), static_cast<char>(10)};

// What a direction word asks of the object.
enum class Direction { kIdle, kMove, kBad };

class ObjectRunner {
public:
    ObjectRunner(const std::vector<std::string>& lines, const GameSettings& settings, GameRun& run)
        : run_(run), settings_(settings), cycle_(std::max(settings.objectCycle, 1)),
          ticksPerGameTick_(std::max(settings.timerTicksPerGameTick, 1)) {
        for (const std::string& line : lines) {
            lineStarts_.push_back(static_cast<int32_t>(program_.size()));
            program_ += line;
            program_ += '\r';
        }
        run_.fates.assign(lines.size(), {});
        firstReached_.assign(lines.size(), 0);
        left_.assign(lines.size(), false);
        position_ = lines.empty() ? -1 : 0;
        ReadOwnName();
    }

    void Run() {
        for (uint64_t turnStart = 0; position_ >= 0;) {
            AdvanceTo(turnStart);
            RunTurn();
            turnStart += static_cast<uint64_t>(cycle_) * static_cast<uint64_t>(ticksPerGameTick_);
        }
        // The program has ended; the buffer plays out.
        AdvanceTo(tick_ + queue_.TicksLeft());
        run_.timeline = recorder_.Finish();
    }

private:
    // The timer's sound step runs before the game's own work of a tick.
    void AdvanceTo(uint64_t target) {
        while (tick_ < target) {
            ++tick_;
            SoundEvent started;
            bool stopped = false;
            if (queue_.Tick(started, stopped)) {
                recorder_.Start(tick_, started.code);
            } else if (stopped) {
                recorder_.Stop(tick_);
            }
        }
    }

    // The game's reading primitives: past either end a read gives NUL and
    // does not move.
    char CharAt(int32_t at) const {
        return (at >= 0 && at < static_cast<int32_t>(program_.size()))
                   ? program_[static_cast<size_t>(at)]
                   : '\0';
    }
    char ReadChar() {
        if (position_ < 0 || position_ >= static_cast<int32_t>(program_.size())) {
            return '\0';
        }
        return program_[static_cast<size_t>(position_++)];
    }
    // Letters, digits, "_" and ":" after any spaces, upper case; a word that
    // would start with a digit is empty. The character after it is read again.
    std::string ReadWord() {
        std::string word;
        char c;
        do {
            c = ReadChar();
        } while (c == ' ');
        c = Upper(c);
        if (!IsDigit(c)) {
            while ((c >= 'A' && c <= 'Z') || c == ':' || IsDigit(c) || c == '_') {
                word += c;
                c = Upper(ReadChar());
            }
        }
        if (position_ > 0) {
            --position_;
        }
        return word;
    }
    // A decimal number after any spaces, or -1 when there is none.
    int32_t ReadValue() {
        std::string digits;
        char c;
        do {
            c = ReadChar();
        } while (c == ' ');
        while (IsDigit(c)) {
            if (digits.size() < 20) { // the game's string keeps 20 digits
                digits += c;
            }
            c = ReadChar();
        }
        if (position_ > 0) {
            --position_;
        }
        if (digits.empty()) {
            return -1;
        }
        // Leading zeros count for nothing; the value is a 16-bit integer, and
        // a longer number is taken as none.
        digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size()));
        if (digits.size() > 5 || (!digits.empty() && std::stol(digits) > 32767)) {
            return -1;
        }
        return digits.empty() ? 0 : static_cast<int32_t>(std::stol(digits));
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
    // that cannot continue a word; -1 when there is none.
    int32_t FindString(std::string_view text) const {
        const int32_t size = static_cast<int32_t>(program_.size());
        for (int32_t at = 0; at <= size; ++at) {
            bool match = true;
            for (size_t i = 0; i < text.size() && match; ++i) {
                match = Upper(text[i]) == Upper(CharAt(at + static_cast<int32_t>(i)));
            }
            if (!match) {
                continue;
            }
            const char next = Upper(CharAt(at + static_cast<int32_t>(text.size())));
            if (!((next >= 'A' && next <= 'Z') || next == '_')) {
                return at;
            }
        }
        return -1;
    }

    void ReadOwnName() {
        if (CharAt(0) != '@') {
            return;
        }
        const int32_t saved = position_;
        position_ = 1;
        ownName_ = ReadWord();
        position_ = saved;
    }

    size_t LineOf(int32_t at) const {
        const auto next = std::upper_bound(lineStarts_.begin(), lineStarts_.end(), at);
        return static_cast<size_t>(next - lineStarts_.begin()) - 1;
    }

    // An instruction starts on `line`.
    void Reached(size_t line) {
        if (line != currentLine_ && currentLine_ < left_.size()) {
            left_[currentLine_] = true;
        }
        currentLine_ = line;
        LineFate& fate = run_.fates[line];
        if (fate.kind == LineFate::kNotRun) {
            fate.kind = LineFate::kNotPlay;
            firstReached_[line] = tick_;
        }
        if (!left_[line] && fate.kind != LineFate::kDropped) {
            fate.tick = tick_;
        }
    }

    void Note(ProgramNote::Kind kind, size_t line, std::string word = {}) {
        for (const ProgramNote& n : run_.notes) {
            if (n.kind == kind && n.line == line) {
                return;
            }
        }
        run_.notes.push_back({kind, line, std::move(word), tick_});
    }

    void Stop() { position_ = -1; }

    // The game shows "ERR: ..." on the message bar, sounds its error tone
    // when no music plays, and ends the program.
    void Error(ProgramNote::Kind kind, size_t line, std::string word) {
        Note(kind, line, std::move(word));
        queue_.QueueIfSilent(kErrorSound);
        Stop();
    }

    Direction ReadDirection() {
        const std::string word = ReadWord();
        if (word == "I" || word == "IDLE") {
            return Direction::kIdle;
        }
        if (word == "N" || word == "NORTH" || word == "S" || word == "SOUTH" || word == "E" ||
            word == "EAST" || word == "W" || word == "WEST" || word == "SEEK" || word == "FLOW" ||
            word == "RND" || word == "RNDNS" || word == "RNDNE") {
            lastDirection_ = word;
            return Direction::kMove;
        }
        if (word == "CW" || word == "CCW" || word == "RNDP" || word == "OPP") {
            // These turn the direction after them; idle stays idle.
            return ReadDirection();
        }
        lastDirection_ = word;
        return Direction::kBad;
    }

    // Moves to `target`, where reading goes on; a jump to a line already run
    // closes a pass through a loop.
    void Jump(int32_t target, size_t fromLine) {
        const size_t toLine = target == 0 ? 0 : LineOf(target + 1);
        if (run_.fates[toLine].kind != LineFate::kNotRun) {
            if (!run_.loop.loops) {
                run_.loop = {true, fromLine, toLine, tick_ - firstReached_[toLine]};
            }
            if (++loopJumps_ >= settings_.passes) {
                Stop();
                return;
            }
        }
        position_ = target;
    }

    // Whether a message target names this object.
    bool TargetsSelf(std::string_view target) const {
        return target == "ALL" || target == "SELF" || (!ownName_.empty() && target == ownName_);
    }

    // The label part of `word` when the word sends to this object, else
    // nullopt-like empty flag.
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
    bool SendToSelf(const std::string& word, size_t line) {
        std::string label;
        if (!LabelForSelf(word, label)) {
            return false;
        }
        const int32_t target = label == "RESTART" ? 0 : FindString("\r:" + label);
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
        const int32_t at = FindString("\r:" + label);
        if (at >= 0) {
            program_[static_cast<size_t>(at) + 1] = '\'';
        }
    }
    void Restore(const std::string& word) {
        std::string label;
        if (!LabelForSelf(word, label)) {
            return;
        }
        const int32_t first = FindString("\r'" + label);
        if (first < 0) {
            return;
        }
        for (int32_t at = first; at > 0; at = FindString("\r'" + label + "\r")) {
            program_[static_cast<size_t>(at) + 1] = ':';
        }
    }

    void Play(size_t line) {
        const PlayLine parsed = ParseNotes(ReadLineToEnd());
        LineFate& fate = run_.fates[line];
        if (parsed.bufferBytes == 0) {
            if (fate.kind == LineFate::kNotPlay) {
                fate.kind = LineFate::kSilent;
            }
            return;
        }
        if (queue_.Queue(parsed.Bytes())) {
            if (fate.kind != LineFate::kDropped) {
                fate.kind = LineFate::kQueued;
            }
            return;
        }
        if (fate.kind != LineFate::kDropped) {
            fate.kind = LineFate::kDropped;
            fate.tick = tick_;
            run_.dropped.push_back(static_cast<int32_t>(line));
        }
    }

    // Runs one "#" command whose word has been read; gives false when the
    // turn ends with it.
    bool Command(std::string word, size_t line, bool& lineFinished) {
        if (word == "PLAY") {
            Play(line);
            lineFinished = false;
        } else if (word == "CYCLE") {
            const int32_t value = ReadValue();
            if (value > 0) {
                cycle_ = value;
            }
        } else if (word == "END") {
            Note(ProgramNote::kEnd, line);
            Stop();
        } else if (word == "IDLE") {
            return false;
        } else if (word == "RESTART") {
            Jump(0, line);
            lineFinished = false;
        } else if (word == "GO" || word == "TRY" || word == "WALK" || word == "SHOOT" ||
                   word == "THROWSTAR") {
            const Direction direction = ReadDirection();
            if (direction == Direction::kBad) {
                Error(ProgramNote::kBadDirection, line, lastDirection_);
                return false;
            }
            if (word == "WALK") {
                return true;
            }
            if (word == "GO" || word == "TRY") {
                Note(ProgramNote::kAssumedMove, line, "#" + word + " " + lastDirection_);
            }
            return false;
        } else if (word == "IF") {
            Note(ProgramNote::kAssumedIf, line, ReadWord());
        } else if (word == "ZAP") {
            Zap(ReadWord());
        } else if (word == "RESTORE") {
            Restore(ReadWord());
        } else if (word == "SEND") {
            if (SendToSelf(ReadWord(), line)) {
                lineFinished = false;
            }
        } else if (word == "BECOME" || word == "DIE") {
            Note(ProgramNote::kObjectGone, line, word);
            Stop();
            return false;
        } else if (word == "BIND") {
            Note(ProgramNote::kUnknownCode, line, word);
            Stop();
            return false;
        } else if (word == "SET" || word == "CLEAR" || word == "GIVE" || word == "TAKE" ||
                   word == "ENDGAME" || word == "LOCK" || word == "UNLOCK" || word == "CHAR" ||
                   word == "PUT" || word == "CHANGE") {
            // Commands on the board and the player, which take no time.
        } else if (SendToSelf(word, line)) {
            lineFinished = false;
        } else if (word.find(':') == std::string::npos) {
            Error(ProgramNote::kBadCommand, line, word);
            return false;
        }
        return true;
    }

    void RunTurn() {
        int32_t commands = 0;
        int32_t textLines = 0;
        size_t firstText = 0;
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
            const size_t line = LineOf(position_ - 1);
            if (c != '\r') {
                Reached(line);
            }
            if (c == '\'' || c == '@') {
                SkipLine();
            } else if (c == '/' || c == '?') {
                const Direction direction = ReadDirection();
                if (direction == Direction::kBad) {
                    // "?" stops there; "/" tries the same step every turn: no
                    // later line runs either way.
                    Error(ProgramNote::kBadDirection, line, lastDirection_);
                    break;
                }
                if (direction == Direction::kMove) {
                    Note(ProgramNote::kAssumedMove, line, std::string(1, c) + lastDirection_);
                }
                // What follows on the line is read on the next turn.
                if (ReadChar() != '\r') {
                    --position_;
                }
                goOn = false;
            } else if (c == '#') {
                std::string word = ReadWord();
                if (word == "THEN") {
                    word = ReadWord();
                }
                if (word.empty()) {
                    continue; // a lone "#" counts nothing; reading goes on after it
                }
                ++commands;
                bool lineFinished = true;
                goOn = Command(std::move(word), line, lineFinished);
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
        if (textLines > 1) {
            Note(ProgramNote::kWindow, firstText);
        }
    }

    GameRun& run_;
    const GameSettings& settings_;
    std::string program_; // the lines, each ended by CR
    std::vector<int32_t> lineStarts_;
    std::vector<uint64_t> firstReached_; // per line: the tick it was first reached
    std::vector<bool> left_;             // per line: reading has moved past it once
    size_t currentLine_ = 0;
    std::string ownName_; // from an "@name" first line, upper case
    std::string lastDirection_;
    int32_t position_ = 0; // where reading goes on; -1 once the program has stopped
    int32_t cycle_;
    int32_t ticksPerGameTick_;
    int32_t loopJumps_ = 0;
    uint64_t tick_ = 0;
    SoundQueue queue_;
    TimelineRecorder recorder_;
};

} // namespace

int32_t TimerTicksPerGameTick(int32_t speed) {
    if (speed <= 3) {
        return 1;
    }
    return speed <= 6 ? 2 : 3;
}

GameRun PlayAsGame(const std::vector<std::string>& lines, const GameSettings& settings) {
    GameRun run;
    ObjectRunner runner(lines, settings, run);
    runner.Run();
    return run;
}
