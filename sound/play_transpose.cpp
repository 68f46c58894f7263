#include "sound/play_transpose.h"

#include "sound/oop_words.h"
#include "sound/play_text.h"

#include <array>

namespace {

// Every pitch class as a letter with a sharp where it needs one: sharps only,
// so no "!" is ever written (a "~!" word would end a line in a song file).
constexpr std::array<std::string_view, 12> kSpelling = {"c",  "c#", "d",  "d#", "e",  "f",
                                                        "f#", "g",  "g#", "a",  "a#", "b"};

bool IsAccidental(char c) {
    return c == '#' || c == '!';
}

// What the game hears of a text: the events it keeps and what fills the buffer.
// Whether `b`, as the game reads it (cut at its 255 characters), is `a` with every note moved by
// `semitones`: the same events and lengths, rests, drums and silent slots as they were. A cut
// that falls between a note and its sharp changes the note, not the count, so each event is
// compared.
bool SameHearing(std::string_view a, std::string_view b, int semitones) {
    const PlayLine x = ParseNotes(a);
    const PlayLine y = ParseNotes(b);
    if (x.events.size() != y.events.size() || x.bufferBytes != y.bufferBytes) {
        return false;
    }
    for (size_t k = 0; k < x.events.size(); ++k) {
        const SoundEvent& e = x.events[k];
        const SoundEvent& moved = y.events[k];
        if (moved.duration != e.duration) {
            return false;
        }
        const bool note = e.code != kRestCode && e.code < kFirstDrumCode;
        const int tone = e.code % 16;
        if (!note || tone == 12 || tone == 15) {
            if (moved.code != e.code) {
                return false;
            }
            continue;
        }
        const int pitch = e.code / 16 * 12 + tone + semitones;
        if (moved.code != pitch / 12 * 16 + pitch % 12) {
            return false;
        }
    }
    return true;
}

// Writes the rewritten text, keeping the octave the game will be at.
class Writer {
public:
    explicit Writer(size_t reserve) { out_.reserve(reserve + reserve / 4 + 4); }

    // Octave marks that take the game from where it is to `octave` (1 to 6).
    void MoveTo(int octave) {
        for (; octave_ < octave; ++octave_) {
            out_.push_back('+');
        }
        for (; octave_ > octave; --octave_) {
            out_.push_back('-');
        }
    }
    void Note(std::string_view spelled) {
        out_.append(spelled);
        bareNote_ = spelled.size() == 1;
    }
    // A character that keeps its meaning: after a note written without an
    // accidental, a "#" or "!" would become one, so a pair of octave marks
    // that cancel out stands between them.
    void Keep(char c) {
        if (bareNote_ && IsAccidental(c)) {
            out_.append(octave_ < 6 ? "+-" : "-+");
        }
        out_.push_back(c);
        bareNote_ = false;
    }
    std::string& Text() { return out_; }

private:
    std::string out_;
    int octave_ = kStartOctave;
    bool bareNote_ = false; // the last thing written is a note letter alone
};

Transposition Transpose(std::string_view notes, int semitones) {
    Transposition result;
    size_t end = notes.find_first_of("\r\n");
    if (end == std::string_view::npos) {
        end = notes.size();
    }
    const std::string_view text = notes.substr(0, end);
    if (semitones == 0) {
        result.text = std::string(notes);
        return result;
    }
    Writer writer(text.size());
    NoteState state;
    bool anyNote = false;
    const auto size = static_cast<int32_t>(text.size());
    for (int32_t i = 0; i < size;) {
        const NoteRead read = ReadNote(text, i, state);
        switch (read.step) {
        case NoteStep::kOctave:
            break; // written again where the notes need them
        case NoteStep::kNote: {
            anyNote = true;
            const int tone = static_cast<int>(read.code) - state.octave * 16;
            const std::string_view original =
                text.substr(static_cast<size_t>(i), static_cast<size_t>(read.end - i));
            if (tone < 0 || tone > 11) {
                // C! or B#: a slot the game leaves silent, kept as it is.
                writer.MoveTo(state.octave);
                writer.Note(original);
                break;
            }
            const int pitch = state.octave * 12 + tone + semitones;
            const int octave = pitch >= 0 ? pitch / 12 : -1;
            if (octave < 1 || octave > 6) {
                result.text = std::string(notes);
                result.refusedAt = i;
                result.refusedEnd = read.end;
                return result;
            }
            std::string spelled(kSpelling[static_cast<size_t>(pitch - octave * 12)]);
            if (original[0] >= 'A' && original[0] <= 'Z') {
                spelled[0] = AsciiUpper(spelled[0]);
            }
            writer.MoveTo(octave);
            writer.Note(spelled);
            break;
        }
        default:
            for (int32_t k = i; k < read.end; ++k) {
                writer.Keep(text[static_cast<size_t>(k)]);
            }
            break;
        }
        i = read.end;
    }
    if (!anyNote) {
        result.text = std::string(notes); // octave marks alone stay as they were
        return result;
    }
    std::string& out = writer.Text();
    // Past the game's 255 characters the cut would fall elsewhere.
    if ((out.size() > static_cast<size_t>(kMaxPlayText) ||
         text.size() > static_cast<size_t>(kMaxPlayText)) &&
        !SameHearing(text, out, semitones)) {
        result.text = std::string(notes);
        result.tooLong = true;
        return result;
    }
    out.append(notes.substr(end));
    result.text = std::move(out);
    return result;
}

} // namespace

Transposition TransposeNotes(std::string_view notes, int semitones) {
    return Transpose(notes, semitones);
}

Transposition TransposePlayLine(std::string_view line, int semitones) {
    int32_t start = 0;
    if (!IsPlayCommand(line, &start)) {
        Transposition unchanged;
        unchanged.text = std::string(line);
        return unchanged;
    }
    const std::string_view notes = line.substr(static_cast<size_t>(start));
    Transposition result = Transpose(notes, semitones);
    // Notes that follow PLAY with no space ("#PLAY+c") must not start with a word character
    // once rewritten ("#PLAYc" is no PLAY command): a space, which the game skips, parts them.
    const bool joined = !result.text.empty() && IsWordCharacter(AsciiUpper(result.text[0]));
    if (!result.Refused() && joined && (notes.empty() || !IsWordCharacter(AsciiUpper(notes[0])))) {
        result.text.insert(0, 1, ' ');
        // The space counts toward the game's 255 characters: past them, refuse as too long.
        if (result.text.size() > static_cast<size_t>(kMaxPlayText)) {
            result.text = std::string(notes);
            result.tooLong = true;
        }
    }
    result.text.insert(0, line.substr(0, static_cast<size_t>(start)));
    if (result.refusedAt >= 0) {
        result.refusedAt += start;
        result.refusedEnd += start;
    }
    return result;
}
