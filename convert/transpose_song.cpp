/*
 * Moves the notes of #PLAY lines by semitones, all or nothing. TransposeSong picks the modules and
 * hands a copy of each one's lines to TransposeLines, which passes them one by one to
 * TransposePlayLine and turns the first refusal into a message through TransposeRefusal. At both
 * levels results gather in separate storage and replace the originals only once nothing was
 * refused.
 */
#include "convert/transpose_song.h"

#include "sound/play_text.h"
#include "sound/play_transpose.h"

#include <memory>
#include <utility>

namespace {

std::string ModuleName(int32_t number) {
    return "module " + NumberText(number);
}

std::string Direction(int semitones) {
    return semitones > 0 ? "above octave 6" : "below octave 1";
}

} // namespace

std::string TransposeRefusal(std::string_view where, size_t lineNumber, std::string_view line,
                             int32_t refusedAt, int32_t refusedEnd, int semitones) {
    std::string text = std::string(where) + ", line " + std::to_string(lineNumber) + ": ";
    // A negative position stands for a line that would grow too long, where there is no single
    // note to quote; TransposeLines passes -1 for that case.
    if (refusedAt < 0) {
        return text + "transposed, the line would pass the 255 characters the game reads";
    }
    // The range is zero-based and excludes its end: 6 and 8 quote two characters and are reported
    // as column 7. The start must not lie past the line's end, or substr throws.
    const std::string_view note =
        line.substr(static_cast<size_t>(refusedAt), static_cast<size_t>(refusedEnd - refusedAt));
    return text + "the note \"" + std::string(note) + "\" at column " +
           std::to_string(refusedAt + 1) + " would go " + Direction(semitones);
}

LinesTransposed TransposeLines(std::vector<std::string>& lines, int semitones,
                               std::string_view where) {
    LinesTransposed result;
    std::vector<std::string> moved;
    moved.reserve(lines.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        Transposition t = TransposePlayLine(lines[i], semitones);
        if (t.Refused()) {
            result.error = TransposeRefusal(where, i + 1, lines[i], t.tooLong ? -1 : t.refusedAt,
                                            t.refusedEnd, semitones);
            return result;
        }
        // Compared before the move below, which takes the text out of t.
        if (t.text != lines[i]) {
            ++result.changed;
        }
        moved.push_back(std::move(t.text));
    }
    lines = std::move(moved);
    return result;
}

LinesTransposed TransposeSong(Song& song, int semitones, std::optional<int32_t> module) {
    LinesTransposed result;
    std::vector<ModuleBucket*> targets;
    if (module) {
        ModuleBucket* found = song.FindModule(*module);
        if (found == nullptr) {
            result.error = "the song has no " + ModuleName(*module);
            return result;
        }
        targets.push_back(found);
    } else {
        for (ModuleBucket& m : Buckets<ModuleBucket>(song.modules)) {
            targets.push_back(&m);
        }
    }
    // Every module is transposed aside first, so a refusal changes none.
    std::vector<std::vector<std::string>> transposed;
    transposed.reserve(targets.size());
    for (ModuleBucket* target : targets) {
        // These are copies, so the song stays untouched if this module or a later one is refused.
        std::vector<std::string> lines = LineTexts(*target);
        const LinesTransposed one = TransposeLines(lines, semitones, ModuleName(target->number));
        if (!one.error.empty()) {
            result.error = one.error;
            return result;
        }
        result.changed += one.changed;
        transposed.push_back(std::move(lines));
    }
    // No refusal can happen from here on. Entry k of transposed belongs to entry k of targets,
    // since both were filled in the same order.
    for (size_t k = 0; k < targets.size(); ++k) {
        auto lines = std::make_unique<GLList>();
        for (const std::string& text : transposed[k]) {
            lines->Append(new LineBucket(text));
        }
        // The whole list is replaced, even where no text changed, so a pointer to the module's
        // former list must not be used after this.
        targets[k]->lines = std::move(lines);
    }
    return result;
}
