/*
 * Turns note text into the events and bytes the game would queue. ParseFrom does the work for both
 * parsers: it cuts the text, then lets ReadNote take one step after another on a shared NoteState
 * and hands each event to an EventWriter, which enforces the event limit. The duration helpers and
 * ReadNote keep no state of their own, so other code can step through notes in the same way.
 */
#include "sound/play_text.h"

#include <algorithm>
#include <numeric>

namespace {

// The semitone of each note letter above C, from "A" to "G".
constexpr int kTones[7] = {9, 11, 0, 2, 4, 5, 7};

// Collects events with the game's 255-byte limit.
class EventWriter {
public:
    explicit EventWriter(PlayLine& line) : line_(line) {}

    // events and positions grow together, so positions[k] belongs to events[k].
    void Add(int code, uint8_t duration, int32_t position) {
        if (static_cast<int32_t>(line_.events.size()) < kMaxPlayEvents) {
            line_.events.push_back({static_cast<uint8_t>(code), duration});
            line_.positions.push_back(position);
            line_.bufferBytes += 2;
            return;
        }
        // The game's result is a 255-byte string: the 128th event's code
        // byte still fits as the 255th byte, its duration and every later
        // event do not.
        if (line_.droppedEvents == 0) {
            line_.firstDroppedAt = position;
            line_.loneCode = static_cast<uint8_t>(code);
            line_.bufferBytes = kSoundBufferBytes;
        }
        // Raised after the test above, where zero marks the first dropped event.
        ++line_.droppedEvents;
    }

private:
    PlayLine& line_;
};

} // namespace

std::string PlayLine::Bytes() const {
    std::string bytes;
    bytes.reserve(static_cast<size_t>(bufferBytes));
    for (SoundEvent e : events) {
        bytes.push_back(static_cast<char>(e.code));
        bytes.push_back(static_cast<char>(e.duration));
    }
    // Whole events take an even number of bytes, so 255 is reached only with the lone code: 127 *
    // 2 + 1.
    if (FillsBuffer()) {
        bytes.push_back(static_cast<char>(loneCode));
    }
    return bytes;
}

// The lone code adds nothing, and a duration byte of 0 adds 256.
uint64_t PlayLine::Ticks() const {
    return std::accumulate(events.begin(), events.end(), uint64_t{0},
                           [](uint64_t sum, SoundEvent e) { return sum + EventTicks(e); });
}

// `textStart` is written only on success, so a caller's starting value survives a false result.
bool IsPlayCommand(std::string_view line, int32_t* textStart) {
    if (line.empty() || line[0] != '#') {
        return false;
    }
    OopLineReader reader(line, 1);
    if (ReadOopWord(reader) != "PLAY") {
        return false;
    }
    if (textStart != nullptr) {
        *textStart = static_cast<int32_t>(reader.Position());
    }
    return true;
}

int16_t LetterDuration(char upper) {
    switch (upper) {
    case 'T':
        return 1;
    case 'S':
        return 2;
    case 'I':
        return 4;
    case 'Q':
        return 8;
    case 'H':
        return 16;
    case 'W':
        return 32;
    default:
        return -1;
    }
}

// The inner cast must come before the halving: 21845 triples to 65535, wraps to -1 and gives 0,
// not 32767.
int16_t DottedDuration(int16_t duration) {
    // 16-bit two's-complement product, then division toward zero.
    return static_cast<int16_t>(static_cast<int16_t>(duration * 3) / 2);
}

int16_t TripletDuration(int16_t duration) {
    return static_cast<int16_t>(duration / 3);
}

// The end returned is at least at + 1, so a loop that continues from it comes to a finish.
NoteRead ReadNote(std::string_view text, int32_t at, NoteState& state) {
    NoteRead read;
    read.end = at + 1;
    const char c = AsciiUpper(text[static_cast<size_t>(at)]);
    const int16_t length = LetterDuration(c);
    if (length > 0) {
        state.duration = length;
        read.step = NoteStep::kLength;
        return read;
    }
    switch (c) {
    case '.':
        state.duration = DottedDuration(state.duration);
        read.step = NoteStep::kScale;
        break;
    case '3':
        state.duration = TripletDuration(state.duration);
        read.step = NoteStep::kScale;
        break;
    case '+':
        // A "+" at octave 6 is lost, not remembered: from 3, "++++-" ends at 5.
        if (state.octave < 6) {
            ++state.octave;
        }
        read.step = NoteStep::kOctave;
        break;
    case '-':
        if (state.octave > 1) {
            --state.octave;
        }
        read.step = NoteStep::kOctave;
        break;
    case 'X':
        // The step is what tells a rest from a character without an event, as both have code 0.
        read.step = NoteStep::kRest;
        read.code = kRestCode;
        break;
    case 'C':
    case 'D':
    case 'E':
    case 'F':
    case 'G':
    case 'A':
    case 'B': {
        int tone = kTones[c - 'A'];
        const auto size = static_cast<int32_t>(text.size());
        if (read.end < size && text[static_cast<size_t>(read.end)] == '#') {
            ++tone;
            ++read.end;
        } else if (read.end < size && text[static_cast<size_t>(read.end)] == '!') {
            --tone;
            ++read.end;
        }
        read.step = NoteStep::kNote;
        // The tone runs from -1 to 12 and is not carried into the next octave: "b#" at octave 3
        // gives 48 + 12 = 60, while "c" at octave 4 gives 64.
        read.code = static_cast<uint8_t>(state.octave * 16 + tone);
        break;
    }
    default:
        if (AsciiDigit(c)) { // '3' was taken above
            read.step = NoteStep::kDrum;
            read.code = static_cast<uint8_t>(kFirstDrumCode + (c - '0'));
        }
        break;
    }
    return read;
}

namespace {

// Reads the note text of `line` from index `start` on.
PlayLine ParseFrom(std::string_view line, int32_t start) {
    PlayLine result;
    result.isPlay = true;
    result.textStart = start;

    // The game's line ends at the line break; of the rest it keeps 255.
    int32_t end = start;
    while (end < static_cast<int32_t>(line.size()) && line[end] != '\r' && line[end] != '\n') {
        ++end;
    }
    // Exactly 255 characters pass uncut, and a line break alone leaves cutFrom at -1.
    if (end - start > kMaxPlayText) {
        result.cutFrom = start + kMaxPlayText;
        end = result.cutFrom;
    }

    EventWriter writer(result);
    // Keeps the front of the line so that indices still count from its start, and ends at the cut
    // so that ReadNote cannot take a "#" lying beyond it.
    const std::string_view text = line.substr(0, static_cast<size_t>(end));
    NoteState state;
    for (int32_t i = start; i < end;) {
        const NoteRead read = ReadNote(text, i, state);
        if (IsNoteEvent(read.step)) {
            // Durations outside a byte lose their upper half here: 364 is stored as 108.
            writer.Add(read.code, static_cast<uint8_t>(state.duration & 0xFF), i);
        } else if (read.step == NoteStep::kSkipped) {
            result.ignored.push_back(i);
        }
        i = read.end;
    }
    return result;
}

} // namespace

PlayLine ParseNotes(std::string_view notes) {
    return ParseFrom(notes, 0);
}

PlayLine ParsePlayLine(std::string_view line) {
    int32_t start = 0;
    if (!IsPlayCommand(line, &start)) {
        return {};
    }
    return ParseFrom(line, start);
}
