// One object's program for the game model, read a stretch at a time, and the
// model that runs it step by step, reporting what happens as it happens. A
// program made of a few pieces laid end to end many times over (a song's
// modules in song order) is never built whole: memory follows the pieces and
// the number of entries, not the program's length.
#pragma once

#include "sound/music.h"
#include "sound/synth.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// Characters the model has written over the program's own ("#zap" and
// "#restore" turn a label's ':' into '\'' and back), by position.
using ProgramOverlay = std::unordered_map<uint64_t, char>;

// The program's text as the game stores it: every line ended by a CR.
class ProgramText {
public:
    // Whole lines of the text, contiguous: `text` starts at position `start`
    // and with line `firstLine`; `lineStarts` holds each line's offset in it.
    struct Stretch {
        std::string_view text;
        uint64_t start = 0;
        uint64_t firstLine = 0;
        std::span<const uint64_t> lineStarts;
    };
    // Where a search found nothing, or could not search at all.
    static constexpr int64_t kNotFound = -1;
    static constexpr int64_t kCannotSearch = -2;

    virtual ~ProgramText() = default;
    // The stretch holding position `at`; false past the end.
    virtual bool At(uint64_t at, Stretch& stretch) = 0;
    // The first position where `query` stands in the text as `overlay`
    // changes it, followed by a character that cannot continue a word (past
    // the end counts as one). The query starts with a CR and holds no other,
    // but for one at its end.
    virtual int64_t Find(std::string_view query, const ProgramOverlay& overlay) = 0;
    // Whether a line may start with ':' or '\'', so that reading can come
    // back to a line it has run.
    virtual bool MayHaveLabels() const = 0;
    // The empty lines among lines [0, line).
    virtual uint64_t EmptyLinesBefore(uint64_t line) const = 0;
    // Whether reading may go back to a place it has passed: false for a
    // text read once, where a jump makes the run incomplete.
    virtual bool Rereadable() const { return true; }
};

// The program as pieces of lines laid end to end in an order, the way an
// export is its song order's modules. The pieces' text is copied in; each
// piece is kept once however often the order names it.
class PieceProgram : public ProgramText {
public:
    // Adds a piece; gives its number for Append.
    size_t AddPiece(const std::vector<std::string_view>& lines);
    // Lays the piece at the end of the program; an empty piece adds nothing.
    void Append(size_t piece);

    uint64_t LineCount() const { return lines_; }
    uint64_t Size() const { return size_; }

    bool At(uint64_t at, Stretch& stretch) override;
    int64_t Find(std::string_view query, const ProgramOverlay& overlay) override;
    bool MayHaveLabels() const override { return labels_; }
    uint64_t EmptyLinesBefore(uint64_t line) const override;

private:
    struct Piece {
        std::string text;                  // the lines, each ended by a CR
        std::vector<uint64_t> lineStarts;  // offsets in text
        std::vector<uint64_t> emptyBefore; // empty lines before each line, and in all
        // Per query: the CRs in text (not the last) from which the query
        // matches whatever the overlay does to the character after them.
        std::unordered_map<std::string, std::vector<uint64_t>> found;
    };
    struct Entry {
        uint64_t start;
        uint64_t firstLine;
        uint64_t emptyBefore;
        size_t piece;
    };
    // The character at `at`, the overlay applied; NUL past the end.
    char CharAt(uint64_t at, const ProgramOverlay& overlay);
    bool MatchesAt(uint64_t at, std::string_view query, const ProgramOverlay& overlay);
    const std::vector<uint64_t>& Candidates(Piece& piece, std::string_view query);
    size_t EntryOf(uint64_t at) const;

    std::vector<Piece> pieces_;
    std::vector<Entry> entries_;
    uint64_t size_ = 0;
    uint64_t lines_ = 0;
    uint64_t empty_ = 0;
    bool labels_ = false;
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

// Lines handed over one at a time, without their line ends.
class LineSource {
public:
    virtual ~LineSource() = default;
    // A new reading of the same lines from the first.
    virtual std::unique_ptr<LineSource> Fresh() const = 0;
    // The next line, valid until the next call; false after the last.
    virtual bool Next(std::string_view& line) = 0;
};

// The lines of a vector, which must outlive the source.
class VectorLineSource : public LineSource {
public:
    explicit VectorLineSource(const std::vector<std::string>& lines) : lines_(lines) {}
    std::unique_ptr<LineSource> Fresh() const override;
    bool Next(std::string_view& line) override;

private:
    const std::vector<std::string>& lines_;
    size_t next_ = 0;
};

// The lines of a program, which must outlive the source.
class ProgramLineSource : public LineSource {
public:
    explicit ProgramLineSource(ProgramText& program) : program_(program) {}
    std::unique_ptr<LineSource> Fresh() const override;
    bool Next(std::string_view& line) override;

private:
    ProgramText& program_;
    uint64_t at_ = 0;
};

// A program read once, as a source makes its lines: it cannot be searched
// and reading cannot go back, so a run over it that jumps stops incomplete.
// Keeps the lines reading is in, and where each of the current turn's lines
// came from.
class StreamedProgram : public ProgramText {
public:
    // Gives the next line and where it came from; false after the last.
    using Source = std::function<bool(std::string& line, size_t& origin)>;
    explicit StreamedProgram(Source source) : source_(std::move(source)) {}

    bool At(uint64_t at, Stretch& stretch) override;
    int64_t Find(std::string_view, const ProgramOverlay&) override { return kCannotSearch; }
    bool MayHaveLabels() const override { return false; }
    uint64_t EmptyLinesBefore(uint64_t) const override { return 0; }
    bool Rereadable() const override { return false; }

    // Where output line `line` came from; it must not be forgotten yet.
    size_t OriginOf(uint64_t line) const;
    // Lines before `line` are asked about no more.
    void ForgetBefore(uint64_t line);

private:
    struct Line {
        std::string text; // ended by a CR
        uint64_t start;
        size_t origin;
    };
    Source source_;
    std::deque<Line> lines_; // from the first not forgotten, in order
    uint64_t firstLine_ = 0; // the number of lines_.front()
    uint64_t end_ = 0;       // one past the last character read in
    bool ended_ = false;
    static constexpr uint64_t kOneLine[1] = {0};
};

// The lines of a vector as a program of one piece.
std::unique_ptr<PieceProgram> ProgramOfLines(const std::vector<std::string>& lines);
