#include "sound/play_text.h"

#include <algorithm>
#include <numeric>

namespace {

bool IsWordCharacter(char c) {
    const char u = AsciiUpper(c);
    return (u >= 'A' && u <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == ':';
}

int ToneOf(char upper) {
    switch (upper) {
    case 'C':
        return 0;
    case 'D':
        return 2;
    case 'E':
        return 4;
    case 'F':
        return 5;
    case 'G':
        return 7;
    case 'A':
        return 9;
    case 'B':
        return 11;
    default:
        return -1;
    }
}

// Collects events with the game's 255-byte limit.
class EventWriter {
public:
    explicit EventWriter(PlayLine& line) : line_(line) {}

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
    if (FillsBuffer()) {
        bytes.push_back(static_cast<char>(loneCode));
    }
    return bytes;
}

uint64_t PlayLine::Ticks() const {
    return std::accumulate(events.begin(), events.end(), uint64_t{0},
                           [](uint64_t sum, SoundEvent e) { return sum + EventTicks(e); });
}

std::string_view CommandWord(std::string_view line) {
    if (line.empty() || line[0] != '#') {
        return {};
    }
    size_t i = 1;
    while (i < line.size() && line[i] == ' ') {
        ++i;
    }
    const size_t wordStart = i;
    while (i < line.size() && IsWordCharacter(line[i])) {
        ++i;
    }
    return line.substr(wordStart, i - wordStart);
}

bool CommandWordIs(std::string_view word, std::string_view name) {
    return std::equal(word.begin(), word.end(), name.begin(), name.end(),
                      [](char a, char b) { return AsciiUpper(a) == b; });
}

bool IsPlayCommand(std::string_view line, int32_t* textStart) {
    const std::string_view word = CommandWord(line);
    if (!CommandWordIs(word, "PLAY")) {
        return false;
    }
    if (textStart != nullptr) {
        *textStart = static_cast<int32_t>(word.data() - line.data() + word.size());
    }
    return true;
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
    if (end - start > kMaxPlayText) {
        result.cutFrom = start + kMaxPlayText;
        end = result.cutFrom;
    }

    EventWriter writer(result);
    int octave = 3;
    // The game's running duration is a signed 16-bit integer; an event
    // takes its low byte.
    int16_t duration = 1;
    const auto low = [&duration] { return static_cast<uint8_t>(duration & 0xFF); };
    int32_t i = start;
    while (i < end) {
        const char c = AsciiUpper(line[i]);
        const int32_t at = i;
        ++i;
        switch (c) {
        case 'T':
            duration = 1;
            break;
        case 'S':
            duration = 2;
            break;
        case 'I':
            duration = 4;
            break;
        case 'Q':
            duration = 8;
            break;
        case 'H':
            duration = 16;
            break;
        case 'W':
            duration = 32;
            break;
        case '.':
            // 16-bit two's-complement product, then division toward zero.
            duration = static_cast<int16_t>(static_cast<int16_t>(duration * 3) / 2);
            break;
        case '3':
            duration = static_cast<int16_t>(duration / 3);
            break;
        case '+':
            if (octave < 6) {
                ++octave;
            }
            break;
        case '-':
            if (octave > 1) {
                --octave;
            }
            break;
        case 'X':
            writer.Add(kRestCode, low(), at);
            break;
        case 'C':
        case 'D':
        case 'E':
        case 'F':
        case 'G':
        case 'A':
        case 'B': {
            int tone = ToneOf(c);
            if (i < end && line[i] == '#') {
                ++tone;
                ++i;
            } else if (i < end && line[i] == '!') {
                --tone;
                ++i;
            }
            writer.Add(octave * 16 + tone, low(), at);
            break;
        }
        default:
            if (c >= '0' && c <= '9') { // '3' was taken above
                writer.Add(kFirstDrumCode + (c - '0'), low(), at);
            } else {
                result.ignored.push_back(at);
            }
            break;
        }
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
