/*
 * Serves a program's CR-ended text by position: the lines standing there, the character, or the
 * first match of a query. PieceProgram stores a piece's text once and keeps a list of entries
 * saying where in the program it is laid; a binary search over the entries turns a program
 * position into an offset in a piece, and search results are cached per piece. StreamedProgram
 * instead pulls lines from a callback as reading advances and drops old ones on request. The line
 * sources hand out lines one at a time, from a vector or from a program.
 */
#include "sound/game_program.h"

#include "sound/oop_words.h"

#include <algorithm>

namespace {

// The characters "#zap" and "#restore" write, and so the only ones an
// overlay holds: a query's second character meets them.
bool Overwritable(char c) {
    return c == ':' || c == '\'';
}

} // namespace

size_t PieceProgram::AddPiece(const std::vector<std::string_view>& lines) {
    Piece piece;
    piece.emptyBefore.reserve(lines.size() + 1);
    uint64_t empty = 0;
    for (std::string_view line : lines) {
        piece.lineStarts.push_back(piece.text.size());
        // Counts the empty lines before this one, so the lines "", "#play c", "" give 0, 1, 1 and,
        // with the total added after the loop, 2.
        piece.emptyBefore.push_back(empty);
        empty += line.empty() ? 1 : 0;
        if (!line.empty() && Overwritable(line[0])) {
            labels_ = true;
        }
        piece.text += line;
        piece.text += '\r';
    }
    piece.emptyBefore.push_back(empty);
    // A CR inside a line starts a line of its own for the game's searches.
    for (size_t at = piece.text.find('\r'); at != std::string::npos && !labels_;
         at = piece.text.find('\r', at + 1)) {
        // The last CR has nothing after it here; what follows it is the first line of another
        // piece, which that piece's own AddPiece checks.
        labels_ = at + 1 < piece.text.size() && Overwritable(piece.text[at + 1]);
    }
    pieces_.push_back(std::move(piece));
    return pieces_.size() - 1;
}

// The entry takes the running totals before they grow, so it holds the position, line number and
// empty-line count at which the piece begins. Skipping empty pieces keeps entry starts strictly
// increasing, which the binary searches rely on.
void PieceProgram::Append(size_t piece) {
    const Piece& p = pieces_[piece];
    if (p.text.empty()) {
        return;
    }
    entries_.push_back({size_, lines_, empty_, piece});
    size_ += p.text.size();
    lines_ += p.lineStarts.size();
    empty_ += p.emptyBefore.back();
}

// Needs `at` below size_. The first entry starts at 0, so the subtraction cannot go below zero:
// with starts 0, 10 and 20, position 10 finds the entry at 20 and steps back to index 1.
size_t PieceProgram::EntryOf(uint64_t at) const {
    const auto after = std::upper_bound(entries_.begin(), entries_.end(), at,
                                        [](uint64_t a, const Entry& e) { return a < e.start; });
    return static_cast<size_t>(after - entries_.begin()) - 1;
}

bool PieceProgram::At(uint64_t at, Stretch& stretch) {
    if (at >= size_) {
        return false;
    }
    const Entry& entry = entries_[EntryOf(at)];
    const Piece& piece = pieces_[entry.piece];
    stretch.text = piece.text;
    stretch.start = entry.start;
    stretch.firstLine = entry.firstLine;
    stretch.lineStarts = piece.lineStarts;
    return true;
}

uint64_t PieceProgram::EmptyLinesBefore(uint64_t line) const {
    if (line >= lines_) {
        return empty_;
    }
    const auto after = std::upper_bound(entries_.begin(), entries_.end(), line,
                                        [](uint64_t l, const Entry& e) { return l < e.firstLine; });
    const Entry& entry = *std::prev(after);
    return entry.emptyBefore + pieces_[entry.piece].emptyBefore[line - entry.firstLine];
}

// Answering NUL past the end lets MatchesAt compare beyond the text without a bounds check of its
// own.
char PieceProgram::CharAt(uint64_t at, const ProgramOverlay& overlay) {
    if (at >= size_) {
        return '\0';
    }
    if (!overlay.empty()) {
        const auto found = overlay.find(at);
        if (found != overlay.end()) {
            return found->second;
        }
    }
    const Entry& entry = entries_[EntryOf(at)];
    return pieces_[entry.piece].text[at - entry.start];
}

bool PieceProgram::MatchesAt(uint64_t at, std::string_view query, const ProgramOverlay& overlay) {
    for (size_t i = 0; i < query.size(); ++i) {
        if (AsciiUpper(query[i]) != AsciiUpper(CharAt(at + i, overlay))) {
            return false;
        }
    }
    return !ContinuesLabel(CharAt(at + query.size(), overlay));
}

// A piece's text does not change once added, so a list computed for a query stays valid under any
// later overlay. It holds possible matches only; Find confirms them with MatchesAt, at the entry's
// place and with the current overlay.
const std::vector<uint64_t>& PieceProgram::Candidates(Piece& piece, std::string_view query) {
    const auto known = piece.found.find(std::string(query));
    if (known != piece.found.end()) {
        return known->second;
    }
    std::vector<uint64_t> found;
    const std::string& text = piece.text;
    for (size_t at = text.find('\r'); at != std::string::npos && at + 1 < text.size();
         at = text.find('\r', at + 1)) {
        bool match = true;
        for (size_t i = 1; i <= query.size() && match; ++i) {
            if (at + i >= text.size()) {
                break; // the rest lies in the next entry: checked whole later
            }
            const char c = text[at + i];
            if (i == query.size()) {
                match = !ContinuesLabel(c);
            } else if (i == 1 && Overwritable(c) && Overwritable(query[1])) {
                // The overlay decides this one.
            } else {
                match = AsciiUpper(query[i]) == AsciiUpper(c);
            }
        }
        if (match) {
            found.push_back(at);
        }
    }
    return piece.found.emplace(std::string(query), std::move(found)).first->second;
}

// Entries are walked in program order and a piece's candidates in rising order, with its last CR
// tried after them, so the first confirmed match is also the lowest position.
int64_t PieceProgram::Find(std::string_view query, const ProgramOverlay& overlay) {
    if (query.empty() || query[0] != '\r') {
        return kNotFound; // never asked: every search starts at a line end
    }
    for (const Entry& entry : entries_) {
        Piece& piece = pieces_[entry.piece];
        for (uint64_t at : Candidates(piece, query)) {
            if (MatchesAt(entry.start + at, query, overlay)) {
                return static_cast<int64_t>(entry.start + at);
            }
        }
        // The piece's last CR, whose match runs on into the next entry.
        const uint64_t last = entry.start + piece.text.size() - 1;
        // The program's very last CR is left out, since no line follows it.
        if (last + 1 < size_ && MatchesAt(last, query, overlay)) {
            return static_cast<int64_t>(last);
        }
    }
    return kNotFound;
}

std::unique_ptr<PieceProgram> ProgramOfLines(const std::vector<std::string>& lines) {
    auto program = std::make_unique<PieceProgram>();
    std::vector<std::string_view> views(lines.begin(), lines.end());
    program->Append(program->AddPiece(views));
    return program;
}

std::unique_ptr<LineSource> VectorLineSource::Fresh() const {
    return std::make_unique<VectorLineSource>(lines_);
}

bool VectorLineSource::Next(std::string_view& line) {
    if (next_ >= lines_.size()) {
        return false;
    }
    line = lines_[next_++];
    return true;
}

std::unique_ptr<LineSource> ProgramLineSource::Fresh() const {
    return std::make_unique<ProgramLineSource>(program_);
}

// `at_` stands on a line start between calls. With line starts 0, 1 and 9 and offset 1, the next
// start is 9, so the line is the 7 characters from 1 to 7 and reading resumes at 9.
bool ProgramLineSource::Next(std::string_view& line) {
    ProgramText::Stretch stretch;
    if (!program_.At(at_, stretch)) {
        return false;
    }
    const uint64_t offset = at_ - stretch.start;
    const auto next =
        std::upper_bound(stretch.lineStarts.begin(), stretch.lineStarts.end(), offset);
    const uint64_t end = next == stretch.lineStarts.end() ? stretch.text.size() : *next;
    line = stretch.text.substr(offset, end - 1 - offset); // without its CR
    at_ = stretch.start + end;
    return true;
}

// Pulls lines only until `at` is covered, and never calls the source again once it has reported
// the end. A position before the oldest line kept gives false, just as one past the end does.
bool StreamedProgram::At(uint64_t at, Stretch& stretch) {
    while (at >= end_ && !ended_) {
        Line line;
        if (!source_(line.text, line.origin)) {
            ended_ = true;
            break;
        }
        line.text += '\r';
        line.start = end_;
        end_ += line.text.size();
        lines_.push_back(std::move(line));
    }
    if (at >= end_ || lines_.empty() || at < lines_.front().start) {
        return false;
    }
    // Reading moves on line by line: the one wanted is near the back.
    size_t index = lines_.size() - 1;
    // Stops in range because the check above ensured `at` is not before the first line kept.
    while (lines_[index].start > at) {
        --index;
    }
    // The view stays valid while later lines are added, as a deque does not move its elements on
    // push_back; it ends when ForgetBefore drops the line.
    stretch.text = lines_[index].text;
    stretch.start = lines_[index].start;
    stretch.firstLine = firstLine_ + index;
    stretch.lineStarts = kOneLine;
    return true;
}

// A line that is not held gets the origin of the newest line held, or 0 when there is none.
size_t StreamedProgram::OriginOf(uint64_t line) const {
    if (line < firstLine_ || line - firstLine_ >= lines_.size()) {
        return lines_.empty() ? 0 : lines_.back().origin;
    }
    return lines_[line - firstLine_].origin;
}

void StreamedProgram::ForgetBefore(uint64_t line) {
    // The line before stays: reading may step back onto its CR.
    while (lines_.size() > 1 && firstLine_ + 1 < line) {
        lines_.pop_front();
        ++firstLine_;
    }
}
