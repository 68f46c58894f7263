/*
 * Cuts a line into styled parts by following the game's own reading of it. One parse of the whole
 * line gives the limits, then the notes are read step by step with a single running state, and
 * each step becomes a range. The ranges must be added in order and without gaps, since the writer
 * only compares a new one with the last.
 */
#include "editor/note_parts.h"

#include "sound/play_text.h"

namespace {

class SpanWriter {
public:
    explicit SpanWriter(std::vector<NoteSpan>& spans) : spans_(spans) {}
    void Add(int32_t start, int32_t end, NotePart part) {
        // Lets callers pass ranges that may be empty, such as a missing accidental.
        if (start >= end) {
            return;
        }
        // Two skipped bytes at 5 and 6 become one span from 5 to 7.
        if (!spans_.empty() && spans_.back().part == part && spans_.back().end == start) {
            spans_.back().end = end;
        } else {
            spans_.push_back({start, end, part});
        }
    }

private:
    std::vector<NoteSpan>& spans_;
};

NotePart PartOf(NoteStep step) {
    switch (step) {
    case NoteStep::kNote:
        return NotePart::kNote;
    case NoteStep::kRest:
        return NotePart::kRest;
    case NoteStep::kDrum:
        return NotePart::kDrum;
    case NoteStep::kLength:
    case NoteStep::kScale:
        return NotePart::kDuration;
    case NoteStep::kOctave:
        return NotePart::kOctave;
    case NoteStep::kSkipped:
        break;
    }
    return NotePart::kSkipped;
}

} // namespace

std::vector<NoteSpan> NoteSpans(std::string_view line) {
    std::vector<NoteSpan> spans;
    SpanWriter out(spans);
    const auto size = static_cast<int32_t>(line.size());
    // The parse gives where the game stops reading and which events it
    // drops; the steps themselves are read again one by one below, with
    // the same ReadNote the parse uses.
    const PlayLine parsed = ParsePlayLine(line);
    if (!parsed.isPlay) {
        out.Add(0, size, NotePart::kPlain);
        return spans;
    }
    int32_t start = parsed.textStart;
    // The space that parts the command word from the notes is no fault.
    if (start < size && line[static_cast<size_t>(start)] == ' ') {
        ++start;
    }
    out.Add(0, start, NotePart::kPlain);
    int32_t end = start;
    while (end < size && line[static_cast<size_t>(end)] != '\r' &&
           line[static_cast<size_t>(end)] != '\n') {
        ++end;
    }
    // A negative cutFrom means that nothing is cut, and the lost range added after the loop is
    // then empty.
    const int32_t read = parsed.cutFrom >= 0 ? parsed.cutFrom : end;
    // Ends at the cut, so that ReadNote sees nothing beyond it; indices still count from the
    // line's start.
    const std::string_view text = line.substr(0, static_cast<size_t>(read));
    NoteState state;
    for (int32_t i = start; i < read;) {
        const NoteRead step = ReadNote(text, i, state);
        const bool lost =
            IsNoteEvent(step.step) && parsed.firstDroppedAt >= 0 && i >= parsed.firstDroppedAt;
        if (lost) {
            out.Add(i, step.end, NotePart::kLost);
        } else if (step.step == NoteStep::kNote) {
            out.Add(i, i + 1, NotePart::kNote);
            // For "c#" at 7 the note is 7 to 8 and the accidental 8 to 9.
            out.Add(i + 1, step.end, NotePart::kAccidental);
        } else {
            out.Add(i, step.end, PartOf(step.step));
        }
        i = step.end;
    }
    out.Add(read, end, NotePart::kLost);
    out.Add(end, size, NotePart::kPlain);
    return spans;
}
